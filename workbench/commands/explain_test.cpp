// SPDX-License-Identifier: Apache-2.0
// zendra explain on the worked examples: the steps an auditor reads, with
// the module's own numbers, for a due and a not-due loan, the method by
// period, the insurance and the filled-in fields; and nothing stored.
#include "workbench/commands/explain.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "workbench/tests/support.h"

namespace zendra::workbench {
namespace {

// Expected lines are long texts, written as literals split over lines.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)

using testing::BookTest;
using testing::file_bytes;

class ExplainTest : public BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    book_ = book_with(testing::kExamples);
  }
  std::string explained(const char* loan, const char* period, const char* type) {
    Book book(book_, Access::kRead);
    return testing::printed(
        [&](std::FILE* out) { explain_loan(book, loan, period, type, out, testing::ignored_notices); });
  }
  // Fails unless TEXT holds each of LINES, in this order, as whole lines.
  static void expect_lines(const std::string& text, const std::vector<std::string>& lines) {
    const auto all = testing::lines_of(text);
    auto at = all.begin();
    for (const std::string& line : lines) {
      at = std::find(at, all.end(), line);
      ASSERT_NE(at, all.end()) << "missing, or out of order: " << line << "\nin:\n" << text;
    }
  }
  std::string book_;
};

TEST_F(ExplainTest, ADueLoanByDates) {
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
  const std::string s1 = " MSP:EMPLEADO E1 LOC:TpCalcInt F";
  const std::string d1 = " MSP:EMPLEADO E1 SldTtl$ 9000 Saldo$ 10000 CMP:Vlr_I_Exc 1000";
  const std::string d2 =
      " MSP:EMPLEADO E1 MSP:F_Ult_Int  MSP:Per_I 30 MSP:F_Ult_Int + MSP:Per_I30.01.0001 CPR:F_Fin 28.02.2026 "
      "DiasExc# 2 CPR:F_Fin + DiasExc# 02.03.2026";
  const std::string p1 = " MSP:Calendar J DiaPrd# 28 TNM:Dias_P 30";

  const Traced by_dates = read_trace({s1 + "   ", d1, d2});
  EXPECT_TRUE(by_dates.by_dates);
  EXPECT_FALSE(by_dates.by_period);
  EXPECT_TRUE(by_dates.all_read);
  EXPECT_EQ(by_dates.value<trace_lines::D1>(trace_lines::D1::Saldo), "10000");
  EXPECT_EQ(by_dates.value<trace_lines::D2>(trace_lines::D2::F_Ult_Int), "");  // an empty date
  EXPECT_EQ(by_dates.value<trace_lines::D2>(trace_lines::D2::NextInterest), "30.01.0001");
  EXPECT_EQ(by_dates.value<trace_lines::D4>(trace_lines::D4::DiaPrd), "");  // a line not read
  EXPECT_EQ(by_dates.raw.front(), (std::pair<std::string, std::string>{"S1", s1}));

  // D1 after D2 is out of its place: it and every record after it go unread.
  const Traced out_of_place = read_trace({s1, d2, d1, p1});
  EXPECT_FALSE(out_of_place.all_read);
  std::vector<std::string> names;
  for (const auto& [name, text] : out_of_place.raw) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"S1", "D2", "?", "?"}));

  const Traced by_period = read_trace({s1, p1});
  EXPECT_TRUE(by_period.by_period);
  EXPECT_EQ(by_period.value<trace_lines::P1>(trace_lines::P1::DiaPrd), "28");
}

// NOLINTEND(bugprone-suspicious-missing-comma)

}  // namespace
}  // namespace zendra::workbench
