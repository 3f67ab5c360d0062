// SPDX-License-Identifier: Apache-2.0
// The deduction run through the C API: gates, their order, and postings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/host_fixture.h"
#include "tests/param_name.h"

namespace zendra::testing {
namespace {

// Drives the module's single entry point with a prepared loan and judges each call by what it
// leaves behind: the log of service calls, the deduction queue and the trace count. The fixture
// opens the insurance gate in advance, so a test need only change the fields it is about, then
// call ZENDRA. The log shows which computations ran and in what order, while the queue shows what
// they posted. Queue entries pile up across calls within a test, so a test that counts them again
// clears the queue first.
class DeductionRun : public HostFixture {
 protected:
  // A loan that posts insurance (class K1, concept SEG, premium 0.6) and has
  // an interest concept INT whose gate the test opens or not.
  void SetUp() override {
    // GoogleTest calls only the most derived SetUp, so the base fixture's has to be called by
    // hand.
    HostFixture::SetUp();
    set_text(msp().EMPLEADO, "E1");
    set_text(msp().PRESTAMO, "L1");
    msp().VALOR.set(500);
    msp().Tasa_Seg.set(3);
    set_text(cmp().CODIGO, "K1");
    set_text(cmp().Cpt_Int, "INT");
    set_text(cmp().Cpt_Seg, "SEG");
    // Both end days count: 1 to 20 June is 20 days, under the payroll type's 30.
    set_period(day(2026, 6, 1), day(2026, 6, 20));
    tnm().Dias_P.set(30);
    tnm().Fac_Seg_N.set(2);
    tnm().Fac_Seg_D.set(1);
    // The balance is keyed by class and loan code, so these two texts must match CODIGO and
    // PRESTAMO above.
    vespin_set_balance("K1", "L1", 900);
  }
};

const std::vector<std::string> kInsuranceCalls = {"O_SLDMSP|K1|L1|0|0|1", "VARCPTGEN|Seguro|No|No|SEG|0"};

TEST_F(DeductionRun, BothCodesBlankRunsNothing) {
  for (const char* blank : {"", "    "}) {
    set_text(cmp().Cpt_Int, blank);
    set_text(cmp().Cpt_Seg, blank);
    // Mode A and the fixture's rate of 3 satisfy the other half of each gate, so only the blank
    // codes can keep them closed.
    set_text(msp().Pag_Interes, "A");
    ZENDRA();
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(kordat_trace_count(), 0u);
  }
}

struct GateCase {
  const char* pag_interes;
  bool interest_runs;
};

class InterestGate : public DeductionRun, public ::testing::WithParamInterface<GateCase> {};

TEST_P(InterestGate, OpensOnlyForAOrV) {
  set_text(msp().Pag_Interes, GetParam().pag_interes);
  ZENDRA();
  const auto log = calls();
  // The calculation type is the first thing the interest set-up asks for; with the gate closed,
  // the log starts with the insurance's balance call instead.
  const bool interest_ran = !log.empty() && log[0] == "VARCPTGEN|MSP:TpCalcInt|No|No|INT|0";
  EXPECT_EQ(interest_ran, GetParam().interest_runs) << '"' << GetParam().pag_interes << '"';
  // The insurance steps run whatever the interest gate did, and come last.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), kInsuranceCalls);
  if (!interest_ran) {
    EXPECT_EQ(log, kInsuranceCalls);
  }
  // One entry is expected even for A and V: this loan is given no interest rate, so an interest
  // run has nothing above zero to post.
  ASSERT_EQ(queue().size(), 1u);
  EXPECT_EQ(queue()[0].concept_code, "SEG");
}

INSTANTIATE_TEST_SUITE_P(Modes, InterestGate,
                         ::testing::Values(GateCase{"A", true}, GateCase{"V", true}, GateCase{"", false},
                                           GateCase{"a", false}, GateCase{"v", false}, GateCase{"X", false},
                                           GateCase{" ", false}),
                         [](const auto& param_info) { return "Mode" + text_name(param_info.param.pag_interes); });

TEST_F(DeductionRun, InterestSetUpReadsBothVariablesInOrder) {
  set_text(msp().Pag_Interes, "A");
  ZENDRA();
  const auto log = calls();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "VARCPTGEN|MSP:TpCalcInt|No|No|INT|0");
  EXPECT_EQ(log[1], "VARCPTGEN|MSP:DebugInt|No|No|INT|0");
}

TEST_F(DeductionRun, BlankInterestCodeReadsNoVariable) {
  set_text(cmp().Cpt_Int, "   ");
  set_text(msp().Pag_Interes, "A");
  ZENDRA();
  EXPECT_EQ(calls(), kInsuranceCalls);
}

TEST_F(DeductionRun, ConceptCodeIsCutToFourCharacters) {
  const struct {
    const char* code;
    const char* posted;
  } cases[] = {{"SEG", "SEG"}, {"SEGU", "SEGU"}, {"SEGURO", "SEGU"}, {"ABCDEFGHIJKL", "ABCD"}};
  for (const auto& c : cases) {
    set_text(cmp().Cpt_Seg, c.code);
    // The service is asked with the whole concept code; the cut to four characters happens only in
    // the posting.
    vespin_set_variable(c.code, "Seguro", "");
    kordat_queue_clear();
    ZENDRA();
    ASSERT_EQ(queue().size(), 1u) << c.code;
    EXPECT_EQ(queue()[0].concept_code, c.posted);
    EXPECT_EQ(queue()[0].bytes[std::strlen(c.posted)], 0) << "NUL after the code";
  }
}

TEST_F(DeductionRun, PostingKeepsTheHostsBytes) {
  // Bytes 5 to 12 (and the tail of the code room) are the host's.
  unsigned char* buffer = kordat_buffer(KORDAT_QUEUE_ENTRY);
  // No byte of the 21-byte entry becomes zero (byte 4 holds 0xC4, byte 12 holds 0xCC), so a stray
  // NUL or cleared byte would show.
  for (std::size_t i = 0; i < kordat_buffer_size(KORDAT_QUEUE_ENTRY); ++i)
    buffer[i] = static_cast<unsigned char>(0xC0 + i);
  const std::vector<unsigned char> before(buffer, buffer + 21);
  ZENDRA();
  ZENDRA();
  const auto q = queue();
  ASSERT_EQ(q.size(), 2u);  // the same call twice posts twice
  for (const auto& p : q) {
    EXPECT_EQ(std::vector<unsigned char>(p.bytes.begin() + 5, p.bytes.begin() + 13),
              std::vector<unsigned char>(before.begin() + 5, before.begin() + 13));
    EXPECT_EQ(p.bytes[4], before[4]) << "byte after the code's NUL is untouched";
  }
}

TEST_F(DeductionRun, RateAtOrBelowZeroClosesTheInsuranceGate) {
  msp().Tasa_Seg.set(0);
  ZENDRA();
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(queue().empty());
}

TEST_F(DeductionRun, InfiniteInterestIsNotPosted) {
  // A 15-day period at 24 % by period on an infinite balance: the interest
  // comes out infinite and only the insurance posts.
  set_text(msp().Pag_Interes, "A");
  msp().I.set(24);
  set_period(day(2026, 6, 1), day(2026, 6, 15));
  // Answer N selects the method by period; other answers lead to the method by dates.
  vespin_set_variable("INT", "MSP:TpCalcInt", "N");
  vespin_set_balance("K1", "L1", INFINITY);
  ZENDRA();
  ASSERT_EQ(queue().size(), 1u);
  EXPECT_EQ(queue()[0].concept_code, "SEG");
  // The same loan with a finite balance does post: 10000 at 24 % for 15 days of a 360-day year is
  // 100.
  vespin_set_balance("K1", "L1", 10000);
  kordat_queue_clear();
  ZENDRA();
  ASSERT_EQ(queue().size(), 2u);
  EXPECT_EQ(queue()[0].concept_code, "INT");
  EXPECT_EQ(queue()[0].value, 100);
}

}  // namespace
}  // namespace zendra::testing
