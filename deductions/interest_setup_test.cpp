// SPDX-License-Identifier: Apache-2.0
// Interest set-up through the C API: the two lookups, the trace switch, line
// S1 and the choice between the two interest methods.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/host_fixture.h"
#include "tests/param_name.h"

namespace zendra::testing {
namespace {

const std::string kLookupTpCalcInt = "VARCPTGEN|MSP:TpCalcInt|No|No|INT|0";
const std::string kLookupDebugInt = "VARCPTGEN|MSP:DebugInt|No|No|INT|0";
const std::string kBalance = "O_SLDMSP|K1|L1|0|0|1";

class InterestSetUp : public HostFixture {
 protected:
  // Employee 123, loan L1 of class K1 with interest concept INT, payment mode
  // "A" and no insurance concept. Both methods find interest due: rate 24,
  // balance 10000, period 1 to 28 February 2025 (payroll type of 30 days),
  // last interest 31 January 2025 every 30 days, calendar "" (360 days).
  void SetUp() override {
    HostFixture::SetUp();
    set_text(msp().EMPLEADO, "123");
    set_text(msp().PRESTAMO, "L1");
    set_text(msp().Pag_Interes, "A");
    msp().I.set(24);
    msp().F_Ult_Int.store(day(2025, 1, 31));
    msp().Per_I.set(30);
    set_text(cmp().CODIGO, "K1");
    set_text(cmp().Cpt_Int, "INT");
    set_period(day(2025, 2, 1), day(2025, 2, 28));
    tnm().Dias_P.set(30);
    vespin_set_balance("K1", "L1", 10000);
    set_answers("N", "1");
  }

  static void set_answers(const char* tp_calc_int, const char* debug_int) {
    vespin_set_variable("INT", "MSP:TpCalcInt", tp_calc_int);
    vespin_set_variable("INT", "MSP:DebugInt", debug_int);
  }

  static std::string texto() { return {reinterpret_cast<const char*>(rru().Texto.bytes), sizeof(host::RruRecord)}; }
};

TEST_F(InterestSetUp, FirstTraceLineShowsEmployeeAndCalculationType) {
  ZENDRA();
  const auto lines = trace();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], padded(" MSP:EMPLEADO 123 LOC:TpCalcInt N"));

  // The employee code shows as text: trailing spaces kept.
  set_text(msp().EMPLEADO, "12 ");
  kordat_trace_clear();
  ZENDRA();
  ASSERT_FALSE(trace().empty());
  EXPECT_EQ(trace()[0], padded(" MSP:EMPLEADO 12  LOC:TpCalcInt N"));
}

TEST_F(InterestSetUp, CallLogIsBothLookupsThenOneBalance) {
  for (const char* type : {"N", "X"}) {
    for (const char* debug : {"1", "0"}) {
      set_answers(type, debug);
      vespin_clear_calls();
      ZENDRA();
      EXPECT_EQ(calls(), (std::vector<std::string>{kLookupTpCalcInt, kLookupDebugInt, kBalance}))
          << "type " << type << ", switch " << debug;
    }
  }
}

TEST_F(InterestSetUp, BothVariablesAreReadAgainOnEveryCall) {
  ZENDRA();
  ASSERT_FALSE(trace().empty());
  EXPECT_EQ(trace()[0], padded(" MSP:EMPLEADO 123 LOC:TpCalcInt N"));

  set_answers("X", "0");
  kordat_trace_clear();
  ZENDRA();
  EXPECT_EQ(kordat_trace_count(), 0u);

  set_answers("no", "2");
  ZENDRA();
  ASSERT_FALSE(trace().empty());
  EXPECT_EQ(trace()[0], padded(" MSP:EMPLEADO 123 LOC:TpCalcInt no"));

  const auto log = calls();
  ASSERT_EQ(log.size(), 9u);
  for (std::size_t run = 0; run < 3; ++run) {
    EXPECT_EQ(log[3 * run], kLookupTpCalcInt);
    EXPECT_EQ(log[3 * run + 1], kLookupDebugInt);
  }
}

// ---- the trace switch -------------------------------------------------------

struct SwitchCase {
  const char* answer;
  bool on;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << '"' << c.answer << (c.on ? "\" on" : "\" off"); }

