// SPDX-License-Identifier: Apache-2.0
// Interest method by period: the interest of one payroll period from the
// number of days in it, left in VlrInt$.
//
// The day count is the period's days, both ends counted, capped by the payroll
// type's days per period (truncated); on calendar "C" (clipped, upper-cased)
// it is the payroll type's days outright, truncated, up or down. The balance
// less the exempt amount is rounded to whole units, and
//
//   VlrInt$ = SldTtl$ * (I / 100 / DiaAno$ * DiaInt$)
//
// rounded to whole units and never below 0, with a year of 365.25 days on
// calendar "J" (case-sensitive, trailing spaces ignored) and of 360 on any
// other. A negative balance lowers the capital instalment CuotaK$ to it. A
// loan paying in mode "V" gets no reduction here: the instalment is never
// above zero in this method, so the interest stays as the floor left it.
// Eight trace lines, P1 to P8, show the values as each step leaves them.
#include "deductions/run.h"
#include "host/services.h"
#include "runtime/decimal_round.h"
#include "zendra/rules.hpp"

namespace zendra::deductions {

void Run::interest_by_period() noexcept {
  namespace L = trace_lines;
  // Order matters: every line shows its values as the steps before it left
  // them (P1 before the calendar "C" step, P5 before the floor).
  DiaPrd = period_days(CPR, TNM);
  trace.write<L::P1>(host::text(MSP.Calendar), host::whole(DiaPrd), host::real(TNM.Dias_P));

  DiaPrd = rules::days_by_period(DiaPrd, MSP.Calendar.text(), TNM.Dias_P.get());
  trace.write<L::P2>(host::whole(DiaPrd), host::real(TNM.Dias_P));

  DiaInt = DiaPrd;
  SldTtl = host::loan_balance(host::ServiceText(CMP.CODIGO), host::ServiceText(MSP.PRESTAMO));
  SldTtl = rt::decimal_round(SldTtl - CMP.Vlr_I_Exc.get());
  trace.write<L::P3>(host::text(MSP.EMPLEADO), host::real(SldTtl), host::real(CMP.Vlr_I_Exc));

  DiaAno = rules::days_per_year(MSP.Calendar.text());
  PrcInt = rules::interest_fraction(MSP.I.get(), DiaAno, DiaInt);
  trace.write<L::P4>(host::text(MSP.EMPLEADO), host::real(PrcInt), host::real(MSP.I), host::real(DiaAno),
                     host::real(DiaInt));

  VlrInt = rt::decimal_round(SldTtl * PrcInt);
  trace.write<L::P5>(host::text(MSP.EMPLEADO), host::real(VlrInt), host::real(SldTtl), host::real(PrcInt));

  VlrInt = rules::interest_floor(VlrInt);
  trace.write<L::P6>(host::text(MSP.EMPLEADO), host::real(CuotaK), host::real(SldTtl), host::real(VlrInt));

  if (CuotaK > SldTtl + VlrInt) CuotaK = SldTtl + VlrInt;
  trace.write<L::P7>(host::text(MSP.EMPLEADO), host::real(CuotaK), host::real(MSP.VALOR), host::real(PrcInt),
                     host::real(VlrInt), host::text(MSP.Pag_Interes));

  trace.write<L::P8>(host::text(MSP.EMPLEADO), host::real(VlrInt));
}

}  // namespace zendra::deductions
