// Modern mode's listing of a folder: catalogue::read_browse_list on a fresh
// view (the long-name listing, the natural sort and every art file's SAUCE
// record) of a folder of 20,000 packs and of a folder of 20,000 ANSI files,
// half with records; and a pack of 20,000 members entered as a tree, from
// its opening to the end of its listing.
#include <cstdio>
#include <string>

#include "bench/bench_report.h"
#include "catalogue/browse_list.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "services/folder_source.h"
#include "services/zip_source.h"
#include "tests/support/art_fixtures.h"

namespace {

// Size of each of the three fixtures, and the entry count checked after the runs. BM_BrowseArt
// expects exactly kEntries / 2 records, and the labels in main spell out 20000, so both depend on
// this value.
constexpr int kEntries = 20000;

std::string numbered(const char* stem, int i, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "%s %d%s", stem, i, extension);
  return name;
}

// An empty pack: its end record alone.
std::string empty_zip() {
  // The literal holds the record's four signature bytes; the 18 zero bytes that resize adds set
  // its member counts, sizes and comment length to 0.
  std::string zip = "PK\x05\x06";
  zip.resize(22, '\0');
  return zip;
}

const bench::TempDir& pack_folder() {
  // The folder and its files are function-local statics, so the first call fills the folder and
  // later calls, one for each run of the benchmark, return the same one.
  static const bench::TempDir dir("browse-packs");
  static const bool filled = [] {
    const std::string zip = empty_zip();
    for (int i = 0; i < kEntries; ++i)
      bench::write_file(dir.file(numbered("Pack", i, ".zip")), zip);
    return true;
  }();
  (void)filled;
  return dir;
}

std::string art_file(int i) {
  // The seed is the index, so each file keeps its bytes from run to run; heights go from about 2
  // rows (i = 0) to 21 (i = 19).
  std::string art =
      bench::escape_heavy_art(static_cast<uint32_t>(i), 2 + i % 20);
  // Even indices, 0 to 19998, get a record: 10000 of the 20000 files.
  if (i % 2 == 0)
    art += bench::sauce_record("Title " + std::to_string(i), "bench");
  return art;
}

const bench::TempDir& art_folder() {
  static const bench::TempDir dir("browse-art");
  static const bool filled = [] {
    for (int i = 0; i < kEntries; ++i)
      bench::write_file(dir.file(numbered("Piece", i, ".ans")), art_file(i));
    return true;
  }();
  (void)filled;
  return dir;
}

const bench::TempDir& big_pack() {
  static const bench::TempDir dir("browse-zip");
  static const bool filled = [] {
    std::vector<test_support::ZipMember> members;
    // All members share the folder group/, and BM_BrowseZip accepts only kEntries entries, so that
    // folder must not add one of its own.
    for (int i = 0; i < kEntries; ++i)
      members.push_back({numbered("group/Piece", i, ".ans"), art_file(i)});
    bench::write_file(dir.file("big.zip"), test_support::zip_of(members));
    return true;
  }();
  (void)filled;
  return dir;
}

void browse_folder(benchmark::State& state, const std::string& dir,
                   int records_expected) {
  pc::Machine machine;
  // read_browse_list takes no arguments and so depends on the current machine, which has to be set
  // before the loop.
  pc::Machine::make_current(&machine);
  pc::_fmode = pc::O_BINARY_MODE;
  std::vector<catalogue::BrowseEntry> entries;
  for (auto _ : state) {
    machine.files.set_source(
        pc::make_directory_source(dir));  // a fresh view: listed again
    entries = catalogue::read_browse_list();
    benchmark::DoNotOptimize(entries.data());
  }
  // Cleared while the local machine still exists, so that no pointer to it outlives this function.
  pc::Machine::make_current(nullptr);
  int records = 0;
  // Counted after the loop, outside the timing, on the list of the last iteration.
  for (const auto& e : entries) records += e.sauce.present ? 1 : 0;
  if (entries.size() != kEntries || records != records_expected)
    state.SkipWithError("the listing missed entries");
  state.counters["entries"] = static_cast<double>(entries.size());
}

void BM_BrowsePacks(benchmark::State& state) {
  browse_folder(state, pack_folder().path(), 0);
}

void BM_BrowseArt(benchmark::State& state) {
  browse_folder(state, art_folder().path(), kEntries / 2);
}

void BM_BrowseZip(benchmark::State& state) {
  const std::string file = big_pack().file("big.zip");
  pc::Machine machine;
  pc::Machine::make_current(&machine);
  pc::_fmode = pc::O_BINARY_MODE;
  std::vector<catalogue::BrowseEntry> entries;
  for (auto _ : state) {
    std::string error;
    // Opening the pack is inside the timed loop because the figure covers opening and listing
    // together.
    std::unique_ptr<pc::DosSource> source =
        pc::make_zip_tree_source(file, &error);
    if (!source) {
      state.SkipWithError(error.c_str());
      break;
    }
    machine.files.set_source(std::move(source));
    entries = catalogue::read_browse_list();
    benchmark::DoNotOptimize(entries.data());
  }
  machine.files.set_source(nullptr);
  pc::Machine::make_current(nullptr);
  if (entries.size() != kEntries)
    state.SkipWithError("the pack missed members");
  state.counters["entries"] = static_cast<double>(entries.size());
}

// Only aggregates are reported, and the Collector keeps the median of the five under the plain
// name that main looks up.
BENCHMARK(BM_BrowsePacks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BrowseArt)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BrowseZip)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  pack_folder();  // made before any timing
  art_folder();
  big_pack();
  bench::Collector collector;
  bench::run_benchmarks(argc, argv, &collector);
  std::printf("\n");
  // A folder opens "at once": within a tenth of a second, a few frames.
  if (const bench::Result* r = collector.find("BM_BrowsePacks"))
    bench::figure("browse list, 20000 packs", r->seconds * 1e3, "ms",
                  "< 100 ms", r->seconds < 0.1);
  // A benchmark that was filtered out or ended in an error has no result, so its line is left out.
  // A median of 0.42 s prints as 420.00 ms and meets the aim.
  if (const bench::Result* r = collector.find("BM_BrowseArt"))
    bench::figure("browse list, 20000 ANSI files", r->seconds * 1e3, "ms",
                  "< 500 ms", r->seconds < 0.5);
  if (const bench::Result* r = collector.find("BM_BrowseZip"))
    bench::figure("zip tree open and list, 20000 members", r->seconds * 1e3,
                  "ms", "< 1000 ms", r->seconds < 1);
  // A missed aim shows only in the printed line; the exit status stays 0.
  return 0;
}
