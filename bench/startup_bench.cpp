// Time from process start to the first displayed frame: the release packview
// with the headless back-end on a pack of 100 files (75 ANSI, half of those
// with SAUCE records, and 25 screen dumps).
//
// The headless clock never sleeps, and nothing leaves the process at the
// moment of a frame, so the time is taken from whole runs, each from just
// before the spawn to the reaped exit:
//   start-up  --fail-alloc 1: the program ends silently at its first
//             allocation, before the scan (process, loader, libraries,
//             back-end, command line);
//   slide-in  no key script: start-up, scan, first menu and the slide-in's
//             frames, then the menu's getch finds the script exhausted and
//             the run ends (status 3);
//   longer    "wait 700": the same and then some 700 more frames while the
//             menu waits.
// The first frame comes before the end of the slide-in run, so that run's
// time is an upper bound; taking off the slide-in's later frames at the cost
// per frame that the longer run shows gives the estimate. Two more runs put
// the figures in scale: /bin/true (what any process costs here) and
// packview --version (the executable and its libraries loaded, nothing run).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/process_support.h"

namespace {

constexpr int kRuns = 41;
constexpr double kAimSeconds = 0.020;

struct Scenario {
  const char* name;
  std::vector<std::string> extra;
  int expected_status;
  double seconds = 0;
  int frames = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : PACKVIEW_BINARY;
  bench::TempDir temp("startup");
  const std::string pack = temp.file("pack");
  bench::make_pack(pack, 100);
  const std::string keys = temp.file("wait.keys");
  bench::write_file(keys, "wait 700\n");
  const std::string log = temp.file("frames.log");

  std::vector<Scenario> scenarios = {
      {"start-up (--fail-alloc 1)", {"--fail-alloc", "1"}, 0},
      {"slide-in, then exhausted script", {}, 3},
      {"slide-in and 700 more frames", {"--keys", keys}, 3},
  };
  const struct {
    const char* name;
    std::vector<std::string> args;
  } kBaselines[] = {
      {"/bin/true", {"/bin/true"}},
      {"packview --version", {binary, "--version"}},
  };
  std::vector<double> baseline_seconds;
  for (const auto& b : kBaselines) {
    bench::run_timed(b.args);
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i)
      times.push_back(bench::run_timed(b.args).seconds);
    baseline_seconds.push_back(bench::median(times));
    std::printf("run     %-34s             median of %d runs %8.3f ms\n",
                b.name, kRuns, baseline_seconds.back() * 1e3);
  }
  for (Scenario& s : scenarios) {
    std::vector<std::string> args = {binary, "--backend=headless"};
    args.insert(args.end(), s.extra.begin(), s.extra.end());
    std::vector<std::string> logged = args;
    logged.insert(logged.end(), {"--frame-log", log, pack});
    args.push_back(pack);
    // Once with a frame log, to count the frames and check the status.
    const bench::RunResult check = bench::run_timed(logged);
    if (check.status != s.expected_status) {
      std::fprintf(stderr, "%s: exit status %d, not %d\n", s.name, check.status,
                   s.expected_status);
      return 1;
    }
    s.frames = bench::frames_in_log(bench::read_text(log));
    // Warm the caches, then time the runs without a log.
    bench::run_timed(args);
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i)
      times.push_back(bench::run_timed(args).seconds);
    s.seconds = bench::median(times);
    std::printf("run     %-34s %3d frames, median of %d runs %8.3f ms\n",
                s.name, s.frames, kRuns, s.seconds * 1e3);
  }

  const Scenario& startup = scenarios[0];
  const Scenario& slide = scenarios[1];
  const Scenario& longer = scenarios[2];
  const double per_frame =
      longer.frames > slide.frames
          ? (longer.seconds - slide.seconds) / (longer.frames - slide.frames)
          : 0;
  const double first_frame = slide.seconds - per_frame * (slide.frames - 1);
  std::printf("\n");
  bench::figure("any process (/bin/true)", baseline_seconds[0] * 1e3, "ms");
  bench::figure("packview --version (loading only)", baseline_seconds[1] * 1e3,
                "ms");
  bench::figure("process start to first allocation", startup.seconds * 1e3,
                "ms");
  bench::figure("headless cost per frame", per_frame * 1e6, "us");
  bench::figure("start to end of slide-in (upper bound)", slide.seconds * 1e3,
                "ms", "<= 20 ms", slide.seconds <= kAimSeconds);
  bench::figure("start to first frame (estimate)", first_frame * 1e3, "ms",
                "<= 20 ms", first_frame <= kAimSeconds);
  return 0;
}
