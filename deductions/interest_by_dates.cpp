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
#include "runtime/calendar.h"
#include "runtime/decimal_round.h"
#include "runtime/numbers.h"

namespace zendra::deductions {
namespace {

// The days by which a period ending on day number LAST_DAY is pushed out:
// 30 - day of month for 28 and 29 February, 0 for any other day.
constexpr std::int32_t february_excess(std::int64_t last_day) noexcept {
  const rt::CivilDate d = rt::civil_date(last_day);
  return d.month == 2 && d.day >= 28 ? 30 - static_cast<std::int32_t>(d.day) : 0;
}

// The days from day number FROM to day number TO counted as 30-day months:
// years times 360, months times 30, and the plain difference of the days of
// month (a 31st counts 31, the end of February 28 or 29).
constexpr std::int64_t thirty_day_months(std::int64_t from, std::int64_t to) noexcept {
  const rt::CivilDate a = rt::civil_date(from);
  const rt::CivilDate b = rt::civil_date(to);
  return (b.year - a.year) * 360 + (std::int64_t{b.month} - std::int64_t{a.month}) * 30 +
         (std::int64_t{b.day} - std::int64_t{a.day});
}

}  // namespace

void Run::interest_by_dates() noexcept {
  // Order matters: the two fills come before the balance request and every
  // trace line, and each line shows the values as the steps before it left
  // them (D6 before the floor).
  DiaPrd = period_days(CPR, TNM);
  if (MSP.F_Ult_Int.day() < 1) MSP.F_Ult_Int.store(MSP.F_Ini_Int.day());
  if (MSP.Per_I.get() == 0) MSP.Per_I.set(DiaPrd);

  const std::int64_t last_interest = MSP.F_Ult_Int.day();
  const std::int64_t next_interest = last_interest + MSP.Per_I.get();
  const std::int64_t period_end = CPR.F_Fin.day();

  Saldo = host::loan_balance(CMP.CODIGO.text(), MSP.PRESTAMO.text());
  SldTtl = rt::decimal_round(Saldo - CMP.Vlr_I_Exc.get());
  trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO.text()), " SldTtl$ ", host::real(SldTtl), " Saldo$ ",
             host::real(Saldo), " CMP:Vlr_I_Exc ", host::real(CMP.Vlr_I_Exc.get()));

  DiasExc = february_excess(period_end);
  const std::int64_t due_limit = period_end + DiasExc;
  trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO.text()), " MSP:F_Ult_Int ", host::date(last_interest),
             " MSP:Per_I ", host::whole(MSP.Per_I.get()), " MSP:F_Ult_Int + MSP:Per_I", host::date(next_interest),
             " CPR:F_Fin ", host::date(period_end), " DiasExc# ", host::whole(DiasExc), " CPR:F_Fin + DiasExc# ",
             host::date(due_limit));

  // A loan with no date to count from owes nothing: counting from day 0
  // would charge centuries of interest.
  if (last_interest < 1 || next_interest > due_limit) {
    trace.line("Prestamo ", host::clipped(MSP.PRESTAMO.text()), " empleado ", host::clipped(MSP.EMPLEADO.text()),
               " Intereses No Generados ", " MSP:F_Ult_Int ", host::date(last_interest), " + MSP:Per_I ",
               host::whole(MSP.Per_I.get()), " Mayor que CPR:F_Fin ", host::date(period_end), " +  DiasExc# ",
               host::whole(DiasExc));
    return;
  }

  // A capped period ends interest on the last day it covers.
  std::int64_t final_day = period_end;
  if (const std::int64_t covered = std::int64_t{CPR.F_Ini.day()} + DiaPrd - 1; covered < final_day) {
    final_day = covered;
  }
  FchFnlInt = static_cast<double>(final_day);
  DiaInt = static_cast<double>(final_day - last_interest);
  trace.line(" DiaInt$ ", host::real(DiaInt), " FchFnlInt$ ", host::date(rt::to_whole(FchFnlInt)), " MSP:F_Ult_Int",
             host::date(last_interest), " CPR:F_Fin ", host::date(period_end), " CPR:F_Ini ",
             host::date(CPR.F_Ini.day()), " DiaPrd# ", host::whole(DiaPrd));

  if (host::equals(MSP.Calendar.text(), "J")) {
    DiaAno = 365.25;
  } else {
    DiaAno = 360;
    DiaInt = static_cast<double>(thirty_day_months(last_interest, final_day));
  }

  PrcInt = MSP.I.get() / 100 / DiaAno * DiaInt;  // left to right, not rounded
  trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO.text()), " PrcInt$ ", host::real(PrcInt), " MSP:I ",
             host::real(MSP.I.get()), " DiaAno$ ", host::real(DiaAno), " DiaInt$ ", host::real(DiaInt),
             " MSP:Pag_Interes ", host::text(MSP.Pag_Interes.text()), " CuotaK$ ", host::real(CuotaK));

  VlrInt = rt::decimal_round(SldTtl * PrcInt);
  trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO.text()), " VlrInt$ ", host::real(VlrInt), " SldTtl$ ",
             host::real(SldTtl), " PrcInt$ ", host::real(PrcInt));
  if (!(VlrInt > 0)) VlrInt = 0;  // NaN included

  // Mode "V": the reduction is rounded before it is subtracted and the result
  // is not floored again. A reduction below 0 (negative interest days, or an
  // interest above the loan value) would raise the interest, so it is skipped.
  if (host::equals(MSP.Pag_Interes.text(), "V") && MSP.VALOR.get() > 0) {
    const double R = rt::decimal_round((MSP.VALOR.get() - VlrInt) * PrcInt);
    if (!(R < 0)) VlrInt -= R;
  }
}

}  // namespace zendra::deductions
