// SPDX-License-Identifier: Apache-2.0
// zendra explain on the worked examples: the steps an auditor reads, with
// the module's own numbers, for a due and a not-due loan, the method by
// period, the insurance and the filled-in fields; and nothing stored.
#include "workbench/commands/explain.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "workbench/tests/random_book.h"
#include "workbench/tests/stated_arithmetic.h"
#include "workbench/tests/support.h"

namespace zendra::workbench {
namespace {

// Expected lines are long texts, written as literals split over lines.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)

using testing::BookTest;
using testing::file_bytes;

// Runs explain_loan on small loan books built for the tests and checks the text it prints. The
// worked examples compare whole printed lines in order, so wording, step numbers and figures are
// all pinned. A second group feeds hand-written trace records straight to read_trace, with no
// book. The rest does not pin whole lines: testing::check_explanation works out the printed
// equations again and gathers problems and counts per kind of statement in a Checked, first for a
// table of chosen loans, then for a random book. SetUp must have filled book_ before explained()
// is called.
class ExplainTest : public BookTest {
 protected:
  // Overriding SetUp replaces the base fixture's own, and gtest does not chain them, so the base
  // call has to stay and come first.
  void SetUp() override {
    BookTest::SetUp();
    book_ = book_with(testing::kExamples);
  }
  // Opens the book afresh for reading on each call and leaves CHECKED at its default, so the check
  // for a damaged book is part of each explanation. Notices go to ignored_notices, which keeps
  // them apart from the returned text.
  std::string explained(const char* loan, const char* period, const char* type) {
    Book book(book_, Access::kRead);
    return testing::printed(
        [&](std::FILE* out) { explain_loan(book, loan, period, type, out, testing::ignored_notices); });
  }
  // Fails unless TEXT holds each of LINES, in this order, as whole lines.
  static void expect_lines(const std::string& text, const std::vector<std::string>& lines) {
    const auto all = testing::lines_of(text);
    // The position is carried from one expected line to the next and never goes back. Other lines
    // may stand between two expected ones, but a pair in the wrong order fails even when both are
    // in the text.
    auto at = all.begin();
    for (const std::string& line : lines) {
      at = std::find(at, all.end(), line);
      // A fatal assertion leaves only this helper, not the test that called it: the first missing
      // line ends the search, and checks after expect_lines still run. It must come before the
      // next search, which would otherwise start from the end.
      ASSERT_NE(at, all.end()) << "missing, or out of order: " << line << "\nin:\n" << text;
    }
  }
  std::string book_;
};

// This loan sits exactly on the due limit: 2026-01-31 + 30 and 2026-02-28 + 2 are both 2026-03-02,
// and equal counts as due. With one excess day less the same loan would not be due. Steps 2 and 6
// are not in the list, so the test says nothing about them.
TEST_F(ExplainTest, ADueLoanByDates) {
  // Taken before the run so that the comparison at the end covers the whole explanation, the
  // module's run included.
  const std::string before = file_bytes(book_);
  const std::string text = explained("LDX", "2026-02", "M");
  expect_lines(
      text, {
                "Interest",
                R"(  gate open: the loan class names the interest concept "INTD" and the payment mode MSP:Pag_Interes )"
                R"(is "A")",
                R"(  calculation type: MSP:TpCalcInt of "INTD" is "F", which does not read as "N" (clipped and )"
                "upper-cased): the interest method by dates ran",
                "    1. [D2] last interest date MSP:F_Ult_Int = 2026-01-31",
                R"(    3. [D1] the balance service O_SLDMSP("KD", "LDX") answered Saldo$ = 10000; SldTtl$ = )"
                "round(Saldo$ - CMP:Vlr_I_Exc) = round(10000 - 0) = 10000",
                "    4. [D2] the period ends on 2026-02-28, in February on day 28 or later, so DiasExc# = 30 - 28 = 2",
                "    5. [D2] next interest date MSP:F_Ult_Int + MSP:Per_I = 2026-01-31 + 30 = 2026-03-02; due limit "
                "CPR:F_Fin + DiasExc# = 2026-02-28 + 2 = 2026-03-02; the next date is not later, so interest is due",
                "    7. [D4] day difference DiaInt$ = FchFnlInt$ - MSP:F_Ult_Int = 2026-02-28 - 2026-01-31 = 28",
                R"(    8. [D5] calendar "" is not "J" (case and leading spaces count), so DiaAno$ = 360 and DiaInt$ )"
                "counts 30-day months: (2026 - 2026) x 360 + (2 - 1) x 30 + (28 - 31) = 27",
                "    9. [D5] PrcInt$ = MSP:I / 100 / DiaAno$ x DiaInt$ = 24 / 100 / 360 x 27 = 0.018",
                "    10. [D6] interest = round(SldTtl$ x PrcInt$) = round(10000 x 0.018) = 180 = VlrInt$",
                "  posted: INTD 180",
                "Insurance",
                "  gate closed: the loan class names no insurance concept (CMP:Cpt_Seg is empty)",
                "Written into the loan",
                "  nothing: MSP:F_Ult_Int and MSP:Per_I are as they were",
                "Trace lines",
                "  S1 | MSP:EMPLEADO E4 LOC:TpCalcInt F|",
            });
  EXPECT_EQ(file_bytes(book_), before);
}

// The counterpart of the due loan, one day past the same limit: 2026-02-01 + 30 is 2026-03-03
// against 2026-03-02. The last expected line is the raw trace record, which writes its dates as
// day.month.year, while the steps write them year first.
TEST_F(ExplainTest, ANotDueLoan) {
  expect_lines(explained("LDN", "2026-02", "M"),
               {
                   "    5. [D3] next interest date MSP:F_Ult_Int + MSP:Per_I = 2026-02-01 + 30 = 2026-03-03; due limit "
                   "CPR:F_Fin + DiasExc# = 2026-02-28 + 2 = 2026-03-02; the next date is later, so no interest is due "
                   "and VlrInt$ stays 0",
                   "  posted: nothing, as VlrInt$ is not above 0",
                   "  D3 |Prestamo LDN empleado E5 Intereses No Generados  MSP:F_Ult_Int 01.02.2026 + MSP:Per_I 30 "
                   "Mayor que CPR:F_Fin 28.02.2026 +  DiasExc# 2|",
               });
}

// Both filled-in values are used in the same run: 2026-01-31 + 28 gives 2026-02-28, which is
// within the limit, so interest is posted at once. Each change is then listed as old value -> new
// value, with "no date" standing for an empty date.
TEST_F(ExplainTest, ALoanThatGetsItsFieldsFilledIn) {
  expect_lines(explained("LDF", "2026-02", "M"),
               {
                   "    1. [D2] MSP:F_Ult_Int was empty, so it took MSP:F_Ini_Int: 2026-01-31",
                   "    2. [D2] MSP:Per_I was 0, so it took DiaPrd#, the period's days: 28",
                   "  posted: INTD 180",
                   "  MSP:F_Ult_Int: no date -> 2026-01-31 (it was empty and took MSP:F_Ini_Int)",
                   "  MSP:Per_I: 0 -> 28 (it was 0 and took DiaPrd#)",
               });
}

// Rounding comes only at the last step: 10000 x 0.00985626283367556 is 98.56, which becomes 99.
// The rate itself is printed with enough digits for a reader to repeat the product.
TEST_F(ExplainTest, TheMethodByPeriod) {
  expect_lines(
      explained("LPJ", "2026-03a", "Q"),
      {
          R"(  calculation type: MSP:TpCalcInt of "INTP" is "N", which reads as "N" (clipped and upper-cased): the )"
          "interest method by period ran",
          "    1. [P1] period days: DiaPrd# = CPR:F_Fin - CPR:F_Ini + 1 = 2026-03-15 - 2026-03-01 + 1 = 15; TNM:Dias_P "
          "15 is not below it, so DiaPrd# = 15",
          R"(    4. [P4] calendar "J" is "J", so DiaAno$ = 365.25; PrcInt$ = MSP:I / 100 / DiaAno$ x DiaInt$ = 24 / )"
          "100 / 365.25 x 15 = 0.00985626283367556",
          "    5. [P5] interest = round(SldTtl$ x PrcInt$) = round(10000 x 0.00985626283367556) = 99 = VlrInt$",
          "  posted: INTP 99",
      });
}

// Premium by hand: 3 / 100 x 500 = 15, x 20 x 2 = 600, / 1000 = 0.6, posted with its fraction,
// unlike interest. The balance service is among the calls even though the base is MSP:VALOR. The
// closing "none" is the empty trace list, as the insurance writes no trace.
TEST_F(ExplainTest, TheInsuranceFromItsInputs) {
  expect_lines(
      explained("LS", "2026-06a", "I"),
      {
          "  gate closed: the loan class names no interest concept (CMP:Cpt_Int is empty), so no interest runs",
          "  threshold: MSP:VALOR 500 is above CMP:Vlr_Min_Seg 0, so the premium is worked out",
          "  period days: DiaPrd# = CPR:F_Fin - CPR:F_Ini + 1 = 2026-06-20 - 2026-06-01 + 1 = 20; TNM:Dias_P 30 is not "
          "below it",
          R"(  base: Seguro of "SEG" is "N", which does not read as "S", so BaseSeg$ = MSP:VALOR = 500)",
          "  premium: VlrSeg$ = MSP:Tasa_Seg / 100 x BaseSeg$ x DiaPrd# x TNM:Fac_Seg_N / (TNM:Fac_Seg_D x 1000) = 3 / "
          "100 x 500 x 20 x 2 / (1 x 1000) = 0.6 (not rounded)",
          "  posted: SEG 0.6",
          "  O_SLDMSP|KS|LS|0|0|1",
          "  VARCPTGEN|Seguro|No|No|SEG|0",
          "  none",
      });
}

// The records of one call read back: the method from the lines, the values
// by name, and the reading stopping at a record out of its place.
TEST(ReadTrace, NamesTheMethodAndStopsAtARecordOutOfPlace) {
  // The records carry no line name, only labels and values, so read_trace has to tell S1, D1, D2
  // and P1 by their shape. Labels and spacing here must therefore match the module's lines
  // exactly, the leading space included.
  const std::string s1 = " MSP:EMPLEADO E1 LOC:TpCalcInt F";
  const std::string d1 = " MSP:EMPLEADO E1 SldTtl$ 9000 Saldo$ 10000 CMP:Vlr_I_Exc 1000";
  // An empty date leaves nothing between its label's two spaces, and the sum's label runs straight
  // into its value, as in "MSP:Per_I30.01.0001". Both must still be split into the right slots.
  const std::string d2 =
      " MSP:EMPLEADO E1 MSP:F_Ult_Int  MSP:Per_I 30 MSP:F_Ult_Int + MSP:Per_I30.01.0001 CPR:F_Fin 28.02.2026 "
      "DiasExc# 2 CPR:F_Fin + DiasExc# 02.03.2026";
  const std::string p1 = " MSP:Calendar J DiaPrd# 28 TNM:Dias_P 30";

  // The blanks added to the first record stand for padding; the check of raw.front() below expects
  // them gone but the leading space kept.
  const Traced by_dates = read_trace({s1 + "   ", d1, d2});
  EXPECT_TRUE(by_dates.by_dates);
  EXPECT_FALSE(by_dates.by_period);
  EXPECT_TRUE(by_dates.all_read);
  EXPECT_EQ(by_dates.value<trace_lines::D1>(trace_lines::D1::Saldo), "10000");
  // value() gives an empty text both for an empty slot and for a line that was not read; has() is
  // what tells the two apart.
  EXPECT_EQ(by_dates.value<trace_lines::D2>(trace_lines::D2::F_Ult_Int), "");  // an empty date
  EXPECT_EQ(by_dates.value<trace_lines::D2>(trace_lines::D2::NextInterest), "30.01.0001");
  EXPECT_EQ(by_dates.value<trace_lines::D4>(trace_lines::D4::DiaPrd), "");  // a line not read
  EXPECT_EQ(by_dates.raw.front(), (std::pair<std::string, std::string>{"S1", s1}));

  // D1 after D2 is out of its place: it and every record after it go unread.
  const Traced out_of_place = read_trace({s1, d2, d1, p1});
  EXPECT_FALSE(out_of_place.all_read);
  std::vector<std::string> names;
  for (const auto& [name, text] : out_of_place.raw) names.push_back(name);
  // D2 directly after S1 is accepted, since a line may be left out, but going back to D1 is not.
  // Unread records keep their place in raw under "?", so four records still give four names.
  EXPECT_EQ(names, (std::vector<std::string>{"S1", "D2", "?", "?"}));

  // The same S1 with calculation type F is followed here by P1, and the method reported is by
  // period: it is taken from the lines that follow, not from the type S1 shows.
  const Traced by_period = read_trace({s1, p1});
  EXPECT_TRUE(by_period.by_period);
  EXPECT_EQ(by_period.value<trace_lines::P1>(trace_lines::P1::DiaPrd), "28");
}

// NOLINTEND(bugprone-suspicious-missing-comma)

// A loan for each kind of line and each way a step can go: both methods and
// their calendars, the cap, the February excess of the 28th and the 29th,
// not due and no date to count from, the reduction of mode "V" taken,
// skipped below 0 (an interest above the loan's value; negative interest
// days) and leaving nothing, and the insurance on its value, on the balance,
// with a divisor of 0 and with a premium below 0.
constexpr const char* kLineKinds = R"json({
  "periods": [{"id": "2026-01", "F_Ini": "2026-01-01", "F_Fin": "2026-01-31"},
              {"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"},
              {"id": "2028-02", "F_Ini": "2028-02-01", "F_Fin": "2028-02-29"}],
  "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1},
                    {"id": "Q", "Dias_P": 15.5, "Fac_Seg_N": 3, "Fac_Seg_D": 2},
                    {"id": "Z", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 0},
                    {"id": "N", "Dias_P": 30, "Fac_Seg_N": -1, "Fac_Seg_D": 1}],
  "loan_classes": [{"CODIGO": "KP", "Cpt_Int": "INTP", "Vlr_I_Exc": 250.5},
                   {"CODIGO": "KD", "Cpt_Int": "INTD"},
                   {"CODIGO": "KB", "Cpt_Seg": "SEGB"},
                   {"CODIGO": "KS", "Cpt_Seg": "SEG"}],
  "concept_variables": [{"concept": "INTP", "key": "MSP:TpCalcInt", "value": "N"},
                        {"concept": "SEGB", "key": "Seguro", "value": "S"}],
  "loans": [
    {"EMPLEADO": "E1", "PRESTAMO": "PJ", "CODIGO": "KP", "Pag_Interes": "A", "I": 24, "Calendar": "J", "balance": 10000},
    {"EMPLEADO": "E2", "PRESTAMO": "PX", "CODIGO": "KP", "Pag_Interes": "V", "VALOR": 900, "I": 19.5, "Calendar": "X", "balance": 12345.67},
    {"EMPLEADO": "E3", "PRESTAMO": "PC", "CODIGO": "KP", "Pag_Interes": "A", "I": 24, "Calendar": "c", "balance": 10000},
    {"EMPLEADO": "E4", "PRESTAMO": "PN", "CODIGO": "KP", "Pag_Interes": "A", "I": -24, "Calendar": "J", "balance": 10000},
    {"EMPLEADO": "E5", "PRESTAMO": "DJ", "CODIGO": "KD", "Pag_Interes": "A", "I": 24, "Per_I": 30, "F_Ult_Int": "2026-01-31", "Calendar": "J", "balance": 10000},
    {"EMPLEADO": "E6", "PRESTAMO": "DM", "CODIGO": "KD", "Pag_Interes": "A", "I": 24, "Per_I": 30, "F_Ult_Int": "2025-12-31", "Calendar": "", "balance": 10000},
    {"EMPLEADO": "E7", "PRESTAMO": "DN", "CODIGO": "KD", "Pag_Interes": "A", "I": 24, "Per_I": 30, "F_Ult_Int": "2026-02-01", "balance": 10000},
    {"EMPLEADO": "E8", "PRESTAMO": "DE", "CODIGO": "KD", "Pag_Interes": "A", "I": 24, "balance": 10000},
    {"EMPLEADO": "E9", "PRESTAMO": "DF", "CODIGO": "KD", "Pag_Interes": "A", "I": 24, "F_Ini_Int": "2026-01-31", "balance": 10000},
    {"EMPLEADO": "E10", "PRESTAMO": "VT", "CODIGO": "KD", "Pag_Interes": "V", "VALOR": 5000, "I": 24, "Per_I": 30, "F_Ult_Int": "2026-01-31", "balance": 10000},
    {"EMPLEADO": "E11", "PRESTAMO": "VS", "CODIGO": "KD", "Pag_Interes": "V", "VALOR": 500, "I": 24, "Per_I": 30, "F_Ult_Int": "2026-01-31", "balance": 100000},
    {"EMPLEADO": "E12", "PRESTAMO": "VN", "CODIGO": "KD", "Pag_Interes": "V", "VALOR": 100000, "I": 24, "Per_I": -30, "F_Ult_Int": "2026-03-10", "balance": 10000},
    {"EMPLEADO": "E13", "PRESTAMO": "VZ", "CODIGO": "KD", "Pag_Interes": "V", "VALOR": 100000, "I": 24, "Per_I": 30, "F_Ult_Int": "2026-01-31", "balance": 100},
    {"EMPLEADO": "E14", "PRESTAMO": "SV", "CODIGO": "KS", "VALOR": 500, "Tasa_Seg": 3, "balance": 900},
    {"EMPLEADO": "E15", "PRESTAMO": "SB", "CODIGO": "KB", "VALOR": 500, "Tasa_Seg": 1.25, "balance": 777.77}
  ]
})json";

