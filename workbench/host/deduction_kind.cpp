// SPDX-License-Identifier: Apache-2.0
// The kinds of a call's postings, from their place in the queue and the
// insurance's gates.
#include "workbench/host/deduction_kind.h"

#include "zendra/rules.hpp"

namespace zendra::workbench {
namespace {

// True when one call of the module posts an insurance premium for LOAN: each
// of the insurance's gates lets it through and the premium comes out above
// 0, as the module decides them.
bool insurance_posts(const Loan& loan, const LoanClass& c, const Period& period, const PayrollType& type,
                     const std::vector<ConceptVariable>& variables) {
  if (!rules::insurance_gate(c.Cpt_Seg, loan.Tasa_Seg)) return false;
  if (!rules::insurance_threshold(loan.VALOR, c.Vlr_Min_Seg)) return false;
  if (!rules::premium_due(loan.balance)) return false;
  const std::string flag = variable_answer(variables, c.Cpt_Seg, rules::kKeySeguro);
  const double base = rules::insurance_base(flag, loan.balance, loan.VALOR);
  const std::int32_t days = rules::period_days(period.F_Ini, period.F_Fin, type.Dias_P);
  return rules::premium(loan.Tasa_Seg, base, days, type.Fac_Seg_N, type.Fac_Seg_D) > 0;
}

}  // namespace

std::string variable_answer(const std::vector<ConceptVariable>& variables, std::string_view concept_code,
                            std::string_view key) {
  for (const auto& v : variables) {
    if (v.concept_code == concept_code && v.key == key) return v.value;
  }
  return {};
}

std::vector<DeductionKind> posting_kinds(const Loan& loan, const LoanClass& loan_class, const Period& period,
                                         const PayrollType& type, const std::vector<ConceptVariable>& variables,
                                         std::size_t count) {
  const rules::InsuranceKnown insurance = insurance_posts(loan, loan_class, period, type, variables)
                                              ? rules::InsuranceKnown::kPosted
                                              : rules::InsuranceKnown::kNotPosted;
  std::vector<DeductionKind> kinds(count);
  for (std::size_t i = 0; i < count; ++i) {
    kinds[i] = rules::posting_kind(i, count, insurance, loan_class.Cpt_Int, loan_class.Cpt_Seg, loan.Pag_Interes, {});
  }
  return kinds;
}

}  // namespace zendra::workbench
