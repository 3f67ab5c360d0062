// SPDX-License-Identifier: Apache-2.0
// Collecting the runs as the console reporter prints them, and the summary
// of ratios and allocation counts printed after the last benchmark.
#include "bench/ratio_report.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace zendra::bench {
namespace {

// Gathers benchmark results as they are reported and judges them against fixed targets at the end.
// ReportRuns() files each run under its benchmark name and then hands it on to the console table;
// print_summary() reads those figures back through cpu_seconds(), so it has to follow the last
// report. The tables here drive the summary and are matched by exact name, so renaming a benchmark
// without changing them turns its line into "not measured". A missing measurement does not fail
// the summary; a missed target does.
struct RatioTarget {
  const char* label;
  const char* numerator;  // benchmark names
  const char* denominator;
  double at_most;
};

constexpr RatioTarget kRatios[] = {
    {"decimal_round / std::round", "BM_DecimalRound", "BM_Baseline_StdRound", 2.0},
    {"trace on / plain trace copy", "BM_Zendra_TraceOn", "BM_Baseline_TraceCopy", 3.0},
};

struct AllocationTarget {
  const char* name;
  bool is_target;  // trace off: 0 is the target; trace on: shown for information
};

constexpr AllocationTarget kAllocations[] = {
    {"BM_Zendra_ByDates", true},
    {"BM_Zendra_ByPeriod", true},
    {"BM_Zendra_InsuranceOnly", true},
    {"BM_Zendra_TraceOn", false},
};

// The order the summary lists the benchmarks in (repetitions run them in a
// random order); any other benchmark follows in the order it came.
constexpr const char* kListed[] = {
    "BM_Zendra_ByDates", "BM_Zendra_ByPeriod",    "BM_Zendra_InsuranceOnly",
    "BM_Zendra_TraceOn", "BM_Baseline_HostCalls", "BM_Baseline_TraceCopy",
    "BM_DecimalRound",   "BM_Baseline_StdRound",  "BM_DateRead",
    "BM_DateStore",      "BM_RealText",
};

}  // namespace

RatioReporter::RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

// Can be called several times for one benchmark, first with its runs and then with their
// aggregates, so figures build up across calls.
void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) {
      // A failed run leaves no figure behind, so its time cannot enter a mean or a ratio.
      any_error_ = true;
      continue;
    }
    // The adjusted time is per iteration in the run's own unit, and the multiplier is that unit's
    // count in a second: 250 ns / 1e9 = 2.5e-7 s.
    const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    const std::string name = run.run_name.str();
    // Has to precede the lookup below, which creates the entry and would make every name look
    // known. The run name carries no aggregate suffix, so repetitions and their "min" share one
    // figure.
    if (!figures_.count(name)) order_.push_back(name);
    Figure& figure = figures_[name];
    if (run.run_type == Run::RT_Iteration) {
      figure.cpu_seconds_per_iteration_sum += seconds;
      ++figure.runs;
      for (const auto& [key, counter] : run.counters) figure.counters[key] = counter.value;
    } else if (run.aggregate_name == "min") {
      // Other aggregates, such as the mean, are passed over. The counters of "min" replace those
      // kept from single runs.
      figure.least_cpu_seconds = seconds;
      for (const auto& [key, counter] : run.counters) figure.counters[key] = counter.value;
    }
  }
  ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::cpu_seconds(const std::string& name) const {
  const auto it = figures_.find(name);
  if (it == figures_.end()) return -1;
  const Figure& f = it->second;
  // Zero means no "min" came, so the mean is used: runs of 200 and 240 ns give 220, but with a
  // "min" the answer is 200. Callers take any result of 0 or less as not measured.
  if (f.least_cpu_seconds > 0) return f.least_cpu_seconds;
  return f.runs ? f.cpu_seconds_per_iteration_sum / f.runs : -1;
}