// One explanation and what it must say: the statement kinds its equations
// cover and a part of the text that shows the way its steps went.
struct LineKindCase {
  // PRESTAMO of a loan in kLineKinds; one loan may serve several rows.
  const char* loan;
  const char* period;
  // Payroll type, which brings Dias_P and the insurance factors. It can change the way alone: SV
  // posts a premium under Q, has a zero divisor under Z and goes below 0 under N.
  const char* type;
  // Names of statement kinds exactly as check_explanation counts them; a misspelt one counts 0 and
  // fails the case.
  std::vector<const char*> kinds;
  // Looked for as a part of the text, not as a whole line, so it should be distinctive enough to
  // occur only when the intended branch ran.
  const char* shows;
};

// Derives from BookTest rather than ExplainTest, so the worked examples' book is not built for
// each case.
class StatedArithmetic : public BookTest, public ::testing::WithParamInterface<LineKindCase> {};

const LineKindCase kLineKindCases[] = {
    {"PJ",
     "2026-02",
     "M",
     {"period days", "balance SldTtl$", "year DiaAno$", "PrcInt$", "interest round(SldTtl$ x PrcInt$)", "P6 floor",
      "P8 interest", "posted"},
     "DiaPrd# stays 28"},
    {"PX", "2026-01", "M", {"period days", "PrcInt$", "P6 floor", "posted"}, "is below that, so DiaPrd# = trunc(30)"},
    {"PC", "2026-02", "Q", {"P2 payroll days", "PrcInt$"}, "DiaPrd# = trunc(TNM:Dias_P) = trunc(15.5) = 15"},
    {"PN", "2026-02", "M", {"P6 floor", "posted nothing"}, "is not above 0, so VlrInt$ = 0"},
    {"DJ",
     "2026-02",
     "M",
     {"balance SldTtl$", "D2 DiasExc#", "D2 due test", "D4 FchFnlInt$", "D4 DiaInt$", "D5 actual days", "PrcInt$",
      "interest round(SldTtl$ x PrcInt$)", "posted"},
     "DiasExc# = 30 - 28 = 2"},
    {"DM", "2026-01", "M", {"D4 FchFnlInt$", "D5 30-day months", "posted"}, "31 days capped at TNM:Dias_P 30"},
    {"DJ", "2028-02", "M", {"D2 DiasExc#", "D2 due test"}, "DiasExc# = 30 - 29 = 1"},
    {"DN", "2026-02", "M", {"D2 due test", "posted nothing"}, "the next date is later"},
    {"DE", "2026-02", "M", {"D2 DiasExc#", "posted nothing"}, "there is no day to count interest from"},
    {"DF", "2026-02", "M", {"D2 due test", "D4 DiaInt$", "posted"}, "it took MSP:F_Ini_Int"},
    {"VT", "2026-02", "M", {"reduction R", "posted"}, "VlrInt$ = VlrInt$ - R = 180 - 87 = 93"},
    {"VS", "2026-02", "M", {"reduction R", "posted"}, "= -23, below 0: no reduction, so VlrInt$ stays 1800"},
    {"VN",
     "2026-02",
     "M",
     {"D4 DiaInt$", "D5 30-day months", "reduction R", "posted nothing"},
     "= -800, below 0: no reduction, so VlrInt$ stays 0, which is not above 0, so nothing is posted"},
    {"VZ", "2026-02", "M", {"reduction R", "posted nothing"}, "= 2 - 1800 = -1798, which is not above 0"},
    {"SV", "2026-02", "Q", {"period days", "insurance base", "premium", "posted"}, "BaseSeg$ = MSP:VALOR = 500"},
    {"SB", "2026-02", "M", {"insurance base", "premium", "posted"}, "BaseSeg$ = SldTtl$ = 777.77"},
    {"SV", "2026-02", "Z", {"premium", "posted nothing"}, "TNM:Fac_Seg_D is 0, so the premium is 0"},
    {"SV", "2026-02", "N", {"premium", "posted nothing"}, "which is not above 0"},
};

