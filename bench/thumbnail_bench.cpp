// The gallery's pictures: a pack of 100 corpus pieces drawn by the
// thumbnail maker with 4 workers (and the same pieces as the files of a
// folder, for comparison). Cold: a fresh cache, the time from the
// maker's making (its font load included) until the first screen's 24
// pictures (the lowest priorities) are there, and until all 100 are;
// warm: a new maker on the cache the cold run filled, until all 100 are
// there. Medians of 7 runs. Then the same end to end through the gallery:
// headless runs of packview at 1280x800 (six tiles a row, four rows: a
// screen of 24) whose F4 shows the pack's gallery, the headless back-end
// taking the frame once every picture asked for is there; the time from
// F4 to that frame is a run's time less that of the same run without F4.
//   thumbnail_bench [CORPUS]   (default: $PACKVIEW_CORPUS, else the shared
//                               corpus)
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "art/loaded_art.h"
#include "bench/bench_common.h"
#include "bench/corpus_files.h"
#include "bench/process_support.h"
#include "host/thumbnail_maker.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPieces = 100;
constexpr int kFirstScreen = 24;  // 8 a row, 3 rows
constexpr int kWorkers = 4;
constexpr int kTileWidth = 160;  // 8 across a 1280-pixel window
constexpr int kTileHeight = 160;
constexpr int kRuns = 7;
constexpr double kColdAimMs = 300, kWarmAimMs = 50;
constexpr std::uintmax_t kMostBytes = 1 << 20;

// The corpus's art files up to 1 MB, in path order, spread over all of it.
std::vector<std::pair<std::string, std::string>> corpus_pieces(
    const fs::path& corpus) {
  const std::vector<fs::path> paths =
      bench::corpus_art_files(corpus, kMostBytes);
  std::vector<std::pair<std::string, std::string>> pieces;
  for (int i = 0; i < kPieces && !paths.empty(); ++i) {
    const fs::path& path = paths[i * paths.size() / kPieces];
    char name[32];
    std::snprintf(name, sizeof name, "P%03d-", i);
    pieces.emplace_back(name + path.filename().string(),
                        test_support::read_text(path));
  }
  return pieces;
}

struct Timing {
  double made_ms = 0;  // the maker made, its font loaded
  double first_screen_ms = 0;
  double all_ms = 0;
  host::ThumbnailCounts counts;
};

