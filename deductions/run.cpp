// SPDX-License-Identifier: Apache-2.0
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

#include "zendra/rules.hpp"

namespace zendra::deductions {

void Run::execute() noexcept {
  // Order matters: the interest entry goes before the insurance entry. Each
  // concept code is read once, for its gate and its posting: the module
  // never writes the loan-class record.
  const std::string_view cpt_int = CMP.Cpt_Int.text();
  if (rules::interest_gate(cpt_int, MSP.Pag_Interes.text())) {
    interest_setup();
    // An interest that came out infinite (from an infinite balance or rate)
    // is no amount: only a finite value above zero is posted.
    if (rules::interest_posted(VlrInt)) post(cpt_int, VlrInt);
  }

  VlrSeg = 0;
  const std::string_view cpt_seg = CMP.Cpt_Seg.text();
  if (rules::insurance_gate(cpt_seg, MSP.Tasa_Seg.get())) {
    insurance();
    if (VlrSeg > 0) post(cpt_seg, VlrSeg);
  }
}

void Run::post(std::string_view concept_code, double value) noexcept {
  TAB_N.Concepto.assign(concept_code);
  TAB_N.Valor.set(value);
  host::queue_append();
}

std::int32_t period_days(const host::CprRecord& CPR, const host::TnmRecord& TNM) noexcept {
  return rules::period_days(CPR.F_Ini.day(), CPR.F_Fin.day(), TNM.Dias_P.get());
}

}  // namespace zendra::deductions