bool RatioReporter::print_summary(std::FILE* out, const Probes& probes) const {
  bool all_met = true;
  std::fprintf(out, "\nCPU time (with repetitions, the least of each):\n");
  std::vector<std::string> names(std::begin(kListed), std::end(kListed));
  for (const std::string& name : order_) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  for (const std::string& name : names) {
    const double seconds = cpu_seconds(name);
    // Also guards the next line: a positive time proves that the name is in figures_, so the
    // iterator can be dereferenced.
    if (seconds <= 0) continue;
    const auto& counters = figures_.find(name)->second.counters;
    const auto values = counters.find(kValuesCounter);
    // One iteration handles many inputs here: 4000 ns with a counter of 1000 prints 4.00 ns per
    // value.
    if (values != counters.end() && values->second > 0) {
      std::fprintf(out, "  %-30s %9.2f ns per value\n", name.c_str(), seconds * 1e9 / values->second);
    } else {
      std::fprintf(out, "  %-30s %9.0f ns per call\n", name.c_str(), seconds * 1e9);
    }
  }
  std::fprintf(out, "Ratios of this run:\n");
  for (const RatioTarget& r : kRatios) {
    // Times are per iteration and not divided by the values counter, so the two benchmarks of a
    // ratio must do the same amount of work in an iteration.
    const double num = cpu_seconds(r.numerator);
    const double den = cpu_seconds(r.denominator);
    if (num <= 0 || den <= 0) {
      std::fprintf(out, "  %-30s  not measured (%s or %s did not run)\n", r.label, r.numerator, r.denominator);
      continue;
    }
    const double ratio = num / den;
    // Compared unrounded: 2.004 against 2.0 prints as 2.00x and still counts as missed.
    const bool met = ratio <= r.at_most;
    all_met = all_met && met;
    std::fprintf(out, "  %-30s %6.2fx   target at most %.0fx   %s\n", r.label, ratio, r.at_most,
                 met ? "met" : "MISSED");
  }

  // The module's own share: what a call costs beyond its host calls.
  const double host = cpu_seconds("BM_Baseline_HostCalls");
  const double by_period = cpu_seconds("BM_Zendra_ByPeriod");
  const double trace_on = cpu_seconds("BM_Zendra_TraceOn");
  const double trace_copy = cpu_seconds("BM_Baseline_TraceCopy");
  // For information only; all_met is not touched. With 900 ns traced, 300 ns of host calls and a
  // 200 ns copy, the share is 600 ns, or 3.00x the copy.
  if (host > 0 && by_period > 0 && trace_on > 0) {
    std::fprintf(out, "The module's own share (host calls of the by-period call: %.0f ns):\n", host * 1e9);
    std::fprintf(out, "  by period, trace off, less host calls  %6.0f ns\n", (by_period - host) * 1e9);
    std::fprintf(out, "  by period, trace on, less host calls   %6.0f ns", (trace_on - host) * 1e9);
    if (trace_copy > 0) std::fprintf(out, " = %.2fx the plain trace copy", (trace_on - host) / trace_copy);
    std::fprintf(out, "\n");
  }

  std::fprintf(out, "Heap allocations per ZENDRA call (steady state, operator new):\n");
  for (const AllocationTarget& a : kAllocations) {
    const auto it = figures_.find(a.name);
    const auto counter = it == figures_.end() ? nullptr : &it->second.counters;
    // Covers both a benchmark that did not run and one that never set the counter.
    if (!counter || !counter->count(kAllocationsCounter)) {
      std::fprintf(out, "  %-30s  not measured\n", a.name);
      continue;
    }
    const double per_call = counter->at(kAllocationsCounter);
    if (a.is_target) {
      // The test is exact, so one allocation in a thousand calls misses. A zero also misses when
      // the probe saw nothing from the libraries, since it would then prove nothing.
      const bool met = per_call == 0 && probes.counter_sees_libraries;
      all_met = all_met && met;
      std::fprintf(out, "  %-30s %8.3g   target 0   %s\n", a.name, per_call, met ? "met" : "MISSED");
    } else {
      std::fprintf(out, "  %-30s %8.3g   (trace on; no target)\n", a.name, per_call);
    }
  }
  // The default of -1 marks a probe that was not taken, and its line is left out.
  if (probes.logged_allocations_per_call >= 0) {
    std::fprintf(out, "  %-30s %8.3g   (call log on, emptied every batch)\n", "by period, call log on",
                 probes.logged_allocations_per_call);
  }
  std::fprintf(out, "  the counter sees allocations made inside the stand-in libraries: %s\n",
               probes.counter_sees_libraries ? "yes" : "NO (counts above prove nothing)");
  std::fflush(out);
  return all_met;
}

}  // namespace zendra::bench
