// Peak resident memory of headless runs of the release packview on a pack of
// 100 files: the program's own high-water mark (VmHWM, read as it exits),
// with what is resident at the exit split into anonymous memory (heap,
// stacks, data) and mapped files (the executable and its libraries).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/process_support.h"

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
  return failed ? 1 : 0;
}
