// SPDX-License-Identifier: Apache-2.0
// The fixed loans the module's benchmarks run, shared by zendra_bench and the
// instruction counter.
//
// Employee E1, loan L1 of class K1, balance 10000, no exemption, value 500,
// rate 24, mode "A", calendar "C"; insurance concept SEG at rate 3 with
// factors 2 and 1.
//   by period:      interest concept INT of type "N", 1 to 15 June 2026, Dias_P 15
//   by dates:       interest concept INT of type "D", 1 to 28 February 2026,
//                   Dias_P 30, last interest 31 January 2026, Per_I 30
//   insurance only: no interest concept, the by-period dates
#ifndef ZENDRA_BENCH_LOANS_H
#define ZENDRA_BENCH_LOANS_H

#include <cstddef>
#include <vector>

#include "host/records.h"

namespace zendra::bench {

enum class Loan { kByPeriod, kByDates, kInsuranceOnly };

// One queue entry a call must post.
struct Posting {
  const char* concept_code;
  double value;
};

// The calling thread's buffers.
host::MspRecord& msp();
host::CmpRecord& cmp();
host::CprRecord& cpr();
host::TnmRecord& tnm();

// Forgets the queue, the calling thread's trace file and the call log; each
// keeps its room.
void clear_outputs();

// Fills the calling thread's buffers and the services with LOAN, its trace
// switch TRACE_ON, with the call log LOGGED or off (as a host that runs loans
// in bulk and reads no log). Returns what one call must post, in order.
std::vector<Posting> set_up(Loan loan, bool trace_on, bool logged = false);

// The number of trace lines one call of LOAN writes with its switch on.
std::size_t trace_lines(Loan loan);

}  // namespace zendra::bench

#endif