// Every equation of each explanation holds when worked out again from the
// numbers it prints, and the explanation goes the way its loan went.
TEST_P(StatedArithmetic, EveryEquationHoldsOnItsNumbers) {
  const LineKindCase& c = GetParam();
  Book book(book_with(kLineKinds), Access::kRead);
  const std::string text = testing::printed(
      [&](std::FILE* out) { explain_loan(book, c.loan, c.period, c.type, out, testing::ignored_notices); });
  testing::Checked checked;
  testing::check_explanation(text, checked);
  for (const std::string& problem : checked.problems) ADD_FAILURE() << problem;
  // Without this a text in which no equation was recognised would pass, having no problems to
  // report. Indexing by_kind adds a missing kind with count 0, which then fails.
  for (const char* kind : c.kinds) EXPECT_GT(checked.by_kind[kind], 0) << "no statement of " << kind << " in\n" << text;
  // Equations can all hold on the wrong branch, so the route is checked separately.
  EXPECT_NE(text.find(c.shows), std::string::npos) << c.shows << "\nin:\n" << text;
}

// The index keeps names unique, which gtest requires: DJ under M appears twice, for two periods.
// The period is left out because its hyphen is not allowed in a test name.
INSTANTIATE_TEST_SUITE_P(EachLineKind, StatedArithmetic, ::testing::ValuesIn(kLineKindCases), [](const auto& test) {
  return std::string(test.param.loan) + "_" + test.param.type + "_" + std::to_string(test.index);
});

