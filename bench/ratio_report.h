// The benchmark binary's report: Google Benchmark's console table, then the
// figures the performance targets are stated in, taken from the same run so
// that they hold on a noisy machine:
//
//   decimal_round / std::round            CPU time per value, at most 2x
//   trace on / plain trace copy           CPU time per call, at most 3x
//   heap allocations per ZENDRA call      trace off, steady state, 0
//
// With --benchmark_repetitions the medians are used. A ratio whose two
// benchmarks did not both run (a filter, an error) is left out with a note.
#ifndef ZENDRA_BENCH_RATIO_REPORT_H
#define ZENDRA_BENCH_RATIO_REPORT_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zendra::bench {

// Name of the per-iteration counter that the ZENDRA benchmarks set.
inline constexpr const char* kAllocationsCounter = "allocs/call";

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
    double median_cpu_seconds = 0;           // with repetitions
    std::map<std::string, double> counters;  // of the last run or the median
  };

  // CPU seconds per iteration of benchmark NAME: the median of its
  // repetitions when there are several, else the mean of its runs; a
  // negative value when it did not run.
  double cpu_seconds(const std::string& name) const;

  std::map<std::string, Figure> figures_;
  bool any_error_ = false;
};

}  // namespace zendra::bench

#endif
