// SPDX-License-Identifier: Apache-2.0
// Benchmarks of the module and of the run-time pieces it leans on, each on
// fixed inputs, and beside each target the baseline it is measured against.
//
//   BM_Zendra_ByDates        one ZENDRA call, interest by dates and insurance
//   BM_Zendra_ByPeriod       one ZENDRA call, interest by period and insurance
//   BM_Zendra_InsuranceOnly  one ZENDRA call, insurance only
//   BM_Zendra_TraceOn        the by-period call with its nine trace lines
//   BM_Baseline_HostCalls    the host calls of the by-period call, alone
//   BM_Baseline_TraceCopy    nine 1500-byte records copied into a trace store
//   BM_DecimalRound          decimal rounding of amounts with cents
//   BM_Baseline_StdRound     std::round of the same amounts
//   BM_DateRead, BM_DateStore, BM_RealText
//
// The ZENDRA benchmarks go through the C API with the stand-in host
// libraries, the services' call log off, as a host that runs loans in bulk
// and reads no log (the summary counts allocations with it on too). Before
// timing, one call is checked against the amounts it must post (the benchmark
// stops with an error otherwise) and one batch of calls grows the queue and
// the trace file to the room a batch needs. The timed loop then empties them
// after every batch: emptying keeps their room, so the steady state allocates
// nothing, and its cost (three short locked clears per batch) stays in the
// figures, spread over the batch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/alloc_count.h"
#include "bench/loans.h"
#include "bench/ratio_report.h"
#include "host/records.h"
#include "runtime/calendar.h"
#include "runtime/date_field.h"
#include "runtime/decimal_round.h"
#include "runtime/text_form.h"
#include "zendra/host.h"

namespace zendra::bench {
namespace {

constexpr std::size_t kBatch = 1024;     // trace-off calls between clears
constexpr std::size_t kTraceBatch = 32;  // trace-on calls between clears: 9 x 1500 bytes each, within L2
constexpr std::size_t kValues = 1024;    // inputs per iteration of the run-time benchmarks

// Makes one call and compares what it posts and traces with EXPECTED and
// LINES trace lines. Returns nullptr when they agree, else what went wrong.
const char* check_one_call(const std::vector<Posting>& expected, std::size_t lines) {
  clear_outputs();
  ZENDRA();
  const char* fault = nullptr;
  if (kordat_queue_count() != expected.size()) {
    fault = "the call posted the wrong number of entries";
  } else {
    for (std::size_t i = 0; i < expected.size() && !fault; ++i) {
      host::TabNEntry entry;
      std::memcpy(&entry, kordat_queue_entry(i), sizeof entry);
      if (entry.Concepto.text() != expected[i].concept_code) {
        fault = "an entry carries the wrong concept";
      } else if (entry.Valor.get() != expected[i].value) {
        fault = "an entry carries the wrong amount";
      }
    }
  }
  if (!fault && kordat_trace_count() != lines) fault = "the call wrote the wrong number of trace lines";
  clear_outputs();
  return fault;
}

// The timed ZENDRA loop for LOAN, with its allocation count per call.
void zendra_calls(benchmark::State& state, Loan loan, bool trace_on) {
  const std::vector<Posting> expected = set_up(loan, trace_on);
  if (const char* fault = check_one_call(expected, trace_on ? trace_lines(loan) : 0)) {
    state.SkipWithError(fault);
    return;
  }
  const std::size_t batch = trace_on ? kTraceBatch : kBatch;
  for (std::size_t i = 0; i < batch; ++i) ZENDRA();  // grows every store to a batch's room
  clear_outputs();

  const std::size_t allocations_before = allocations();
  std::size_t in_batch = 0;
  for (auto _ : state) {
    ZENDRA();
    benchmark::ClobberMemory();
    if (++in_batch == batch) {
      clear_outputs();
      in_batch = 0;
    }
  }
  const auto counted = static_cast<double>(allocations() - allocations_before);
  state.counters[kAllocationsCounter] = benchmark::Counter(counted, benchmark::Counter::kAvgIterations);
  clear_outputs();
}

void BM_Zendra_ByDates(benchmark::State& state) { zendra_calls(state, Loan::kByDates, false); }
void BM_Zendra_ByPeriod(benchmark::State& state) { zendra_calls(state, Loan::kByPeriod, false); }
void BM_Zendra_InsuranceOnly(benchmark::State& state) { zendra_calls(state, Loan::kInsuranceOnly, false); }
void BM_Zendra_TraceOn(benchmark::State& state) { zendra_calls(state, Loan::kByPeriod, true); }

// The host traffic of one by-period call without the module: the five
// service calls and the two postings that BM_Zendra_ByPeriod makes (the
// module asks for its buffers on a thread's first call only), on the same
// stand-in libraries and the same loan. What BM_Zendra_ByPeriod costs beyond
// this is the module's own.
void BM_Baseline_HostCalls(benchmark::State& state) {
  set_up(Loan::kByPeriod, false);
  const auto host_calls = [] {
    benchmark::DoNotOptimize(VARCPTGEN("MSP:TpCalcInt", "No", "No", "INT", 0));
    benchmark::DoNotOptimize(VARCPTGEN("MSP:DebugInt", "No", "No", "INT", 0));
    benchmark::DoNotOptimize(O_SLDMSP("K1", "L1", 0, 0, 1));
    kordat_queue_append();
    benchmark::DoNotOptimize(O_SLDMSP("K1", "L1", 0, 0, 1));
    benchmark::DoNotOptimize(VARCPTGEN("Seguro", "No", "No", "SEG", 0));
    kordat_queue_append();
  };
  for (std::size_t i = 0; i < kBatch; ++i) host_calls();  // grows every store to a batch's room
  clear_outputs();
  std::size_t in_batch = 0;
  for (auto _ : state) {
    host_calls();
    benchmark::ClobberMemory();
    if (++in_batch == kBatch) {
      clear_outputs();
      in_batch = 0;
    }
  }
  clear_outputs();
}

// The least that writing nine trace lines costs: nine 1500-byte records
// copied into a growing store, emptied after the same batch as
// BM_Zendra_TraceOn, with its room kept.
void BM_Baseline_TraceCopy(benchmark::State& state) {
  const std::size_t lines = trace_lines(Loan::kByPeriod);
  using Record = std::array<unsigned char, sizeof(host::RruRecord)>;
  Record record;
  record.fill(' ');
  std::memcpy(record.data(), " MSP:EMPLEADO E1 VlrInt$ 100", 28);
  std::vector<Record> store;
  store.reserve(kTraceBatch * lines);
  std::size_t in_batch = 0;
  for (auto _ : state) {
    for (std::size_t line = 0; line < lines; ++line) {
      benchmark::DoNotOptimize(record.data());
      store.push_back(record);
    }
    benchmark::DoNotOptimize(store.data());
    benchmark::ClobberMemory();
    if (++in_batch == kTraceBatch) {
      store.clear();
      in_batch = 0;
    }
  }
}

// ---- run-time pieces ----------------------------------------------------------------

// Records that every iteration of STATE handled kValues inputs: as items
// processed, and as the counter the summary divides the time by.
void count_values(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kValues));
  state.counters[kValuesCounter] = static_cast<double>(kValues);
}

