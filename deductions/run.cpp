// The deduction run.
//
// Interest first: when the loan class names an interest concept and the
// loan's payment mode is "A" or "V" (tested in that order), the interest
// set-up runs one of the two interest methods, and VlrInt$ is posted when
// above zero and finite. Then VlrSeg$ is reset and, when the class names an insurance
// concept and the insurance rate is above zero, the insurance computation runs
// and VlrSeg$ is posted when above zero. A posting writes the concept code (at
// most four characters and a NUL) and the value into the queue's entry buffer,
// leaves its other bytes as the host left them, and appends it.
#include "deductions/run.h"

#include <cmath>

#include "runtime/numbers.h"

namespace zendra::deductions {

void Run::execute() noexcept {
  // Order matters: the concept code is tested before the payment mode, and
  // "A" before "V"; the interest entry goes before the insurance entry.
  if (!host::is_blank(CMP.Cpt_Int.text()) &&
      (host::equals(MSP.Pag_Interes.text(), "A") || host::equals(MSP.Pag_Interes.text(), "V"))) {
    interest_setup();
    // An interest that came out infinite (from an infinite balance or rate)
    // is no amount: only a finite value above zero is posted.
    if (VlrInt > 0 && std::isfinite(VlrInt)) post(CMP.Cpt_Int.text(), VlrInt);
  }

  VlrSeg = 0;
  if (!host::is_blank(CMP.Cpt_Seg.text()) && MSP.Tasa_Seg.get() > 0) {
    insurance();
    if (VlrSeg > 0) post(CMP.Cpt_Seg.text(), VlrSeg);
  }
}

void Run::post(std::string_view concept_code, double value) noexcept {
  TAB_N.Concepto.assign(concept_code);
  TAB_N.Valor.set(value);
  host::queue_append();
}

std::int32_t period_days(const host::CprRecord& CPR, const host::TnmRecord& TNM) noexcept {
  // Day numbers of date fields lie below 24 million, so this cannot wrap.
  std::int32_t days = CPR.F_Fin.day() - CPR.F_Ini.day() + 1;
  const double cap = TNM.Dias_P.get();
  if (cap < days) days = rt::to_whole(cap);
  return days;
}

}  // namespace zendra::deductions
