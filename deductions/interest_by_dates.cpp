// SPDX-License-Identifier: Apache-2.0
// Interest method by dates: the interest from the loan's last interest date
// to the last interest day of the period, left in VlrInt$.
//
// An empty last interest date takes the interest start date, and an interest
// period of 0 takes the period's days (capped by the payroll type); both are
// written into the loan record, due or not. Interest is due when the last
// interest date plus the interest period is not later than the period's last
// day, pushed out by 2 days when the period ends on 28 February and by 1 on 29
// February; a loan still without a last interest date is never due. Interest
// runs to the period's last day, or to the last day a capped period covers:
//
//   VlrInt$ = SldTtl$ * (I / 100 / DiaAno$ * DiaInt$)
//
// rounded to whole units, then floored at 0. Calendar "J" (case-sensitive,
// trailing spaces ignored) counts actual days over 365.25; any other counts
// 30-day months, days of month unadjusted, over 360. A loan in mode "V" with
// a value above 0 then loses (VALOR - VlrInt$) * PrcInt$, rounded, unless that
// comes out below 0: a reduction never raises the interest. Day sums are
// worked out in 64 bits, so no date and no interest period can wrap them.
// Trace lines D1 to D6 (D3 only when nothing is due) show each step's values.
#include <cstdint>

#include "deductions/run.h"
#include "host/services.h"
#include "runtime/decimal_round.h"
#include "runtime/numbers.h"
#include "zendra/rules.hpp"

namespace zendra::deductions {

void Run::interest_by_dates() noexcept {
  namespace L = trace_lines;
  // Order matters: the two fills come before the balance request and every
  // trace line, and each line shows the values as the steps before it left
  // them (D6 before the floor).
  // Each date field is read once. A day number read from a field stores back
  // into the same bytes and reads back as itself, so the last interest date
  // after the fill is the start date just read.
  const std::int32_t period_start = CPR.F_Ini.day();
  const std::int64_t period_end = CPR.F_Fin.day();
  DiaPrd = rules::period_days(period_start, static_cast<std::int32_t>(period_end), TNM.Dias_P.get());
  std::int64_t last_interest = MSP.F_Ult_Int.day();
  if (!rules::has_last_interest(last_interest)) {
    last_interest = MSP.F_Ini_Int.day();
    MSP.F_Ult_Int.store(last_interest);
  }
  if (MSP.Per_I.get() == 0) MSP.Per_I.set(DiaPrd);
  const std::int64_t next_interest = last_interest + MSP.Per_I.get();

  Saldo = host::loan_balance(host::ServiceText(CMP.CODIGO), host::ServiceText(MSP.PRESTAMO));
  SldTtl = rt::decimal_round(Saldo - CMP.Vlr_I_Exc.get());
  trace.write<L::D1>(host::text(MSP.EMPLEADO), host::real(SldTtl), host::real(Saldo), host::real(CMP.Vlr_I_Exc));

  DiasExc = rules::february_excess(period_end);
  trace.write<L::D2>(host::text(MSP.EMPLEADO), host::date(last_interest), host::whole(MSP.Per_I),
                     host::date(next_interest), host::date(period_end), host::whole(DiasExc),
                     host::date(period_end + DiasExc));

  if (!rules::interest_due(last_interest, MSP.Per_I.get(), period_end, DiasExc)) {
    trace.write<L::D3>(host::clipped(MSP.PRESTAMO), host::clipped(MSP.EMPLEADO), host::date(last_interest),
                       host::whole(MSP.Per_I), host::date(period_end), host::whole(DiasExc));
    return;
  }

  const std::int64_t final_day = rules::interest_end(period_start, period_end, DiaPrd);
  FchFnlInt = static_cast<double>(final_day);
  DiaInt = static_cast<double>(final_day - last_interest);
  trace.write<L::D4>(host::real(DiaInt), host::date(rt::to_whole(FchFnlInt)), host::date(last_interest),
                     host::date(period_end), host::date(period_start), host::whole(DiaPrd));

  DiaAno = rules::days_per_year(MSP.Calendar.text());
  if (!rules::actual_days(MSP.Calendar.text())) {
    DiaInt = static_cast<double>(rules::thirty_day_months(last_interest, final_day));
  }

  PrcInt = rules::interest_fraction(MSP.I.get(), DiaAno, DiaInt);
  trace.write<L::D5>(host::text(MSP.EMPLEADO), host::real(PrcInt), host::real(MSP.I), host::real(DiaAno),
                     host::real(DiaInt), host::text(MSP.Pag_Interes), host::real(CuotaK));

  VlrInt = rt::decimal_round(SldTtl * PrcInt);
  trace.write<L::D6>(host::text(MSP.EMPLEADO), host::real(VlrInt), host::real(SldTtl), host::real(PrcInt));
  VlrInt = rules::interest_floor(VlrInt);

  // Mode "V": the reduction is rounded before it is subtracted and the result
  // is not floored again. A reduction below 0 (negative interest days, or an
  // interest above the loan value) would raise the interest, so it is skipped.
  if (rules::reduces_interest(MSP.Pag_Interes.text(), MSP.VALOR.get())) {
    const double R = rules::interest_reduction(MSP.VALOR.get(), VlrInt, PrcInt);
    if (rules::reduction_taken(R)) VlrInt -= R;
  }
}

}  // namespace zendra::deductions
