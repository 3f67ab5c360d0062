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
#include "runtime/numbers.h"

namespace zendra::deductions {

void Run::interest_by_period() noexcept {
  // Order matters: every line shows its values as the steps before it left
  // them (P1 before the calendar "C" step, P5 before the floor).
  DiaPrd = period_days(CPR, TNM);
  trace.line(" MSP:Calendar ", host::text(MSP.Calendar.text()), " DiaPrd# ", host::whole(DiaPrd), " TNM:Dias_P ",
             host::real(TNM.Dias_P.get()));

  if (host::equals_upper(MSP.Calendar.text(), "C")) DiaPrd = rt::to_whole(TNM.Dias_P.get());
  trace.line(" DiaPrd# ", host::whole(DiaPrd), " TNM:Dias_P ", host::real(TNM.Dias_P.get()));

  DiaInt = DiaPrd;
  SldTtl = host::loan_balance(CMP.CODIGO.text(), MSP.PRESTAMO.text());
  SldTtl = rt::decimal_round(SldTtl - CMP.Vlr_I_Exc.get());
  trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO.text()), " SldTtl$ ", host::real(SldTtl), " CMP:Vlr_I_Exc ",
             host::real(CMP.Vlr_I_Exc.get()));

  DiaAno = host::equals(MSP.Calendar.text(), "J") ? 365.25 : 360;
  PrcInt = MSP.I.get() / 100 / DiaAno * DiaInt;  // left to right, not rounded
  trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO.text()), " PrcInt$ ", host::real(PrcInt), " MSP:I ",
             host::real(MSP.I.get()), " DiaAno$ ", host::real(DiaAno), " DiaInt$ ", host::real(DiaInt));

  VlrInt = rt::decimal_round(SldTtl * PrcInt);
  trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO.text()), " VlrInt$ ", host::real(VlrInt), " SldTtl$ ",
             host::real(SldTtl), " PrcInt$ ", host::real(PrcInt));

  if (!(VlrInt > 0)) VlrInt = 0;  // NaN included
  trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO.text()), " CuotaK$ ", host::real(CuotaK), " SldTtl$ ",
             host::real(SldTtl), " VlrInt$ ", host::real(VlrInt));

  if (CuotaK > SldTtl + VlrInt) CuotaK = SldTtl + VlrInt;
  trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO.text()), " CuotaK$ ", host::real(CuotaK), " MSP:VALOR ",
             host::real(MSP.VALOR.get()), " PrcInt$ ", host::real(PrcInt), " VlrInt$ ", host::real(VlrInt),
             " MSP:Pag_Interes ", host::text(MSP.Pag_Interes.text()));

  trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO.text()), " VlrInt$ ", host::real(VlrInt));
}

}  // namespace zendra::deductions
