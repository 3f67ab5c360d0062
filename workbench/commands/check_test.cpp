// SPDX-License-Identifier: Apache-2.0
// zendra check on books with each planted problem, and on a clean one.
#include "workbench/commands/check.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "workbench/tests/support.h"

namespace zendra::workbench {
namespace {

// Expected lines are long texts, written as literals split over lines.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)

using testing::BookTest;

std::pair<std::int64_t, std::string> checked(const std::string& book_path) {
  Book book(book_path, Access::kRead);
  std::int64_t n = 0;
  std::string text = testing::printed([&](std::FILE* out) { n = check_book(book, out); });
  return {n, text};
}

TEST_F(BookTest, CheckFindsEveryPlantedProblem) {
  const std::string p = book_with(R"({
    "periods": [{"id": "back", "F_Ini": "2026-02-28", "F_Fin": "2026-02-01"}, {"id": "open", "F_Ini": "2026-02-01"},
                {"id": "ok", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
    "payroll_types": [{"id": "Z", "Dias_P": 0, "Fac_Seg_N": 1, "Fac_Seg_D": 0}, {"id": "M", "Dias_P": 30, "Fac_Seg_D": 1}],
    "loan_classes": [{"CODIGO": "K", "Cpt_Int": "INT3", "Cpt_Seg": "SEG"}, {"CODIGO": "KN", "Cpt_Int": "INT5"},
                     {"CODIGO": "EMPTY"}, {"CODIGO": "UNUSED"}],
    "concept_variables": [
      {"concept": "INT", "key": "MSP:TpCalcInt", "value": "n"},
      {"concept": "INT2", "key": "MSP:TpCalcInt", "value": " N"},
      {"concept": "INT3", "key": "MSP:TpCalcInt", "value": "NO"},
      {"concept": "INT4", "key": "MSP:TpCalcInt", "value": "N   x"},
      {"concept": "INT5", "key": "MSP:TpCalcInt", "value": "N"},
      {"concept": "INT6", "key": "MSP:TpCalcInt", "value": "F"},
      {"concept": "INT", "key": "MSP:DebugInt", "value": "yes"},
      {"concept": "INT2", "key": "MSP:DebugInt", "value": "256"},
      {"concept": "INT3", "key": "MSP:DebugInt", "value": "1.9"},
      {"concept": "INT4", "key": "MSP:DebugInt", "value": "1"},
      {"concept": "SEG", "key": "Seguro", "value": "s"},
      {"concept": "SEG2", "key": "Seguro", "value": "SI"},
      {"concept": "SEG3", "key": "Seguro", "value": "S"}],
    "loans": [
      {"PRESTAMO": "L1", "CODIGO": "K", "Calendar": "J", "F_Ult_Int": "2026-01-31"},
      {"PRESTAMO": "NODATES", "CODIGO": "K", "Calendar": "J"},
      {"PRESTAMO": "BYPERIOD", "CODIGO": "KN"},
      {"PRESTAMO": "CAL", "CODIGO": "K", "Calendar": "c", "F_Ini_Int": "2026-01-01"},
      {"PRESTAMO": "CAL2", "CODIGO": "K", "Calendar": " J", "F_Ini_Int": "2026-01-01"},
      {"PRESTAMO": "CAL3", "CODIGO": "K", "Calendar": "C  ", "F_Ini_Int": "2026-01-01"},
      {"PRESTAMO": "NEG", "CODIGO": "K", "Per_I": -30, "F_Ini_Int": "2026-01-01"},
      {"PRESTAMO": "LOW", "CODIGO": "K", "Pag_Interes": "a", "F_Ini_Int": "2026-01-01"},
      {"PRESTAMO": "E1", "CODIGO": "EMPTY", "F_Ini_Int": "2026-01-01"},
      {"PRESTAMO": "E2", "CODIGO": "EMPTY", "F_Ini_Int": "2026-01-01"}]})");
  const auto [n, text] = checked(p);
  const std::vector<std::string> expected = {
      "period back: ends (2026-02-01) before it starts (2026-02-28)",
      "period open: no end date (F_Fin)",
      "payroll type Z: Fac_Seg_D is 0, so no insurance premium is charged",
      "payroll type Z: Dias_P is 0, so every period counts 0 days or fewer",
      "class EMPTY: names no interest and no insurance concept, so its 2 loans get no deduction",
      R"(concept INT: calculation type "n" reads as "N": the interest runs by period)",
      R"(concept INT2: calculation type " N" does not read as "N": the interest runs by dates)",
      R"(concept INT3: calculation type "NO" does not read as "N": the interest runs by dates)",
      R"(concept INT4: calculation type "N   x" reads as "N": the interest runs by period)",
      R"(concept INT: trace switch "yes" reads as the number 0: the trace is off)",
      R"(concept INT2: trace switch "256" reads as the number 256, whose low 8 bits are 0: the trace is off)",
      R"(concept INT3: trace switch "1.9" reads as the number 1: the trace is on)",
      R"(concept SEG: insurance base flag "s" reads as "S": the premium runs on the balance)",
      R"(concept SEG2: insurance base flag "SI" does not read as "S": the premium runs on the loan value)",
      "loan NODATES: neither a last interest date (F_Ult_Int) nor an interest start date (F_Ini_Int): interest by "
      "dates is never due",
      R"(loan CAL: calendar code "c" is none of "J", "C" and empty: it reads as a 360-day year, and as "C" for )"
      "the days of a period by period",
      R"(loan CAL2: calendar code " J" is none of "J", "C" and empty: it reads as a 360-day year)",
      "loan NEG: interest period (Per_I) -30 is negative",
      R"(loan LOW: payment mode "a" opens no interest: only "A" and "V" do)",
  };
  EXPECT_EQ(testing::lines_of(text), expected);
  EXPECT_EQ(n, static_cast<std::int64_t>(expected.size()));
}

TEST_F(BookTest, CheckOnACleanBookFindsNothing) {
  const auto [n, text] = checked(book_with(R"({
    "periods": [{"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
    "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
    "loan_classes": [{"CODIGO": "KP", "Cpt_Int": "INTP", "Cpt_Seg": "SEG"}, {"CODIGO": "KD", "Cpt_Int": "INTD"}],
    "concept_variables": [{"concept": "INTP", "key": "MSP:TpCalcInt", "value": "N"},
                          {"concept": "INTP", "key": "MSP:DebugInt", "value": "0"},
                          {"concept": "SEG", "key": "Seguro", "value": "S"}],
    "loans": [{"PRESTAMO": "LP", "CODIGO": "KP", "Pag_Interes": "A", "Calendar": "C"},
              {"PRESTAMO": "LD", "CODIGO": "KD", "Pag_Interes": "V", "F_Ini_Int": "2026-01-01", "Calendar": "J  "}]})"));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(text, "");
}

// NOLINTEND(bugprone-suspicious-missing-comma)

}  // namespace
}  // namespace zendra::workbench
