// Modern mode's preview: what a move of the highlight costs with the
// preview on, for every corpus file up to 1 MB that the browser lists. The
// preview loads the highlighted piece as the viewer would (the long-name
// open, the standard decoding) and copies its first screen; the aim is
// less than one retrace, 14 ms, for every file.
//   preview_bench [CORPUS]   (default: the shared corpus)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "art/art.h"
#include "catalogue/browse_list.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "program/load_entry.h"
#include "services/folder_source.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kRetraceMs = 14.0;
constexpr std::uintmax_t kMostBytes = 1 << 20;
constexpr int kRows = 76;  // a 240x80 screen's list rows

// One highlight move: the load and the copy of the first screen.
double move_ms(const std::string& name, art::ArtKind kind) {
  const Clock::time_point start = Clock::now();
  const art::LoadedArt loaded =
      program::load_long_entry(name.c_str(), kind, art::DecoderMode::kStandard);
  std::vector<uint8_t> first;
  if (!loaded.unreadable && loaded.cells != nullptr && loaded.width > 0) {
    const size_t row_bytes = 2 * static_cast<size_t>(loaded.width);
    const size_t rows = std::min<size_t>(kRows, art::bin_bytes / row_bytes);
    first.assign(loaded.cells, loaded.cells + rows * row_bytes);
  }
  const double ms =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path corpus = argc > 1 ? argv[1] : "/work/shared/corpus";
  if (!fs::is_directory(corpus)) {
    std::fprintf(stderr, "no corpus at %s\n", corpus.c_str());
    return 1;
  }
  pc::Machine machine;
  pc::Machine::make_current(&machine);
  int files = 0;
  double worst = 0, total = 0;
  std::string worst_file;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.file_size() > kMostBytes) continue;
    const std::string name = entry.path().filename().string();
    const auto browse = catalogue::kind_for_name(name);
    if (!browse) continue;
    const auto kind = catalogue::art_kind_of(*browse);
    if (!kind) continue;
    machine.files.set_source(
        pc::make_directory_source(entry.path().parent_path().string()));
    // The best of three: the first also pays for the folder's listing.
    double best = 1e9;
    for (int i = 0; i < 3; ++i) best = std::min(best, move_ms(name, *kind));
    ++files;
    total += best;
    if (best > worst) {
      worst = best;
      worst_file = entry.path().string();
    }
  }
  pc::Machine::make_current(nullptr);
  std::printf(
      "preview of %d files: mean %.3f ms, worst %.3f ms (%s); aim %.0f ms: "
      "%s\n",
      files, files ? total / files : 0.0, worst, worst_file.c_str(), kRetraceMs,
      worst < kRetraceMs ? "met" : "NOT met");
  return worst < kRetraceMs ? 0 : 2;
}
