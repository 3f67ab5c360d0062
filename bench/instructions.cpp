// SPDX-License-Identifier: Apache-2.0
// The driver that bench/instructions.sh runs under callgrind: the module and
// the hand-written C paths of bench/hand_written.c on the benchmark loans.
//
//   instructions_driver check        compares, for each loan, what the
//                                    hand-written path and ZENDRA post, trace,
//                                    ask of the services and leave in the
//                                    buffers; prints each and exits 1 on any
//                                    difference
//   instructions_driver run CASE N   sets up CASE's loan (call log off), warms
//                                    up with one batch of N calls (so that the
//                                    queue and the trace file have their room
//                                    and every symbol is bound), empties them,
//                                    then makes N calls inside
//                                    zendra_measured_calls, the one function
//                                    callgrind collects; exits 1 when the
//                                    calls posted the wrong number of entries
//   instructions_driver cases        lists the cases
//
// A case is a loan and who computes it: by-dates, by-period or traced, each
// as module-... (ZENDRA) or hand-... (the C version).
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/hand_written.h"
#include "bench/loans.h"
#include "zendra/host.h"

using zendra::bench::Loan;

namespace {

using Call = void (*)();

struct Case {
  const char* name;
  Loan loan;
  bool trace_on;
  Call call;
};

constexpr Case kCases[] = {
    {"module-by-dates", Loan::kByDates, false, ZENDRA},   {"hand-by-dates", Loan::kByDates, false, hand_by_dates},
    {"module-by-period", Loan::kByPeriod, false, ZENDRA}, {"hand-by-period", Loan::kByPeriod, false, hand_by_period},
    {"module-traced", Loan::kByPeriod, true, ZENDRA},     {"hand-traced", Loan::kByPeriod, true, hand_by_period_traced},
};

// Everything one call leaves behind that a host can see.
struct Outcome {
  std::vector<std::string> entries;  // queue entries, 21 bytes each
  std::vector<std::string> trace;    // trace records, 1500 bytes each
  std::vector<std::string> calls;    // the services' call log
  std::string buffers;               // the loan record, the trace record and the entry buffer
};

std::string bytes_of(const char* symbol) {
  return {reinterpret_cast<const char*>(kordat_buffer(symbol)), kordat_buffer_size(symbol)};
}

// One call of CALL on LOAN with the call log on; returns what it left.
Outcome outcome_of(Loan loan, bool trace_on, Call call) {
  zendra::bench::set_up(loan, trace_on, true);
  call();
  Outcome o;
  for (std::size_t i = 0; i < kordat_queue_count(); ++i) {
    o.entries.emplace_back(reinterpret_cast<const char*>(kordat_queue_entry(i)), 21);
  }
  for (std::size_t i = 0; i < kordat_trace_count(); ++i) {
    o.trace.emplace_back(reinterpret_cast<const char*>(kordat_trace_record(i)), 1500);
  }
  for (std::size_t i = 0; i < vespin_call_count(); ++i) o.calls.emplace_back(vespin_call(i));
  o.buffers = bytes_of(KORDAT_MSP_RECORD) + bytes_of(KORDAT_RRU_RECORD) + bytes_of(KORDAT_QUEUE_ENTRY);
  zendra::bench::clear_outputs();
  return o;
}

// Compares the hand-written path of each loan with ZENDRA; returns 0 when
// every one agrees.
int check() {
  int status = 0;
  for (const Case& hand : kCases) {
    if (std::string_view(hand.name).substr(0, 5) != "hand-") continue;
    const Outcome expected = outcome_of(hand.loan, hand.trace_on, ZENDRA);
    const Outcome got = outcome_of(hand.loan, hand.trace_on, hand.call);
    const char* fault = nullptr;
    if (got.entries != expected.entries) {
      fault = "queue entries differ";
    } else if (got.trace != expected.trace) {
      fault = "trace records differ";
    } else if (got.calls != expected.calls) {
      fault = "service calls differ";
    } else if (got.buffers != expected.buffers) {
      fault = "buffers differ";
    } else if (expected.entries.empty()) {
      fault = "the loan posts nothing";
    }
    std::printf("%-16s %zu entries, %zu trace records, %zu service calls: %s\n", hand.name, expected.entries.size(),
                expected.trace.size(), expected.calls.size(), fault ? fault : "equal to ZENDRA");
    if (fault) status = 1;
  }
  return status;
}

}  // namespace

// The calls callgrind counts (--toggle-collect=zendra_measured_calls): N calls
// of CALL. Kept out of line so that it is a function of its own.
extern "C" __attribute__((noinline)) void zendra_measured_calls(Call call, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) call();
}

namespace {

// Makes the warm-up and the measured calls of the case named NAME; returns
// the exit status.
int run(std::string_view name, std::size_t n) {
  for (const Case& c : kCases) {
    if (name != c.name) continue;
    const std::size_t entries = zendra::bench::set_up(c.loan, c.trace_on).size();
    for (std::size_t i = 0; i < n; ++i) c.call();  // warm-up: binds the symbols, grows the queue and the trace file
    zendra::bench::clear_outputs();
    zendra_measured_calls(c.call, n);
    if (kordat_queue_count() != n * entries) {
      std::fprintf(stderr, "%s: %zu calls posted %zu entries, not %zu\n", c.name, n, kordat_queue_count(), n * entries);
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "unknown case: %.*s\n", static_cast<int>(name.size()), name.data());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "check" && argc == 2) return check();
  if (mode == "cases" && argc == 2) {
    for (const Case& c : kCases) std::printf("%s\n", c.name);
    return 0;
  }
  if (mode == "run" && argc == 4) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(argv[3], &end, 10);
    if (end != argv[3] && *end == '\0' && n > 0) return run(argv[2], n);
  }
  std::fprintf(stderr, "usage: %s check | cases | run CASE N\n", argv[0]);
  return 2;
}
