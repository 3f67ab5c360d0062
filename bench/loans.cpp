// SPDX-License-Identifier: Apache-2.0
// The fixed loans of the module's benchmarks.
#include "bench/loans.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/calendar.h"
#include "zendra/host.h"

namespace zendra::bench {
namespace {

// Puts one of three fixed loans into the module's shared buffers and the services, and works out
// by hand what a call on it must post. set_up() zeroes and resets everything before it writes, so
// no loan inherits a field from the one before. Text goes in through the helper here, which zeroes
// the field and copies at most Room - 1 bytes, so longer text is cut and the last byte stays 0.
template <std::size_t Room>
void set_text(host::TextField<Room>& field, std::string_view text) {
  std::memset(field.bytes, 0, Room);
  std::memcpy(field.bytes, text.data(), text.size() < Room ? text.size() : Room - 1);
}

// Gives dates in the calendar's day numbers, the form the F_ fields store.
std::int64_t day(int year, unsigned month, unsigned d) { return rt::day_number(year, month, d); }

// Insurance: rate 3 on the loan value 500 for DAYS days, factors 2 and 1,
// evaluated as the module evaluates it.
double premium(int days) { return 3.0 / 100 * 500 * days * 2 / (1 * 1000.0); }

}  // namespace

// These four are views onto the raw buffers, not copies: a write through one changes the bytes
// that set_up() zeroes.
host::MspRecord& msp() { return *reinterpret_cast<host::MspRecord*>(kordat_buffer(KORDAT_MSP_RECORD)); }
host::CmpRecord& cmp() { return *reinterpret_cast<host::CmpRecord*>(kordat_buffer(KORDAT_CMP_RECORD)); }
host::CprRecord& cpr() { return *reinterpret_cast<host::CprRecord*>(kordat_buffer(KORDAT_CPR_RECORD)); }
host::TnmRecord& tnm() { return *reinterpret_cast<host::TnmRecord*>(kordat_buffer(KORDAT_TNM_RECORD)); }

void clear_outputs() {
  kordat_queue_clear();
  kordat_trace_clear();
  vespin_clear_calls();
}

std::vector<Posting> set_up(Loan loan, bool trace_on, bool logged) {
  // Must come before any field is set. Insurance only relies on it: its Cpt_Int is never written
  // and so stays empty.
  for (const char* symbol : {KORDAT_MSP_RECORD, KORDAT_CMP_RECORD, KORDAT_CPR_RECORD, KORDAT_TNM_RECORD,
                             KORDAT_RRU_RECORD, KORDAT_QUEUE_ENTRY}) {
    std::memset(kordat_buffer(symbol), 0, kordat_buffer_size(symbol));
  }
  clear_outputs();
  vespin_reset();
  vespin_log_calls(logged ? 1 : 0);

  set_text(msp().EMPLEADO, "E1");
  set_text(msp().PRESTAMO, "L1");
  set_text(msp().Pag_Interes, "A");
  set_text(msp().Calendar, "C");
  msp().VALOR.set(500);
  msp().I.set(24);
  msp().Tasa_Seg.set(3);
  set_text(cmp().CODIGO, "K1");
  set_text(cmp().Cpt_Seg, "SEG");
  tnm().Fac_Seg_N.set(2);
  tnm().Fac_Seg_D.set(1);
  vespin_set_balance("K1", "L1", 10000);
  vespin_set_variable("INT", "MSP:DebugInt", trace_on ? "1" : "0");

  switch (loan) {
    case Loan::kByPeriod:
    case Loan::kInsuranceOnly:
      if (loan == Loan::kByPeriod) set_text(cmp().Cpt_Int, "INT");
      vespin_set_variable("INT", "MSP:TpCalcInt", "N");
      cpr().F_Ini.store(day(2026, 6, 1));
      cpr().F_Fin.store(day(2026, 6, 15));
      tnm().Dias_P.set(15);
      // 3 / 100 * 500 * 15 * 2 / 1000 = 0.45.
      if (loan == Loan::kInsuranceOnly) return {{"SEG", premium(15)}};
      return {{"INT", 100}, {"SEG", premium(15)}};  // 10000 * 24 / 100 / 360 * 15
    case Loan::kByDates:
      set_text(cmp().Cpt_Int, "INT");
      vespin_set_variable("INT", "MSP:TpCalcInt", "D");
      cpr().F_Ini.store(day(2026, 2, 1));
      cpr().F_Fin.store(day(2026, 2, 28));
      tnm().Dias_P.set(30);
      msp().F_Ult_Int.store(day(2026, 1, 31));
      msp().Per_I.set(30);
      // Interest runs over 27 days, the difference of the two dates, insurance over 28, both ends
      // counted; Dias_P, 30, enters neither figure.
      return {{"INT", 180}, {"SEG", premium(28)}};  // 10000 * 24 / 100 / 360 * 27
  }
  return {};
}

// Fixed counts, not derived from set_up(): a change to a loan's type or concepts there may need a
// new count here.
std::size_t trace_lines(Loan loan) {
  switch (loan) {
    case Loan::kByPeriod: return 9;  // S1 and P1 to P8
    case Loan::kByDates: return 6;   // S1 and D1, D2, D4 to D6
    case Loan::kInsuranceOnly: return 0;
  }
  return 0;
}

}  // namespace zendra::bench
