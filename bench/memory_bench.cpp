// Peak resident memory of headless runs of the release packview on a pack of
// 100 files: the program's own high-water mark (VmHWM, read as it exits),
// with what is resident at the exit split into anonymous memory (heap,
// stacks, data) and mapped files (the executable and its libraries). Then
// the peak of exports of tall true-colour art, which is drawn and
// compressed a text row at a time, and the same of packview --index over
// zips that do not compress.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_common.h"
#include "bench/process_support.h"
#include "tests/support/art_fixtures.h"
#include "tests/support/pack_writer.h"

namespace {

constexpr long kAimKib = 8 * 1024;

// Opens an ANSI entry, scrolls it down and back, leaves the viewer, opens a
// BIN entry, steps the colour mode, and ends with Esc: the whole program.
constexpr const char* kSession =
    "wait 100\n"
    "tap enter\n"
    "wait 20\n"
    "press down\n"
    "wait 120\n"
    "release down\n"
    "press up\n"
    "wait 60\n"
    "release up\n"
    "tap esc\n"
    "wait 10\n"
    "tap pgdn\n"
    "wait 2\n"
    "tap enter\n"
    "wait 20\n"
    "tap f6\n"
    "wait 20\n"
    "tap esc\n"
    "wait 10\n"
    "tap esc\n"
    "wait 200\n";

// A 186-byte ANSI file of true colours 255 cells wide (its SAUCE record's
// width), `rows` rows tall or cut at the 50,000-row limit: one cell in
// 24-bit colour, cursor moves of 9999 rows down (or one to the last row),
// one more cell.
std::string tall_true_colour(int rows) {
  std::string art = "\x1b[38;2;1;2;3mX";
  if (rows > 50000) {
    for (int i = 0; i < 6; ++i) art += "\x1b[9999B";
  } else {
    art += "\x1b[" + std::to_string(rows - 1) + "B";
  }
  art += "Y";
  std::string record = bench::sauce_record("tall", "bench");
  record[1 + 96] = static_cast<char>(255);  // TInfo1: 255 columns
  return art + record;
}

struct Measured {
  bench::MemoryResult memory;
  bool ok = false;
};

Measured measure(const std::vector<std::string>& args, const char* name) {
  Measured m{bench::run_measured(args), false};
  std::printf("run     %-34s exit %d, VmHWM %ld KiB, at exit RssAnon %ld KiB\n",
              name, m.memory.status, m.memory.hwm_kib, m.memory.rss_anon_kib);
  if (m.memory.hwm_kib < 0) {
    std::fprintf(stderr, "%s: no peak read (is ptrace allowed?)\n", name);
    return m;
  }
  m.ok = true;
  return m;
}

// Exports of tall true-colour art: the decoded piece holds 2 bytes a cell
// (its cells) and the colour planes of only the rows given a colour (two
// here), the drawing a few rows of pixels and the compressed file whatever
// the height.
bool export_runs(const std::string& binary, bench::TempDir& temp) {
  constexpr long kExportAimKib = 64 * 1024;
  constexpr long kColumns = 255;
  const struct {
    const char* name;
    int rows;  // above 50,000: cut there
    const char* file;
    std::vector<std::string> options;
    bool headline;
  } kExports[] = {
      {"export, true colour, 5,000 rows",
       5000,
       "tall5k.ans",
       {"--decoder=standard"},
       false},
      {"export, true colour, .ICE (classic), 5,000 rows",
       5000,
       "TALL5K.ICE",
       {},
       false},
      {"export, true colour, 50,000 rows",
       60000,
       "tall.ans",
       {"--decoder=standard"},
       true},
  };
  bool failed = false;
  for (const auto& run : kExports) {
    const std::string art = temp.file(run.file);
    bench::write_file(art, tall_true_colour(run.rows));
    std::vector<std::string> args = {binary};
    args.insert(args.end(), run.options.begin(), run.options.end());
    args.insert(args.end(), {"--export", art, temp.file("tall.png")});
    const Measured m = measure(args, run.name);
    if (!m.ok) {
      failed = true;
      continue;
    }
    const long rows = std::min(run.rows, 50000);
    const double piece_mib = static_cast<double>(rows * kColumns * 2) / 1048576;
    const double mib = static_cast<double>(m.memory.hwm_kib) / 1024;
    if (m.memory.status != 0) {
      std::printf("          (the export failed: exit %d)\n", m.memory.status);
    }
    if (run.headline) {
      bench::figure(std::string("peak memory, ") + run.name, mib, "MiB",
                    "< 64 MiB",
                    m.memory.status == 0 && m.memory.hwm_kib < kExportAimKib);
    } else {
      bench::figure(std::string("peak memory, ") + run.name, mib, "MiB");
    }
    bench::figure(std::string("  of which the decoded piece"), piece_mib,
                  "MiB");
  }
  return !failed;
}

// Zips of kBigZipMembers BIN pieces of 1 MiB of random cells each, which
// deflate cannot shrink: on disk each is as big as it unpacks.
constexpr int kBigZips = 4;
constexpr int kBigZipMembers = 64;

void make_big_zips(const std::string& dir) {
  ::mkdir(dir.c_str(), 0755);
  std::vector<std::thread> makers;
  for (int z = 0; z < kBigZips; ++z) {
    makers.emplace_back([&dir, z] {
      bench::Random random(static_cast<uint32_t>(z) + 7);
      std::vector<std::pair<std::string, std::string>> members;
      for (int m = 0; m < kBigZipMembers; ++m) {
        std::string cells(size_t{1} << 20, '\0');
        for (char& c : cells) c = static_cast<char>(random.next());
        char name[16];
        std::snprintf(name, sizeof name, "P%03d.BIN", m);
        members.emplace_back(name, std::move(cells));
      }
      bench::write_file(dir + "/big" + std::to_string(z) + ".zip",
                        test_support::zip_bytes(members));
    });
  }
  for (std::thread& t : makers) t.join();
}

// Zips that each hold a zip of one big BIN piece of few distinct bytes:
// small on disk, but reading one holds the zip within (stored, so as big as
// its piece) and then the piece, kNestedMiB MiB each, while the other
// threads read theirs.
constexpr int kNestedZips = 15;
constexpr int kNestedMiB = 40;

void make_nested_zips(const std::string& dir) {
  ::mkdir(dir.c_str(), 0755);
  std::string cells(size_t{kNestedMiB} << 20, '\0');
  for (size_t i = 0; i < cells.size(); ++i)
    cells[i] = static_cast<char>(i % 2 ? 0x1F : 'A' + i / 2 % 26);
  const std::string outer = test_support::zip_bytes(
      {{"INNER.ZIP", test_support::zip_of({{"BIG.BIN", cells}})}});
  for (int z = 0; z < kNestedZips; ++z)
    bench::write_file(dir + "/nested" + std::to_string(z) + ".zip", outer);
}

// A pack on disk holding packs within packs kDeepLevels deep, each stored
// in the one around it, the innermost holding one BIN piece of kDeepMiB
// MiB: every level entered holds about that much.
constexpr int kDeepLevels = 34;
constexpr int kDeepMiB = 56;

void make_deep_pack(const std::string& path) {
  std::string level(size_t{kDeepMiB} << 20, '\0');
  for (size_t i = 0; i < level.size(); ++i)
    level[i] = static_cast<char>(i % 2 ? 0x1F : 'A' + i / 2 % 26);
  level = test_support::zip_of({{"PIECE.BIN", level}});
  for (int depth = 2; depth < kDeepLevels; ++depth)
    level = test_support::zip_of({{"IN.ZIP", level}});
  bench::write_file(path, test_support::zip_bytes({{"IN.ZIP", level}}));
}

// The modern menu entering every level of the deep pack, Enter after
// Enter, and staying at the last.
bool deep_pack_run(const std::string& binary, bench::TempDir& temp) {
  const std::string pack = temp.file("deep.zip");
  make_deep_pack(pack);
  std::string script = "wait 30\n";
  for (int depth = 0; depth < kDeepLevels; ++depth)
    script += "tap enter\nwait 5\n";
  script += "wait 30\n";
  const std::string keys = temp.file("deep.keys");
  bench::write_file(keys, script);
  const Measured m =
      measure({binary, "--backend=headless", "--modern", "--keys", keys, pack},
              "modern menu into packs 34 deep");
  if (!m.ok) return false;
  bench::figure("peak memory, modern menu entering packs " +
                    std::to_string(kDeepLevels) + " deep of " +
                    std::to_string(kDeepMiB) + " MiB",
                static_cast<double>(m.memory.hwm_kib) / 1024, "MiB",
                "< 320 MiB", m.memory.hwm_kib < 320 * 1024);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : PACKVIEW_BINARY;
  bench::TempDir temp("memory");
  const std::string pack = temp.file("pack");
  bench::make_pack(pack, 100);
  const std::string keys = temp.file("session.keys");
  bench::write_file(keys, kSession);

  const struct {
    const char* name;
    std::vector<std::string> extra;
    bool headline;
  } kRuns[] = {
      {"headless session", {"--keys", keys}, true},
      {"headless session with frame log",
       {"--keys", keys, "--frame-log", temp.file("frames.log")},
       false},
      {"headless, slide-in only", {}, false},
  };
  bool failed = false;
  for (const auto& run : kRuns) {
    std::vector<std::string> args = {binary, "--backend=headless"};
    args.insert(args.end(), run.extra.begin(), run.extra.end());
    args.push_back(pack);
    const bench::MemoryResult m = bench::run_measured(args);
    std::printf(
        "run     %-34s exit %d, VmHWM %ld KiB, at exit RssAnon %ld KiB "
        "RssFile %ld KiB, ru_maxrss %ld KiB\n",
        run.name, m.status, m.hwm_kib, m.rss_anon_kib, m.rss_file_kib,
        m.maxrss_kib);
    // The mapped files that are most resident at the exit.
    for (size_t i = 0; i < m.files.size() && i < 6; ++i)
      std::printf("          %6ld KiB  %s\n", m.files[i].second,
                  m.files[i].first.c_str());
    if (m.hwm_kib < 0) {
      std::fprintf(stderr, "%s: no peak read (is ptrace allowed?)\n", run.name);
      failed = true;
      continue;
    }
    const double mib = static_cast<double>(m.hwm_kib) / 1024;
    if (run.headline) {
      bench::figure(std::string("peak memory, ") + run.name, mib, "MiB",
                    "< 8 MiB", m.hwm_kib < kAimKib);
    } else {
      bench::figure(std::string("peak memory, ") + run.name, mib, "MiB");
    }
  }
  if (!export_runs(binary, temp)) failed = true;
  if (!deep_pack_run(binary, temp)) failed = true;

  // The index reads every zip on a thread of its own, all at once.
  const std::string zips = temp.file("zips");
  make_big_zips(zips);
  ::setenv("XDG_CACHE_HOME", temp.file("cache").c_str(), 1);
  const bench::MemoryResult m = bench::run_measured({binary, "--index", zips});
  std::printf("run     %-34s exit %d, VmHWM %ld KiB\n", "--index of big zips",
              m.status, m.hwm_kib);
  if (m.hwm_kib < 0 || m.status != 0) {
    failed = true;
  } else {
    bench::figure("peak memory, --index of " + std::to_string(kBigZips) +
                      " zips of " + std::to_string(kBigZipMembers) + " MiB",
                  static_cast<double>(m.hwm_kib) / 1024, "MiB");
  }
  // Zips within zips on every thread at once: what all the reading threads
  // hold together is the index's budget of bytes in flight.
  const std::string nested = temp.file("nested");
  make_nested_zips(nested);
  ::setenv("XDG_CACHE_HOME", temp.file("cache-nested").c_str(), 1);
  const bench::MemoryResult n =
      bench::run_measured({binary, "--index", nested});
  std::printf("run     %-34s exit %d, VmHWM %ld KiB\n",
              "--index of zips within zips", n.status, n.hwm_kib);
  if (n.hwm_kib < 0 || n.status != 0) {
    failed = true;
  } else {
    bench::figure("peak memory, --index of " + std::to_string(kNestedZips) +
                      " zips each of a zip of one " +
                      std::to_string(kNestedMiB) + " MiB piece",
                  static_cast<double>(n.hwm_kib) / 1024, "MiB", "< 256 MiB",
                  n.hwm_kib < 256 * 1024);
  }
  return failed ? 1 : 0;
}