// One maker's run over the pieces, timed from its making.
Timing run(const std::vector<fs::path>& members,
           const host::CacheFolders& cache) {
  std::mutex lock;
  std::condition_variable ready;
  int signals = 0;
  Timing timing;
  const Clock::time_point start = Clock::now();
  host::ThumbnailMakerOptions options;
  options.workers = kWorkers;
  options.cache = cache;
  std::string why;
  std::unique_ptr<host::ThumbnailMaker> maker =
      host::make_thumbnail_maker(options, &why);
  if (!maker) {
    std::fprintf(stderr, "no thumbnail maker: %s\n", why.c_str());
    std::exit(1);
  }
  timing.made_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  maker->set_ready_signal([&] {
    std::lock_guard<std::mutex> hold(lock);
    ++signals;
    ready.notify_all();
  });
  for (size_t i = 0; i < members.size(); ++i) {
    pc::ThumbnailRequest request;
    request.id = i;
    request.path = members[i].string();
    request.width = kTileWidth;
    request.max_height = kTileHeight;
    request.priority = static_cast<int>(i);
    maker->request(request);
  }
  size_t done = 0;
  int first_screen_left = std::min<int>(kFirstScreen, members.size());
  while (done < members.size()) {
    int before;
    {
      std::lock_guard<std::mutex> hold(lock);
      before = signals;
    }
    for (const pc::ThumbnailResult& result : maker->take_finished()) {
      ++done;
      if (result.id < kFirstScreen && --first_screen_left == 0)
        timing.first_screen_ms =
            std::chrono::duration<double, std::milli>(Clock::now() - start)
                .count();
    }
    if (done >= members.size()) break;
    std::unique_lock<std::mutex> hold(lock);
    ready.wait(hold, [&] { return signals > before; });
  }
  timing.all_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  timing.counts = maker->counts();
  return timing;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median time, in ms, a headless run of packview over `pack` takes from
// F4 to the frame of the gallery with all its pictures, the cache in
// `cache_home`; fresh: each run with a cache of its own (cold), else the
// one the runs before filled (warm).
double gallery_ms(const fs::path& pack, const fs::path& work,
                  const std::string& cache_home, bool fresh) {
  const fs::path with_f4 = work / "f4.keys", without = work / "none.keys";
  bench::write_file(with_f4.string(), "wait 100\ntap f4\nwait 2\n");
  bench::write_file(without.string(), "wait 102\n");
  auto run_with = [&](const fs::path& keys, const std::string& home) {
    setenv("XDG_CACHE_HOME", home.c_str(), 1);
    const bench::RunResult r = bench::run_timed(
        {PACKVIEW_BINARY, "--backend=headless", "--modern",
         "--pixel-size=1280x800", "--keys", keys.string(), pack.string()});
    if (r.status != 3) {
      std::fprintf(stderr, "packview ended with %d\n", r.status);
      std::exit(1);
    }
    return r.seconds * 1000;
  };
  std::vector<double> f4, none;
  for (int i = 0; i < kRuns; ++i) {
    const std::string home =
        fresh ? cache_home + "-" + std::to_string(i) : cache_home;
    f4.push_back(run_with(with_f4, home));
    none.push_back(run_with(without, home));
  }
  std::printf("gallery run over %s, %s: with F4 %.1f ms, without %.1f ms\n",
              pack.filename().c_str(), fresh ? "cold" : "warm", median(f4),
              median(none));
  return median(f4) - median(none);
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("PACKVIEW_CORPUS");
  const fs::path corpus = argc > 1 ? argv[1]
                          : env    ? env
                                   : "/work/shared/corpus";
  if (!fs::is_directory(corpus)) {
    std::fprintf(stderr, "no corpus at %s\n", corpus.c_str());
    return 1;
  }
  const auto pieces = corpus_pieces(corpus);
  test_support::TempDir dir("thumbnail-bench");
  // The pack, and the same pieces as the files of a folder, whose pictures
  // go in the desktop's cache too.
  const fs::path pack = dir / "CORPUS.ZIP";
  bench::write_file(pack.string(), test_support::zip_bytes(pieces));
  fs::create_directories(dir / "folder");
  std::vector<fs::path> members, files;
  for (const auto& [name, bytes] : pieces) {
    members.push_back(pack / name);
    files.push_back(dir / "folder" / name);
    bench::write_file(files.back().string(), bytes);
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int usable =
      sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  std::printf(
      "%zu pieces, %d workers, %d cores to run on (%u in the machine), "
      "tiles %dx%d\n",
      members.size(), kWorkers, usable, std::thread::hardware_concurrency(),
      kTileWidth, kTileHeight);

  bool met = true;
  for (const bool in_pack : {true, false}) {
    const char* what = in_pack ? "pack" : "folder";
    std::vector<double> first, cold_all, warm_all;
    for (int i = 0; i < kRuns; ++i) {
      const fs::path home = dir / (std::string(what) + std::to_string(i));
      const host::CacheFolders cache = {
          (home / "thumbnails").string(),
          (home / "packview/thumbnails").string()};
      const std::vector<fs::path>& pieces_here = in_pack ? members : files;
      const Timing cold = run(pieces_here, cache);
      const Timing warm = run(pieces_here, cache);
      first.push_back(cold.first_screen_ms);
      cold_all.push_back(cold.all_ms);
      warm_all.push_back(warm.all_ms);
      std::printf(
          "%s run %d: cold first %d %.1f ms, all %.1f ms (%d drawn, %d "
          "failed); warm all %.1f ms (%d from the cache, %d drawn); making "
          "the maker %.1f ms\n",
          what, i + 1, kFirstScreen, cold.first_screen_ms, cold.all_ms,
          cold.counts.drawn, cold.counts.failed, warm.all_ms,
          warm.counts.from_cache, warm.counts.drawn, warm.made_ms);
    }
    std::uintmax_t kept_bytes = 0;
    int kept = 0;
    for (const auto& entry :
         fs::recursive_directory_iterator(dir / (std::string(what) + "0"))) {
      if (!entry.is_regular_file()) continue;
      kept_bytes += entry.file_size();
      ++kept;
    }
    std::printf("%s: the caches hold %d pictures, %.1f KiB each\n", what, kept,
                kept ? kept_bytes / 1024.0 / kept : 0.0);
    const double cold_first = median(first), warm = median(warm_all);
    const std::string name = std::string("thumbnails of a ") + what;
    if (in_pack) {
      bench::figure(name + ", cold, first 24", cold_first, "ms", "<= 300 ms",
                    cold_first <= kColdAimMs);
      bench::figure(name + ", cold, all 100", median(cold_all), "ms");
      bench::figure(name + ", warm, all 100", warm, "ms", "<= 50 ms",
                    warm <= kWarmAimMs);
      met = met && cold_first <= kColdAimMs && warm <= kWarmAimMs;
    } else {
      bench::figure(name + ", cold, first 24", cold_first, "ms");
      bench::figure(name + ", cold, all 100", median(cold_all), "ms");
      bench::figure(name + ", warm, all 100", warm, "ms");
    }
  }

  // End to end: the first screen alone (a pack of its 24 pieces) and the
  // whole pack, cold; the whole pack warm, its cache filled by a run first.
  const char* home = std::getenv("XDG_CACHE_HOME");
  const std::string kept_home = home ? home : "";
  const fs::path first_pack = dir / "FIRST.ZIP";
  bench::write_file(
      first_pack.string(),
      test_support::zip_bytes(
          {pieces.begin(),
           pieces.begin() + std::min<size_t>(kFirstScreen, pieces.size())}));
  const double first_cold =
      gallery_ms(first_pack, dir.path(), (dir / "run-first").string(), true);
  const double all_cold =
      gallery_ms(pack, dir.path(), (dir / "run-all").string(), true);
  const double all_warm =
      gallery_ms(pack, dir.path(), (dir / "run-all-0").string(), false);
  if (home)
    setenv("XDG_CACHE_HOME", kept_home.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
  bench::figure("gallery run, F4 to the first 24, cold", first_cold, "ms",
                "<= 300 ms", first_cold <= kColdAimMs);
  bench::figure("gallery run, F4 to all 100, cold", all_cold, "ms");
  bench::figure("gallery run, F4 to all 100, warm", all_warm, "ms", "<= 50 ms",
                all_warm <= kWarmAimMs);
  met = met && first_cold <= kColdAimMs && all_warm <= kWarmAimMs;
  return met ? 0 : 2;
}