class TraceSwitch : public InterestSetUp, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(TraceSwitch, LowEightBitsOfTheAnswerReadAsANumber) {
  set_answers("N", GetParam().answer);
  ZENDRA();
  const auto lines = trace();
  if (GetParam().on) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], padded(" MSP:EMPLEADO 123 LOC:TpCalcInt N"));
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, TraceSwitch,
                         ::testing::Values(SwitchCase{"1", true}, SwitchCase{"0", false}, SwitchCase{"256", false},
                                           SwitchCase{"257", true}, SwitchCase{"-1", true}, SwitchCase{"", false},
                                           SwitchCase{"abc", false}, SwitchCase{" 1", true}, SwitchCase{"1.9", true},
                                           SwitchCase{"0.9", false}, SwitchCase{"1e10", true},
                                           SwitchCase{"512", false}),
                         [](const auto& p) { return "Answer" + text_name(p.param.answer); });

TEST_F(InterestSetUp, SwitchOffAppendsNothingAndLeavesTheTraceRecord) {
  for (std::size_t i = 0; i < sizeof(host::RruRecord); ++i) rru().Texto.bytes[i] = static_cast<unsigned char>(i * 7);
  const std::string before = texto();
  for (const char* type : {"N", "X"}) {
    set_answers(type, "0");
    ZENDRA();
    EXPECT_EQ(kordat_trace_count(), 0u) << type;
    EXPECT_EQ(texto(), before) << type;
  }
  // No answer at all reads as the empty text: off as well.
  vespin_reset();
  vespin_set_balance("K1", "L1", 10000);
  ZENDRA();
  EXPECT_EQ(kordat_trace_count(), 0u);
  EXPECT_EQ(texto(), before);
}

TEST_F(InterestSetUp, SwitchChangesNothingButTheTrace) {
  for (const char* type : {"N", "X"}) {
    // Each run starts from the same loan record; the method by dates may
    // fill in two of its fields.
    msp().Per_I.set(0);
    const host::MspRecord loan = msp();
    std::vector<Posting> postings[2];
    host::MspRecord after[2];
    for (int on = 0; on < 2; ++on) {
      msp() = loan;
      set_answers(type, on ? "1" : "0");
      kordat_queue_clear();
      ZENDRA();
      postings[on] = queue();
      after[on] = msp();
    }
    ASSERT_FALSE(postings[0].empty()) << type;
    ASSERT_EQ(postings[0].size(), postings[1].size()) << type;
    for (std::size_t i = 0; i < postings[0].size(); ++i) EXPECT_EQ(postings[0][i].bytes, postings[1][i].bytes) << type;
    EXPECT_EQ(std::memcmp(&after[0], &after[1], sizeof(host::MspRecord)), 0) << type;
  }
}

// ---- the calculation type and the method choice -----------------------------

struct TypeCase {
  const char* answer;  // what VARCPTGEN returns for "MSP:TpCalcInt"
  const char* stored;  // LOC:TpCalcInt, as line S1 shows it
  bool by_period;
};
void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << '"';
  for (const char* p = c.answer; *p; ++p) *os << (*p == '\t' ? "\\t" : std::string(1, *p));
  *os << (c.by_period ? "\" by period" : "\" by dates");
}

class CalculationType : public InterestSetUp, public ::testing::WithParamInterface<TypeCase> {};

// The method by dates fills in an empty interest period (MSP:Per_I 0) with
// the days of the period and, interest being due, writes five lines after S1;
// the method by period never writes the loan record and writes eight.
TEST_P(CalculationType, ChoosesTheMethodOnTheClippedUpperCasedType) {
  const TypeCase& c = GetParam();
  msp().Per_I.set(0);
  set_answers(c.answer, "1");
  ZENDRA();
  const auto lines = trace();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], padded(std::string(" MSP:EMPLEADO 123 LOC:TpCalcInt ") + c.stored));
  EXPECT_EQ(msp().Per_I.get(), c.by_period ? 0 : 28) << (c.by_period ? "by period" : "by dates");
  EXPECT_EQ(lines.size(), c.by_period ? 9u : 6u);
  EXPECT_EQ(calls(), (std::vector<std::string>{kLookupTpCalcInt, kLookupDebugInt, kBalance}));
}

INSTANTIATE_TEST_SUITE_P(Types, CalculationType,
                         ::testing::Values(TypeCase{"N", "N", true}, TypeCase{"n", "n", true},
                                           TypeCase{"N ", "N ", true}, TypeCase{"N   more", "N   ", true},
                                           TypeCase{"n   n", "n   ", true}, TypeCase{"", "", false},
                                           TypeCase{" N", " N", false}, TypeCase{"NO", "NO", false},
                                           TypeCase{"No", "No", false}, TypeCase{"NA", "NA", false},
                                           TypeCase{"N  X", "N  X", false}, TypeCase{"\tN", "\tN", false}),
                         [](const auto& p) { return "Type" + text_name(p.param.answer); });

}  // namespace
}  // namespace zendra::testing
