// SPDX-License-Identifier: Apache-2.0
// Loan insurance: the premium of the period, left in VlrSeg$.
//
// Only a loan whose value lies strictly above the class's insurance minimum
// pays; otherwise the computation ends before any service is called. The day
// count is the period's, capped by the payroll type's days. The balance is
// asked of O_SLDMSP and the flag "Seguro" of VARCPTGEN (in that order, both
// whatever the balance). The base is the loan value, or the balance when the
// flag, cut to four characters, clipped and upper-cased, reads "S". With a
// balance above zero:
//
//   VlrSeg$ = Tasa_Seg / 100 * BaseSeg$ * DiaPrd# * Fac_Seg_N / (Fac_Seg_D * 1000)
//
// evaluated left to right on reals and not rounded. A premium that comes out
// NaN or infinite (a divisor of 0, non-finite inputs) is 0.
#include "deductions/run.h"
#include "host/services.h"
#include "zendra/rules.hpp"

namespace zendra::deductions {

void Run::insurance() noexcept {
  if (!rules::insurance_threshold(MSP.VALOR.get(), CMP.Vlr_Min_Seg.get())) return;
  DiaPrd = period_days(CPR, TNM);
  SldTtl = host::loan_balance(host::ServiceText(CMP.CODIGO), host::ServiceText(MSP.PRESTAMO));
  LOC.SegSaldo.assign(host::concept_variable(host::kKeySeguro, host::ServiceText(CMP.Cpt_Seg)));
  BaseSeg = rules::insurance_base(LOC.SegSaldo.text(), SldTtl, MSP.VALOR.get());
  if (rules::premium_due(SldTtl)) {
    VlrSeg = rules::premium(MSP.Tasa_Seg.get(), BaseSeg, DiaPrd, TNM.Fac_Seg_N.get(), TNM.Fac_Seg_D.get());
  }
}

}  // namespace zendra::deductions
