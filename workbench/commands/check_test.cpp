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

// Opens the book for reading, runs the check on it and gives back both the returned count and the
// printed text. The lambda sets n while the text is captured, so the pair is built only after
// printed has returned.
std::pair<std::int64_t, std::string> checked(const std::string& book_path) {
  Book book(book_path, Access::kRead);
  std::int64_t n = 0;
  std::string text = testing::printed([&](std::FILE* out) { n = check_book(book, out); });
  return {n, text};
}

// Rows with a problem stand among rows that look much the same and are in order. A finding on one
// of the latter would be an extra line and fail the comparison, so the test guards against false
// findings as well.
TEST_F(BookTest, CheckFindsEveryPlantedProblem) {
  // The rows that must stay silent are period ok, payroll type M, class UNUSED (it names no
  // concept but has no loans), the calculation types "N" and "F", the trace switch "1", the flag
  // "S", and the loans L1, BYPERIOD and CAL3. BYPERIOD has no dates, but its class uses INT5,
  // whose "N" makes interest run by period; NODATES differs in its class, whose INT3 reads as by
  // dates. CAL3 shows that spaces after a calendar code do not count, while CAL2 shows that a
  // space before it does.
  const std::string p = book_with(R"({
    "periods": [{"id": "back", "F_Ini": "2026-02-28", "F_Fin": "2026-02-01"}, {"id": "open", "F_Ini": "2026-02-01"},
                {"id": "ok", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
    "payroll_types": [{"id": "Z", "Dias_P": 0, "Fac_Seg_N": 1, "Fac_Seg_D": 0}, {"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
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
  // The order is part of what is tested: periods, payroll types, classes, concept variables, then
  // loans in the order given above. One row may give several lines, as payroll type Z does for its
  // factors and its Dias_P, and class EMPTY gives one line that counts its loans E1 and E2. For
  // the trace switch, 256 is 1 * 256 + 0, so its low 8 bits are 0 and it is off, while "1.9" loses
  // its fraction, reads as 1 and is on.
  const std::vector<std::string> expected = {
      "period back: ends (2026-02-01) before it starts (2026-02-28)",
      "period open: no end date (F_Fin)",
      "payroll type Z: Fac_Seg_N 1 and Fac_Seg_D 0 make every insurance premium 0, so none is charged",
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
  // Whole lists are compared, so a missing, extra, reworded or reordered line fails.
  EXPECT_EQ(testing::lines_of(text), expected);
  // The count must agree with the lines printed, one for each finding.
  EXPECT_EQ(n, static_cast<std::int64_t>(expected.size()));
}

TEST_F(BookTest, CheckOnACleanBookFindsNothing) {
  // Several values sit right at the edge of a finding: loan LD has a balance equal to its VALOR, a
  // calendar code with trailing spaces, and a start date but no last interest date. Class KD names
  // no insurance concept, which is allowed because it names an interest one. INTD has no
  // calculation type, so LD's interest runs by dates and its F_Ini_Int is needed; LP has no dates
  // and needs none, as INTP is "N".
  const auto [n, text] = checked(book_with(R"({
    "periods": [{"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
    "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
    "loan_classes": [{"CODIGO": "KP", "Cpt_Int": "INTP", "Cpt_Seg": "SEG"}, {"CODIGO": "KD", "Cpt_Int": "INTD"}],
    "concept_variables": [{"concept": "INTP", "key": "MSP:TpCalcInt", "value": "N"},
                          {"concept": "INTP", "key": "MSP:DebugInt", "value": "0"},
                          {"concept": "SEG", "key": "Seguro", "value": "S"}],
    "loans": [{"PRESTAMO": "LP", "CODIGO": "KP", "Pag_Interes": "A", "Calendar": "C", "I": 12},
              {"PRESTAMO": "LD", "CODIGO": "KD", "Pag_Interes": "V", "F_Ini_Int": "2026-01-01", "Calendar": "J  ",
               "I": 12, "VALOR": 5000, "balance": 5000, "closed": "2026-06-30"}]})"));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(text, "");
}

// A clerk's likely slips: each case plants one beside a row that is almost
// the same and must not be flagged.
TEST_F(BookTest, CheckFindsAClerksSlipsAndNotTheirNeighbours) {
  // Only the payroll types and loans change from case to case; periods, classes and concept
  // variables are the same for all and are written in the loop below.
  struct Case {
    const char* name;
    const char* payroll_types;  // JSON array
    const char* loans;          // JSON array; classes KD (interest by dates) and KP (by period)
    // Everything the check prints for the case, in order, and not just the lines of interest.
    std::vector<std::string> findings;
  };
  // The neighbours mark where each rule stops. A balance of 1000 on a value of 1000 passes and
  // 1000.01 does not; interest counted from the last period's end, 2026-02-28, passes and
  // 2026-03-01 does not; a start and an end on the same day pass. SHUT has rate 0 but no payment
  // mode, so no interest runs. For the insurance factors the sign of the quotient decides: 0 / 1
  // and -1 / 1 are not above 0, while -1 / -2 is 0.5 and 0.001 / 1 is small but positive, so
  // BOTHNEG and SMALL pass.
  const Case cases[] = {
      {"rate 0 where the interest runs",
       R"([{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}])",
       R"([{"PRESTAMO": "ZERO", "CODIGO": "KP", "Pag_Interes": "A", "I": 0},
           {"PRESTAMO": "SHUT", "CODIGO": "KP", "Pag_Interes": "", "I": 0},
           {"PRESTAMO": "RATE", "CODIGO": "KP", "Pag_Interes": "A", "I": 0.5}])",
       {"loan ZERO: interest rate (I) is 0 in class KP, whose interest runs: its interest is always 0"}},
      {"balance above the value",
       R"([{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}])",
       R"([{"PRESTAMO": "OVER", "CODIGO": "KP", "VALOR": 1000, "balance": 1000.01},
           {"PRESTAMO": "EVEN", "CODIGO": "KP", "VALOR": 1000, "balance": 1000}])",
       {"loan OVER: balance 1000.01 is above the loan's value (VALOR) 1000"}},
      {"interest counted from after the last period",
       R"([{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}])",
       R"([{"PRESTAMO": "LATE", "CODIGO": "KD", "F_Ult_Int": "2026-03-01"},
           {"PRESTAMO": "STARTLATE", "CODIGO": "KD", "F_Ini_Int": "2026-03-01"},
           {"PRESTAMO": "LASTDAY", "CODIGO": "KD", "F_Ult_Int": "2026-02-28"},
           {"PRESTAMO": "BYPERIOD", "CODIGO": "KP", "F_Ult_Int": "2026-03-01"}])",
       {"loan LATE: interest counted from F_Ult_Int 2026-03-01, after the end (2026-02-28) of the book's last period "
        "2026-02: none is due",
        "loan STARTLATE: interest counted from F_Ini_Int 2026-03-01, after the end (2026-02-28) of the book's last "
        "period 2026-02: none is due"}},
      {"interest counted from before the loan's start",
       R"([{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}])",
       R"([{"PRESTAMO": "EARLY", "CODIGO": "KD", "F_Ini_Int": "2026-01-10", "F_Ult_Int": "2026-01-09"},
           {"PRESTAMO": "SAMEDAY", "CODIGO": "KD", "F_Ini_Int": "2026-01-10", "F_Ult_Int": "2026-01-10"}])",
       {"loan EARLY: interest counted from F_Ult_Int 2026-01-09, before the loan's start (F_Ini_Int 2026-01-10)"}},
      {"an end before the start",
       R"([{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}])",
       R"([{"PRESTAMO": "BACK", "CODIGO": "KP", "F_Ini_Int": "2026-01-10", "closed": "2026-01-09"},
           {"PRESTAMO": "ONEDAY", "CODIGO": "KP", "F_Ini_Int": "2026-01-10", "closed": "2026-01-10"},
           {"PRESTAMO": "NOSTART", "CODIGO": "KP", "closed": "2026-01-09"}])",
       {"loan BACK: ends (closed 2026-01-09) before its interest starts (F_Ini_Int 2026-01-10)"}},
      {"insurance factors that make every premium 0",
       R"([{"id": "N0", "Dias_P": 30, "Fac_Seg_N": 0, "Fac_Seg_D": 1},
           {"id": "NEG", "Dias_P": 30, "Fac_Seg_N": -1, "Fac_Seg_D": 1},
           {"id": "BOTHNEG", "Dias_P": 30, "Fac_Seg_N": -1, "Fac_Seg_D": -2},
           {"id": "SMALL", "Dias_P": 30, "Fac_Seg_N": 0.001, "Fac_Seg_D": 1}])",
       "[]",
       {"payroll type N0: Fac_Seg_N 0 and Fac_Seg_D 1 make every insurance premium 0, so none is charged",
        "payroll type NEG: Fac_Seg_N -1 and Fac_Seg_D 1 make every insurance premium 0, so none is charged"}},
  };
  // Gives each case a book file of its own, slip0.book, slip1.book and so on, so no case meets the
  // rows of another.
  int n = 0;
  for (const Case& c : cases) {
    // The case's arrays are spliced in as they stand, so they must be valid JSON. INTP is "N",
    // which makes KP run by period; INTD has no calculation type, so KD runs by dates. The second
    // period ends last, which makes 2026-02-28 the day the late interest dates are measured
    // against. The first operand is made a std::string because two character pointers cannot be
    // added.
    const std::string p = book_with(std::string(R"({
      "periods": [{"id": "2026-01", "F_Ini": "2026-01-01", "F_Fin": "2026-01-31"},
                  {"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
      "payroll_types": )") + c.payroll_types +
                                        R"(,
      "loan_classes": [{"CODIGO": "KD", "Cpt_Int": "INTD"}, {"CODIGO": "KP", "Cpt_Int": "INTP"}],
      "concept_variables": [{"concept": "INTP", "key": "MSP:TpCalcInt", "value": "N"}],
      "loans": )" + c.loans + "}",
                                    "slip" + std::to_string(n++) + ".book");
    const auto [count, text] = checked(p);
    // The case's name goes into a failure's message, as all cases share these lines. A failed
    // EXPECT does not end the test, so the cases after it still run.
    EXPECT_EQ(testing::lines_of(text), c.findings) << c.name;
    EXPECT_EQ(count, static_cast<std::int64_t>(c.findings.size())) << c.name;
  }
}

// NOLINTEND(bugprone-suspicious-missing-comma)

}  // namespace
}  // namespace zendra::workbench