// A fixed sequence of pseudo-random numbers (minstd, seed 2026): the same
// inputs on every machine.
std::minstd_rand fixed_numbers() { return std::minstd_rand(2026); }

// Amounts with cents, 0.00 to 99999.99.
const std::array<double, kValues>& amounts() {
  static const auto values = [] {
    std::array<double, kValues> v{};
    auto next = fixed_numbers();
    for (double& x : v) x = static_cast<double>(next() % 10'000'000) / 100;
    return v;
  }();
  return values;
}

void BM_DecimalRound(benchmark::State& state) {
  const auto& values = amounts();
  for (auto _ : state) {
    for (const double x : values) {
      double rounded = rt::decimal_round(x);
      benchmark::DoNotOptimize(rounded);
    }
  }
  count_values(state);
}

void BM_Baseline_StdRound(benchmark::State& state) {
  const auto& values = amounts();
  for (auto _ : state) {
    for (const double x : values) {
      double rounded = std::round(x);
      benchmark::DoNotOptimize(rounded);
    }
  }
  count_values(state);
}

// Day numbers from 1 January 2000 to about 2055.
const std::array<std::int64_t, kValues>& day_numbers() {
  static const auto values = [] {
    std::array<std::int64_t, kValues> v{};
    auto next = fixed_numbers();
    for (auto& d : v) d = rt::day_number(2000, 1, 1) + static_cast<std::int64_t>(next() % 20'000);
    return v;
  }();
  return values;
}

void BM_DateRead(benchmark::State& state) {
  std::vector<std::array<unsigned char, 4>> fields(kValues);
  for (std::size_t i = 0; i < kValues; ++i) rt::store_date(fields[i].data(), day_numbers()[i]);
  for (auto _ : state) {
    for (const auto& field : fields) {
      std::int32_t d = rt::read_date(field.data());
      benchmark::DoNotOptimize(d);
    }
  }
  count_values(state);
}

void BM_DateStore(benchmark::State& state) {
  std::vector<std::array<unsigned char, 4>> fields(kValues);
  const auto& days = day_numbers();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kValues; ++i) rt::store_date(fields[i].data(), days[i]);
    benchmark::DoNotOptimize(fields.data());
    benchmark::ClobberMemory();
  }
  count_values(state);
}

