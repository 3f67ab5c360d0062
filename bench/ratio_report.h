// SPDX-License-Identifier: Apache-2.0
// The benchmark binary's report: Google Benchmark's console table, then each
// benchmark's time per call or per input value, then the figures the
// performance targets are stated in, taken from the same run so
// that they hold on a noisy machine:
//
//   decimal_round / std::round            CPU time per value, at most 2x
//   trace on / plain trace copy           CPU time per call, at most 3x
//   heap allocations per ZENDRA call      trace off, steady state, 0
//
// With --benchmark_repetitions the least time of each benchmark is used. A ratio whose two
// benchmarks did not both run (a filter, an error) is left out with a note.
#ifndef ZENDRA_BENCH_RATIO_REPORT_H
#define ZENDRA_BENCH_RATIO_REPORT_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zendra::bench {

// Names of the counters the benchmarks set: heap allocations per ZENDRA call,
// and the inputs one iteration of a run-time benchmark handles.
inline constexpr const char* kAllocationsCounter = "allocs/call";
inline constexpr const char* kValuesCounter = "values";

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only when standard output is a terminal.
  RatioReporter();

  void ReportRuns(const std::vector<Run>& runs) override;

  // What main measures outside the benchmarks.
  struct Probes {
    // Whether the allocation counter saw an allocation made inside a stand-in
    // library (without it, a count of 0 proves nothing).
    bool counter_sees_libraries = false;
    // Allocations per by-period call with the stand-in's call log on, the
    // log emptied after every batch (steady state).
    double logged_allocations_per_call = -1;
  };

  // Prints the ratios and allocation counts to OUT. Returns whether every
  // target that could be checked holds.
  bool print_summary(std::FILE* out, const Probes& probes) const;

  // Whether any benchmark stopped with an error (a failed sanity check).
  bool any_error() const noexcept { return any_error_; }

 private:
  struct Figure {
    double cpu_seconds_per_iteration_sum = 0;
    int runs = 0;
    double least_cpu_seconds = 0;            // with repetitions
    std::map<std::string, double> counters;  // of the last run or the least
  };

  // CPU seconds per iteration of benchmark NAME: the least of its
  // repetitions when there are several (the "min" statistic), else the mean
  // of its runs; a negative value when it did not run.
  double cpu_seconds(const std::string& name) const;

  std::map<std::string, Figure> figures_;
  std::vector<std::string> order_;  // names as they first came
  bool any_error_ = false;
};

}  // namespace zendra::bench

#endif