// The same on a random book: every loan explained in one of its periods and
// payroll types in turn. ZENDRA_CHECK_LOANS sets a larger book for a long run.
TEST_F(ExplainTest, EveryEquationHoldsOnARandomBook) {
  const int loans = testing::check_loans(300);
  // The name "random.book" keeps this book apart from the examples' book, which SetUp has already
  // made for this test.
  Book book(book_with(testing::random_scenario(loans, 20261224), "random.book"), Access::kRead);
  testing::Checked checked;
  for (int n = 1; n <= loans; ++n) {
    char loan[32];
    // Must give the loan names random_scenario uses: number 1 becomes R-0000001. The buffer holds
    // any int in this format.
    std::snprintf(loan, sizeof loan, "R-%07d", n);
    const char* period = std::data(testing::kRandomPeriods)[n % std::size(testing::kRandomPeriods)];
    // Dividing by 4 makes the type change more slowly than the period, so the two do not move in
    // step: loans 4 to 7 share one type index while their period index moves on.
    const char* type = std::data(testing::kRandomTypes)[(n / 4) % std::size(testing::kRandomTypes)];
    const std::string text = testing::printed(
        [&](std::FILE* out) { explain_loan(book, loan, period, type, out, testing::ignored_notices); });
    const std::size_t before = checked.problems.size();
    testing::check_explanation(text, checked);
    // Prints the whole text only for a loan that added problems, and only while fewer than five
    // were known before it. Each such loan adds at least one, so at most five texts appear however
    // large the book is.
    if (checked.problems.size() > before && before < 5) ADD_FAILURE() << text;
  }
  // Caps the listing at 20 problems; the check after it still fails with the full count.
  for (std::size_t i = 0; i < checked.problems.size() && i < 20; ++i) ADD_FAILURE() << checked.problems[i];
  EXPECT_TRUE(checked.problems.empty()) << checked.problems.size() << " statements do not hold";
  std::printf("explained %d loans: %lld equations, %lld numbers checked, %zu differed\n", loans,
              static_cast<long long>(checked.equations), static_cast<long long>(checked.numbers),
              checked.problems.size());
  for (const auto& [kind, count] : checked.by_kind)
    std::printf("  %s: %lld\n", kind.c_str(), static_cast<long long>(count));
  // Every kind of statement the check knows came up.
  EXPECT_EQ(checked.by_kind.size(), 19U);
}

}  // namespace
}  // namespace zendra::workbench