// Reals as the trace shows them: in turn an amount with cents, a whole
// amount, an interest fraction (rate / 100 / 360 * days) and a day count.
const std::array<double, kValues>& trace_reals() {
  static const auto values = [] {
    std::array<double, kValues> v{};
    auto next = fixed_numbers();
    for (std::size_t i = 0; i < kValues; ++i) {
      const auto n = next();
      switch (i % 4) {
        case 0: v[i] = static_cast<double>(n % 10'000'000) / 100; break;
        case 1: v[i] = static_cast<double>(n % 100'000); break;
        case 2: v[i] = static_cast<double>(12 + n % 25) / 100 / 360 * static_cast<double>(1 + n % 31); break;
        default: v[i] = static_cast<double>(n % 31); break;
      }
    }
    return v;
  }();
  return values;
}

void BM_RealText(benchmark::State& state) {
  char text[rt::kRealTextMax];
  for (auto _ : state) {
    for (const double x : trace_reals()) {
      char* end = rt::write_real(text, x);
      benchmark::DoNotOptimize(end);
      benchmark::ClobberMemory();
    }
  }
  count_values(state);
}

// The least of the repetitions' times: noise on a shared machine only ever
// adds time, so the summary prefers it to the median.
double least(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

BENCHMARK(BM_Zendra_ByDates)->ComputeStatistics("min", least);
BENCHMARK(BM_Zendra_ByPeriod)->ComputeStatistics("min", least);
BENCHMARK(BM_Zendra_InsuranceOnly)->ComputeStatistics("min", least);
BENCHMARK(BM_Zendra_TraceOn)->ComputeStatistics("min", least);
BENCHMARK(BM_Baseline_HostCalls)->ComputeStatistics("min", least);
BENCHMARK(BM_Baseline_TraceCopy)->ComputeStatistics("min", least);
BENCHMARK(BM_DecimalRound)->ComputeStatistics("min", least);
BENCHMARK(BM_Baseline_StdRound)->ComputeStatistics("min", least);
BENCHMARK(BM_DateRead)->ComputeStatistics("min", least);
BENCHMARK(BM_DateStore)->ComputeStatistics("min", least);
BENCHMARK(BM_RealText)->ComputeStatistics("min", least);

// Whether the counter sees an allocation made inside a stand-in library
// (a new variable table entry in libvespin).
bool counter_sees_libraries() {
  const std::size_t before = allocations();
  vespin_set_variable("PROBE", "a key longer than any short-string buffer", "x");
  const bool seen = allocations() > before;
  vespin_reset();
  return seen;
}

// Heap allocations per by-period call with the stand-in's call log on: after
// one batch that grows the log to a batch's room, ten batches, the log
// emptied after each (its room kept).
double logged_allocations_per_call() {
  constexpr std::size_t kBatches = 10;
  set_up(Loan::kByPeriod, false, true);
  for (std::size_t i = 0; i < kBatch; ++i) ZENDRA();
  clear_outputs();
  const std::size_t before = allocations();
  for (std::size_t b = 0; b < kBatches; ++b) {
    for (std::size_t i = 0; i < kBatch; ++i) ZENDRA();
    clear_outputs();
  }
  const auto counted = static_cast<double>(allocations() - before);
  vespin_reset();
  return counted / static_cast<double>(kBatches * kBatch);
}

}  // namespace
}  // namespace zendra::bench

// Runs the benchmarks and prints the summary. Unless the command line says
// otherwise (its flags come after these and win), each benchmark runs five
// times in random order among the others and is reported by its aggregates,
// so that a slow spell of a shared machine touches every benchmark alike.
int main(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args{argv[0], repetitions, interleaving, aggregates};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  zendra::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  zendra::bench::RatioReporter::Probes probes;
  probes.counter_sees_libraries = zendra::bench::counter_sees_libraries();
  probes.logged_allocations_per_call = zendra::bench::logged_allocations_per_call();
  reporter.print_summary(stdout, probes);
  return reporter.any_error() ? 1 : 0;
}
