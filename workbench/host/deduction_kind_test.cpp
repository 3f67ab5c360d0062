// SPDX-License-Identifier: Apache-2.0
// The kinds of a call's postings: the insurance is the last one exactly when
// each of its gates lets a premium above 0 through.
#include "workbench/host/deduction_kind.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace zendra::workbench {
namespace {

using Kinds = std::vector<DeductionKind>;
constexpr DeductionKind kInt = DeductionKind::kInterest;
constexpr DeductionKind kSeg = DeductionKind::kInsurance;

// A loan whose insurance posts (0.5 / 100 x 10000 x 28 x 1 / 1000 = 1.4), under
// a class whose two codes are the same, and what one change makes of it.
struct Case {
  const char* what;
  std::function<void(Loan&, LoanClass&, PayrollType&)> change;
  std::size_t count;
  Kinds kinds;
};

TEST(PostingKinds, TheInsuranceIsLastWhenEachOfItsGatesLetsItThrough) {
  const Case cases[] = {
      {"nothing posted", [](Loan&, LoanClass&, PayrollType&) {}, 0, {}},
      {"both posted", [](Loan&, LoanClass&, PayrollType&) {}, 2, {kInt, kSeg}},
      {"the premium alone", [](Loan&, LoanClass&, PayrollType&) {}, 1, {kSeg}},
      {"no insurance concept", [](Loan&, LoanClass& c, PayrollType&) { c.Cpt_Seg.clear(); }, 1, {kInt}},
      {"no insurance rate", [](Loan& l, LoanClass&, PayrollType&) { l.Tasa_Seg = 0; }, 1, {kInt}},
      {"value not above the minimum", [](Loan&, LoanClass& c, PayrollType&) { c.Vlr_Min_Seg = 10000; }, 1, {kInt}},
      {"no balance", [](Loan& l, LoanClass&, PayrollType&) { l.balance = 0; }, 1, {kInt}},
      {"a divisor of 0", [](Loan&, LoanClass&, PayrollType& t) { t.Fac_Seg_D = 0; }, 1, {kInt}},
      {"a premium below 0", [](Loan&, LoanClass&, PayrollType& t) { t.Fac_Seg_N = -1; }, 1, {kInt}},
      {"on a balance of NaN",
       [](Loan& l, LoanClass&, PayrollType&) { l.balance = std::numeric_limits<double>::quiet_NaN(); },
       1,
       {kInt}},
  };
  for (const Case& c : cases) {
    Loan loan;
    loan.PRESTAMO = "L";
    loan.VALOR = 10000;
    loan.Tasa_Seg = 0.5;
    loan.balance = 10000;
    LoanClass loan_class;
    loan_class.CODIGO = "K";
    loan_class.Cpt_Int = "INTQ";
    loan_class.Cpt_Seg = "INTQ";
    Period period;
    period.F_Ini = 739648;  // 1 February 2026
    period.F_Fin = 739675;  // 28 February 2026
    PayrollType type;
    type.Dias_P = 30;
    type.Fac_Seg_N = 1;
    type.Fac_Seg_D = 1;
    c.change(loan, loan_class, type);
    EXPECT_EQ(posting_kinds(loan, loan_class, period, type, {}, c.count), c.kinds) << c.what;
  }
}

// The "Seguro" flag of the class's insurance concept picks the balance as the
// base: a balance too small for a premium leaves none there, and one on the
// value.
TEST(PostingKinds, TheBaseFollowsTheClassFlag) {
  Loan loan;
  loan.VALOR = 10000;
  loan.Tasa_Seg = 0.5;
  loan.balance = -5;
  LoanClass c;
  c.Cpt_Int = "INTS";
  c.Cpt_Seg = "INTSEG";
  Period period;
  period.F_Ini = 739648;
  period.F_Fin = 739675;
  PayrollType type;
  type.Dias_P = 30;
  type.Fac_Seg_N = 1;
  type.Fac_Seg_D = 1;
  // A balance below 0 gives no premium on either base.
  EXPECT_EQ(posting_kinds(loan, c, period, type, {}, 1), (Kinds{kInt}));
  loan.balance = 1e-320;  // so small that a premium on it comes out 0
  EXPECT_EQ(posting_kinds(loan, c, period, type, {}, 1), (Kinds{kSeg}));
  const std::vector<ConceptVariable> on_balance = {{"INTSEG", "Seguro", "s"}};
  EXPECT_EQ(posting_kinds(loan, c, period, type, on_balance, 1), (Kinds{kInt}));
  EXPECT_EQ(variable_answer(on_balance, "INTSEG", "Seguro"), "s");
  EXPECT_EQ(variable_answer(on_balance, "INTS", "Seguro"), "");
}

}  // namespace
}  // namespace zendra::workbench
