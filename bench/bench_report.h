// A reporter that keeps every Google Benchmark result, so that a benchmark
// program can print its figures, ratios and aims once the runs are over.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "bench/bench_common.h"

namespace bench {

// One result as Google Benchmark reported it.
struct Result {
  double seconds = 0;  // real time per iteration
  std::map<std::string, double> counters;
};

// Prints the usual console table and keeps every result by name. With
// repetitions, the median is kept under the benchmark's plain name.
class Collector : public benchmark::ConsoleReporter {
 public:
  Collector()
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      Result result;
      result.seconds = run.GetAdjustedRealTime() /
                       benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& [name, counter] : run.counters)
        result.counters[name] = counter.value;
      // The name without its settings ("/min_time:0.500", "/repeats:5").
      std::string name = run.run_name.function_name;
      // A median replaces the single repetitions kept before it.
      if (aggregate || results_.count(name) == 0) results_[name] = result;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const Result* find(const std::string& name) const {
    const auto it = results_.find(name);
    return it == results_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Result> results_;
};

// Runs every registered benchmark (the command line may narrow them down)
// reporting to `collector`.
inline void run_benchmarks(int argc, char** argv, Collector* collector) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(collector);
  benchmark::Shutdown();
}

}  // namespace bench
