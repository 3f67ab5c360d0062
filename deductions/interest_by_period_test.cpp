// SPDX-License-Identifier: Apache-2.0
// Interest method by period through the C API: day count, balance, year,
// interest, floor, instalment cap, trace lines and what the run posts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/host_fixture.h"
#include "tests/param_name.h"

namespace zendra::testing {
namespace {

// Entries of the service call log as calls() returns them. AsksTheBalanceOnce and
// InterestThenInsurance compare the log with whole lists of these, so a repeated, dropped or
// reordered call fails there even when the posted values stay right.
const std::string kTpCalcInt = "VARCPTGEN|MSP:TpCalcInt|No|No|INT|0";
const std::string kDebugInt = "VARCPTGEN|MSP:DebugInt|No|No|INT|0";
const std::string kBalance = "O_SLDMSP|K1|L1|0|0|1";
const std::string kSeguro = "VARCPTGEN|Seguro|No|No|SEG|0";

// Each test starts from the loan set up here, changes the fields it is about, runs ZENDRA() and
// reads the queue or the trace. On the unchanged defaults the fraction is 24 / 100 / 360 * 15 =
// 0.01, so a balance of 10000 posts 100.
class InterestByPeriod : public HostFixture {
 protected:
  // Employee E1, loan L1 of class K1 with interest concept INT (calculation
  // type "N", switch off), payment mode "A", rate 24, value 5000, no calendar,
  // no exemption, a 15-day period (1 to 15 June 2026), a payroll type of 15
  // days and a balance of 10000. No insurance concept.
  void SetUp() override {
    HostFixture::SetUp();
    set_text(msp().EMPLEADO, "E1");
    set_text(msp().PRESTAMO, "L1");
    set_text(msp().Pag_Interes, "A");
    msp().VALOR.set(5000);
    msp().I.set(24);
    set_text(cmp().CODIGO, "K1");
    set_text(cmp().Cpt_Int, "INT");
    set_days(15);
    tnm().Dias_P.set(15);
    vespin_set_balance("K1", "L1", 10000);
    // "N" is what brings the run into the method by period; with the calculation type unset the
    // run counts interest by dates and writes other trace lines.
    vespin_set_variable("INT", "MSP:TpCalcInt", "N");
  }

  // The switch is a variable of the concept INT, held outside the loan record, so turning it on or
  // off leaves the fields a test has set as they are.
  static void switch_on() { vespin_set_variable("INT", "MSP:DebugInt", "1"); }
  static void switch_off() { vespin_set_variable("INT", "MSP:DebugInt", "0"); }

  // A period of DAYS days from 1 June 2026.
  static void set_days(int days) { set_period(day(2026, 6, 1), day(2026, 6, 1) + days - 1); }

  // Insurance concept SEG at rate 3 with factors 2 and 1: a premium of
  // 3 / 100 * 5000 * 15 * 2 / 1000 = 4.5 on the default loan.
  static void add_insurance(const char* code = "SEG") {
    // The code is a parameter so that a test can give insurance the same concept as interest. An
    // insured loan posts a second entry, which posted_interest() does not accept, so insured tests
    // call ZENDRA() themselves.
    set_text(cmp().Cpt_Seg, code);
    msp().Tasa_Seg.set(3);
    tnm().Fac_Seg_N.set(2);
    tnm().Fac_Seg_D.set(1);
  }

  // Forgets the queue, the trace and the call log of earlier calls.
  static void clear_outputs() {
    // Needed between two calls in one test: posted_interest() accepts at most one entry, line()
    // counts from the first line held, and the call log is compared whole. The fields of the
    // records are not touched here.
    kordat_queue_clear();
    kordat_trace_clear();
    vespin_clear_calls();
  }

  // The interest one call posts, or 0 when it posts none.
  static double posted_interest() {
    ZENDRA();
    const auto q = queue();
    // The result 0 stands for an empty queue, so this helper cannot tell a missing posting from a
    // posting of 0. A second entry is reported as a failure, but the first value is still
    // returned.
    EXPECT_LE(q.size(), 1u);
    if (q.empty()) return 0;
    EXPECT_EQ(q[0].concept_code, "INT");
    return q[0].value;
  }

  // Trace line I (0 is S1, 1 is P1, ... 8 is P8) without its padding.
  static std::string line(std::size_t i) {
    const auto t = trace();
    // A missing line comes back as a readable marker, so the comparison fails with the line's
    // index in the message instead of indexing past the end. Clipping also removes spaces that
    // belong to a text at the end of a line; tests that care about those use padded() and the
    // whole trace.
    if (i >= t.size()) return "<no line " + std::to_string(i) + ">";
    const std::size_t end = t[i].find_last_not_of(' ');
    return end == std::string::npos ? std::string() : t[i].substr(0, end + 1);
  }
};

// A whole-valued real as the trace shows it.
std::string whole_text(double x) { return std::to_string(static_cast<long long>(x)); }

// ---- worked example -----------------------------------------------------------

struct ExampleCase {
  const char* calendar;
  const char* year;          // DiaAno$ as line P4 shows it
  // Fifteen significant digits, compared as text with P4; prc_int holds the same fraction as a
  // number, as a second check on the table.
  const char* prc_int_text;  // PrcInt$ as line P4 shows it
  double prc_int;            // to ten decimal places
  double posted;
};

class WorkedExample : public InterestByPeriod, public ::testing::WithParamInterface<ExampleCase> {};

// On "J" the fraction is 24 / 100 / 365.25 * 15 = 0.009856..., and 10000 times that is 98.56,
// posted as 99. On a year of 360 it is 0.01, posted as 100.
TEST_P(WorkedExample, YearOfTheCalendarGivesFractionAndInterest) {
  const ExampleCase& c = GetParam();
  set_text(msp().Calendar, c.calendar);
  switch_on();
  EXPECT_EQ(posted_interest(), c.posted);
  EXPECT_EQ(line(4),
            std::string(" MSP:EMPLEADO E1 PrcInt$ ") + c.prc_int_text + " MSP:I 24 DiaAno$ " + c.year + " DiaInt$ 15");
  // 5e-11 is half a unit in the tenth decimal place. The text parsed here is the one P4 was just
  // compared with, so the check reaches the run's own fraction.
  EXPECT_NEAR(std::strtod(c.prc_int_text, nullptr), c.prc_int, 5e-11);
}

// Trailing spaces after "J" do not matter, but a leading space or a lower-case letter gives the
// year of 360. "C" changes nothing here because the payroll type's 15 days equal the days of the
// period.
INSTANTIATE_TEST_SUITE_P(Calendars, WorkedExample,
                         ::testing::Values(ExampleCase{"J", "365.25", "0.00985626283367556", 0.0098562628, 99},
                                           ExampleCase{"J   ", "365.25", "0.00985626283367556", 0.0098562628, 99},
                                           ExampleCase{"", "360", "0.01", 0.01, 100},
                                           ExampleCase{"X", "360", "0.01", 0.01, 100},
                                           ExampleCase{"j", "360", "0.01", 0.01, 100},
                                           ExampleCase{" J", "360", "0.01", 0.01, 100},
                                           ExampleCase{"C", "360", "0.01", 0.01, 100}),
                         [](const auto& p) { return "Calendar" + text_name(p.param.calendar); });

// ---- day count ----------------------------------------------------------------

struct DayCase {
  const char* name;
  unsigned month;  // of 2026
  unsigned first, last;
  double dias_p;
  const char* dias_p_text;
  const char* calendar;
  // The smaller of last - first + 1 and dias_p without its fraction: 1 to 31 January is 31 days,
  // and a dias_p of 30 brings it to 30.
  int p1_days;  // after the cap
  int days;     // after the calendar "C" step
  const char* year;
  double posted;
};

class DayCount : public InterestByPeriod, public ::testing::WithParamInterface<DayCase> {};

// P1 and P2 are checked apart because the calendar "C" step replaces the capped count: 1 to 28
// February gives 28 in P1 and, with 30 payroll days, 30 in P2.
TEST_P(DayCount, CapThenCalendarC) {
  const DayCase& c = GetParam();
  set_period(day(2026, c.month, c.first), day(2026, c.month, c.last));
  tnm().Dias_P.set(c.dias_p);
  set_text(msp().Calendar, c.calendar);
  switch_on();
  EXPECT_EQ(posted_interest(), c.posted);
  const std::string dias_p = std::string(" TNM:Dias_P ") + c.dias_p_text;
  EXPECT_EQ(line(1), std::string(" MSP:Calendar ") + c.calendar + " DiaPrd# " + std::to_string(c.p1_days) + dias_p);
  EXPECT_EQ(line(2), " DiaPrd# " + std::to_string(c.days) + dias_p);
  const std::string year_and_days = std::string(" DiaAno$ ") + c.year + " DiaInt$ " + std::to_string(c.days);
  // The table holds no fraction, so just the end of P4 is compared; the posted amount covers the
  // fraction indirectly.
  EXPECT_TRUE(line(4).ends_with(year_and_days)) << line(4);
}

// Posted amounts follow from 10000 * 0.24 / year * days: 28 days on 360 give 186.67, so 187, and
// 30 days on 365.25 give 197.13, so 197. Unlike "J", the letter "C" is accepted in lower case, yet
// a leading space defeats both. A dias_p of 15.9 counts as 15 whether it caps 16 days or raises
// 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, DayCount,
    ::testing::Values(DayCase{"Month31Cap30", 1, 1, 31, 30, "30", "", 30, 30, "360", 200},
                      DayCase{"Feb28Cap30", 2, 1, 28, 30, "30", "", 28, 28, "360", 187},
                      DayCase{"Month31CalendarC", 1, 1, 31, 30, "30", "C", 30, 30, "360", 200},
                      DayCase{"Feb28CalendarC", 2, 1, 28, 30, "30", "C", 28, 30, "360", 200},
                      DayCase{"Cap15_9Truncates", 1, 1, 16, 15.9, "15.9", "", 15, 15, "360", 100},
                      DayCase{"CalendarCTruncatesUpward", 6, 1, 10, 15.9, "15.9", "C", 10, 15, "360", 100},
                      DayCase{"CalendarCAboveCap", 1, 1, 16, 15.9, "15.9", "C", 15, 15, "360", 100},
                      DayCase{"LowerCaseC", 2, 1, 28, 30, "30", "c", 28, 30, "360", 200},
                      DayCase{"CWithTrailingSpaces", 2, 1, 28, 30, "30", "C  ", 28, 30, "360", 200},
                      DayCase{"LeadingSpaceIsNotC", 2, 1, 28, 30, "30", " C", 28, 28, "360", 187},
                      DayCase{"CalendarJ", 6, 1, 15, 15, "15", "J", 15, 15, "365.25", 99},
                      DayCase{"JWithTrailingSpaces", 1, 1, 31, 30, "30", "J  ", 30, 30, "365.25", 197},
                      DayCase{"LowerCaseJIs360", 6, 1, 15, 15, "15", "j", 15, 15, "360", 100},
                      DayCase{"LeadingSpaceIsNotJ", 6, 1, 15, 15, "15", " J", 15, 15, "360", 100}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct OddPeriodCase {
  const char* name;
  // An empty date is stored as day 0, which the count then uses like any other day number.
  bool first_empty, last_empty;  // otherwise 15 June and 1 June 2026
  const char* calendar;
  std::int64_t p1_days;
  std::int64_t days;
  double posted;
};

const std::int64_t kJune15 = 739782;  // day number of 15 June 2026

class OddPeriod : public InterestByPeriod, public ::testing::WithParamInterface<OddPeriodCase> {};

TEST_P(OddPeriod, CountPassesThroughTheCap) {
  const OddPeriodCase& c = GetParam();
  // Stops the test if the constant is off, since the expected count of the NoLastDay case is
  // computed from it.
  ASSERT_EQ(day(2026, 6, 15), kJune15);
  set_period(c.first_empty ? 0 : day(2026, 6, 15), c.last_empty ? 0 : day(2026, 6, 1));
  set_text(msp().Calendar, c.calendar);
  switch_on();
  EXPECT_EQ(posted_interest(), c.posted);
  EXPECT_EQ(line(1),
            std::string(" MSP:Calendar ") + c.calendar + " DiaPrd# " + std::to_string(c.p1_days) + " TNM:Dias_P 15");
  EXPECT_EQ(line(2), " DiaPrd# " + std::to_string(c.days) + " TNM:Dias_P 15");
}

// The count is last - first + 1 and the cap limits it from above alone. Reversed: 1 - 15 + 1 =
// -13. No last day: 0 - 739782 + 1 = -739781. No first day: 739768 + 1, cut to 15. No dates: 0 - 0
// + 1 = 1 day, whose interest of 6.67 posts as 7. Calendar "C" discards the -13 and takes the 15
// payroll days.
INSTANTIATE_TEST_SUITE_P(Cases, OddPeriod,
                         ::testing::Values(OddPeriodCase{"Reversed", false, false, "", -13, -13, 0},
                                           OddPeriodCase{"ReversedOnCalendarC", false, false, "C", -13, 15, 100},
                                           OddPeriodCase{"NoLastDay", false, true, "", 1 - kJune15, 1 - kJune15, 0},
                                           OddPeriodCase{"NoFirstDayIsCapped", true, false, "", 15, 15, 100},
                                           OddPeriodCase{"NoDates", true, true, "", 1, 1, 7}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(InterestByPeriod, ReversedPeriodGivesNegativeFraction) {
  set_period(day(2026, 6, 15), day(2026, 6, 1));
  switch_on();
  EXPECT_EQ(posted_interest(), 0);
  // 0.24 / 360 * -13 is -0.008667, and 10000 times that rounds to -87. P5 is written before the
  // floor and still shows it; P6 follows the floor and shows 0.
  EXPECT_EQ(line(5), " MSP:EMPLEADO E1 VlrInt$ -87 SldTtl$ 10000 PrcInt$ -0.00866666666666667");
  EXPECT_EQ(line(6), " MSP:EMPLEADO E1 CuotaK$ 0 SldTtl$ 10000 VlrInt$ 0");
}

// ---- balance and exemption ------------------------------------------------------

struct ExemptionCase {
  double balance, exemption;
  const char* p3;
  const char* p5;
  double posted;
};

class Exemption : public InterestByPeriod, public ::testing::WithParamInterface<ExemptionCase> {};

TEST_P(Exemption, BalanceLessExemptionRoundsHalvesAwayFromZero) {
  const ExemptionCase& c = GetParam();
  vespin_set_balance("K1", "L1", c.balance);
  cmp().Vlr_I_Exc.set(c.exemption);
  switch_on();
  EXPECT_EQ(posted_interest(), c.posted);
  EXPECT_EQ(line(3), c.p3);
  EXPECT_EQ(line(5), c.p5);
}

INSTANTIATE_TEST_SUITE_P(
    Halves, Exemption,
    ::testing::Values(ExemptionCase{10000.5, 9000, " MSP:EMPLEADO E1 SldTtl$ 1001 CMP:Vlr_I_Exc 9000",
                                    " MSP:EMPLEADO E1 VlrInt$ 10 SldTtl$ 1001 PrcInt$ 0.01", 10},
                      ExemptionCase{8999.5, 10000, " MSP:EMPLEADO E1 SldTtl$ -1001 CMP:Vlr_I_Exc 10000",
                                    " MSP:EMPLEADO E1 VlrInt$ -10 SldTtl$ -1001 PrcInt$ 0.01", 0},
                      ExemptionCase{12345.67, 0.17, " MSP:EMPLEADO E1 SldTtl$ 12346 CMP:Vlr_I_Exc 0.17",
                                    " MSP:EMPLEADO E1 VlrInt$ 123 SldTtl$ 12346 PrcInt$ 0.01", 123}),
    [](const auto& p) { return "Balance" + number_name(p.param.balance) + "Less" + number_name(p.param.exemption); });

// 500 - 800 leaves -300, whose interest of -3 is floored to 0. The instalment 0 is then above -300
// + 0 and drops to -300; P6 and P7 show it before and after that step.
TEST_F(InterestByPeriod, ExemptionAboveBalanceLowersTheInstalment) {
  vespin_set_balance("K1", "L1", 500);
  cmp().Vlr_I_Exc.set(800);
  switch_on();
  EXPECT_EQ(posted_interest(), 0);
  EXPECT_EQ(line(5), " MSP:EMPLEADO E1 VlrInt$ -3 SldTtl$ -300 PrcInt$ 0.01");  // before the floor
  EXPECT_EQ(line(6), " MSP:EMPLEADO E1 CuotaK$ 0 SldTtl$ -300 VlrInt$ 0");      // before the cap
  EXPECT_EQ(line(7), " MSP:EMPLEADO E1 CuotaK$ -300 MSP:VALOR 5000 PrcInt$ 0.01 VlrInt$ 0 MSP:Pag_Interes A");
  EXPECT_EQ(line(8), " MSP:EMPLEADO E1 VlrInt$ 0");
}

TEST_F(InterestByPeriod, InterestRoundsItsDecimalForm) {
  // 2100 * (12 / 100 / 360 * 5) is 3.4999999999999996 in binary, 3.5 in
  // fifteen digits: the interest is 4.
  vespin_set_balance("K1", "L1", 2100);
  msp().I.set(12);
  // Five days stay under the cap of 15 and reach the fraction unchanged. Rounding the raw binary
  // product would post 3.
  set_days(5);
  EXPECT_EQ(posted_interest(), 4);
}

// The missing value passes through both roundings, so P5 shows nan twice, and the floor then turns
// the interest into 0. The balance stays nan, a comparison with nan is false, and the instalment
// therefore keeps its 0.
TEST_F(InterestByPeriod, BalanceWithNoValuePostsNothing) {
  vespin_set_balance("K1", "L1", std::nan(""));
  switch_on();
  EXPECT_EQ(posted_interest(), 0);
  EXPECT_EQ(line(5), " MSP:EMPLEADO E1 VlrInt$ nan SldTtl$ nan PrcInt$ 0.01");
  EXPECT_EQ(line(7), " MSP:EMPLEADO E1 CuotaK$ 0 MSP:VALOR 5000 PrcInt$ 0.01 VlrInt$ 0 MSP:Pag_Interes A");
}

// ---- rate ---------------------------------------------------------------------

TEST_F(InterestByPeriod, RateZeroPostsNoInterest) {
  msp().I.set(0);
  // Insurance is added to show that a rate of 0 drops the interest posting alone and the run still
  // goes on to post the premium.
  add_insurance();
  switch_on();
  ZENDRA();
  const auto q = queue();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].concept_code, "SEG");
  EXPECT_EQ(line(4), " MSP:EMPLEADO E1 PrcInt$ 0 MSP:I 0 DiaAno$ 360 DiaInt$ 15");
  EXPECT_EQ(line(8), " MSP:EMPLEADO E1 VlrInt$ 0");
}

// ---- loans across calendars, caps, exemptions, rates and balances ------------

struct LoanCase {
  const char* name;
  const char* calendar;
  int days;  // from 1 June 2026
  double dias_p, balance, exemption, rate;
  double posted;  // 0: nothing posted
  // sld_ttl is the balance less the exemption after rounding, and cuota_k is the instalment after
  // its cap, as P7 shows it.
  double sld_ttl, cuota_k;
};

class Loans : public InterestByPeriod, public ::testing::WithParamInterface<LoanCase> {};

// Runs each loan twice, first silent and then traced, to prove that the trace lines have no effect
// on the posting. The second run can be compared because the method reads the same records and
// balance again.
TEST_P(Loans, PostTheSameWithSwitchOnAndOff) {
  const LoanCase& c = GetParam();
  set_text(msp().Calendar, c.calendar);
  set_days(c.days);
  tnm().Dias_P.set(c.dias_p);
  vespin_set_balance("K1", "L1", c.balance);
  cmp().Vlr_I_Exc.set(c.exemption);
  msp().I.set(c.rate);

  switch_off();
  EXPECT_EQ(posted_interest(), c.posted);
  // Kept for the comparison below, because clear_outputs() empties the queue before the second
  // run.
  const auto silent = queue();
  EXPECT_EQ(kordat_trace_count(), 0u);

  clear_outputs();
  switch_on();
  EXPECT_EQ(posted_interest(), c.posted);
  ASSERT_EQ(queue().size(), silent.size());
  // Loans whose interest ends at 0 post nothing, so there is no entry to compare. Comparing bytes
  // covers the whole posted message, not just its value.
  if (!silent.empty()) {
    EXPECT_EQ(queue()[0].bytes, silent[0].bytes);
  }
  // S1 and the eight lines P1 to P8; the indexes given to line() below rely on this.
  ASSERT_EQ(kordat_trace_count(), 9u);
  // P6 is written before the cap, so the instalment is still 0 here for every row, even where P7
  // shows it negative.
  EXPECT_EQ(line(6),
            " MSP:EMPLEADO E1 CuotaK$ 0 SldTtl$ " + whole_text(c.sld_ttl) + " VlrInt$ " + whole_text(c.posted));
  EXPECT_TRUE(line(7).starts_with(" MSP:EMPLEADO E1 CuotaK$ " + whole_text(c.cuota_k) + " MSP:VALOR 5000 ")) << line(7);
  EXPECT_EQ(line(8), " MSP:EMPLEADO E1 VlrInt$ " + whole_text(c.posted));
}

// CapAndExemption: 49000 * (18 / 100 / 360 * 30 = 0.015) = 735. NegativeBalanceAndRate: -10000 *
// -0.01 = 100, which passes the floor and is posted, and the instalment falls to -10000 + 100 =
// -9900. NegativeHalfOnLowerC: the count rises from 28 to 30, -250.4 rounds to -250, and -250 *
// 0.03 = -7.5 is floored to 0, leaving an instalment of -250.
INSTANTIATE_TEST_SUITE_P(
    Table, Loans,
    ::testing::Values(
        //      name                      cal   days dias_p  balance   exempt  rate  posted  SldTtl  CuotaK
        LoanCase{"J15", "J", 15, 15, 10000, 0, 24, 99, 10000, 0},
        LoanCase{"OtherCalendar30", "X", 30, 30, 10000, 0, 24, 200, 10000, 0},
        LoanCase{"CalendarCRaisesCount", "C", 10, 15.9, 10000, 0, 24, 100, 10000, 0},
        LoanCase{"CapAndExemption", "", 31, 30, 50000, 1000, 18, 735, 49000, 0},
        LoanCase{"FractionalBalanceOnJ", "J", 30, 30, 12345.67, 0.17, 12, 122, 12346, 0},
        LoanCase{"NegativeBalance", "", 15, 15, -5000, 0, 24, 0, -5000, -5000},
        LoanCase{"NegativeRate", "", 15, 15, 10000, 0, -24, 0, 10000, 0},
        LoanCase{"NegativeBalanceAndRate", "", 15, 15, -10000, 0, -24, 100, -10000, -9900},
        LoanCase{"DecimalHalf", "", 5, 30, 2100, 0, 12, 4, 2100, 0},
        LoanCase{"ExemptionEqualsBalance", "J", 15, 15, 1000, 1000, 24, 0, 0, 0},
        LoanCase{"NegativeHalfOnLowerC", "c", 28, 30, -250.4, 0, 36, 0, -250, -250},
        LoanCase{"NegativeOnJCapped", "J", 31, 30, -7777.5, 0, 6, 0, -7778, -7778}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- whole trace, byte for byte ---------------------------------------------------

TEST_F(InterestByPeriod, TraceOfTheWorkedExample) {
  set_text(msp().Calendar, "J");
  switch_on();
  ZENDRA();
  const std::vector<std::string> expected = {
      padded(" MSP:EMPLEADO E1 LOC:TpCalcInt N"),
      padded(" MSP:Calendar J DiaPrd# 15 TNM:Dias_P 15"),
      padded(" DiaPrd# 15 TNM:Dias_P 15"),
      padded(" MSP:EMPLEADO E1 SldTtl$ 10000 CMP:Vlr_I_Exc 0"),
      padded(" MSP:EMPLEADO E1 PrcInt$ 0.00985626283367556 MSP:I 24 DiaAno$ 365.25 DiaInt$ 15"),
      padded(" MSP:EMPLEADO E1 VlrInt$ 99 SldTtl$ 10000 PrcInt$ 0.00985626283367556"),
      padded(" MSP:EMPLEADO E1 CuotaK$ 0 SldTtl$ 10000 VlrInt$ 99"),
      padded(" MSP:EMPLEADO E1 CuotaK$ 0 MSP:VALOR 5000 PrcInt$ 0.00985626283367556 VlrInt$ 99 MSP:Pag_Interes A"),
      padded(" MSP:EMPLEADO E1 VlrInt$ 99"),
  };
  // Compares the full padded lines and their number, so a changed space, width or extra line fails
  // here even where the tests built on line() would pass.
  EXPECT_EQ(trace(), expected);
}

TEST_F(InterestByPeriod, TraceOfANegativeBalanceOnLowerCaseC) {
  // Texts are shown as stored, trailing spaces included.
  set_text(msp().EMPLEADO, "EMP-0042");
  // Clipped and upper-cased this is "C", so P2 shows the 30 payroll days in place of the 28 in P1.
  // The year stays 360 and the fraction is 18 / 100 / 360 * 30 = 0.015.
  set_text(msp().Calendar, "c  ");
  // Mode "V" with a value above zero must leave the interest alone in this method: P7 and P8 both
  // show the 0 that came from the floor.
  set_text(msp().Pag_Interes, "V");
  msp().VALOR.set(12500.75);
  msp().I.set(18);
  set_period(day(2026, 2, 1), day(2026, 2, 28));
  tnm().Dias_P.set(30);
  vespin_set_balance("K1", "L1", 800.4);
  cmp().Vlr_I_Exc.set(1000.9);  // 800.4 - 1000.9 is -200.5
  // Lower case and trailing spaces still select the method by period, while S1 shows the text as
  // it was stored.
  vespin_set_variable("INT", "MSP:TpCalcInt", "n  ");
  // A switch value other than "1" that also turns the trace on.
  vespin_set_variable("INT", "MSP:DebugInt", "257");
  ZENDRA();
  const std::vector<std::string> expected = {
      padded(" MSP:EMPLEADO EMP-0042 LOC:TpCalcInt n  "),
      padded(" MSP:Calendar c   DiaPrd# 28 TNM:Dias_P 30"),
      padded(" DiaPrd# 30 TNM:Dias_P 30"),
      padded(" MSP:EMPLEADO EMP-0042 SldTtl$ -201 CMP:Vlr_I_Exc 1000.9"),
      padded(" MSP:EMPLEADO EMP-0042 PrcInt$ 0.015 MSP:I 18 DiaAno$ 360 DiaInt$ 30"),
      padded(" MSP:EMPLEADO EMP-0042 VlrInt$ -3 SldTtl$ -201 PrcInt$ 0.015"),
      padded(" MSP:EMPLEADO EMP-0042 CuotaK$ 0 SldTtl$ -201 VlrInt$ 0"),
      padded(" MSP:EMPLEADO EMP-0042 CuotaK$ -201 MSP:VALOR 12500.75 PrcInt$ 0.015 VlrInt$ 0 MSP:Pag_Interes V"),
      padded(" MSP:EMPLEADO EMP-0042 VlrInt$ 0"),
  };
  EXPECT_EQ(trace(), expected);
  EXPECT_TRUE(queue().empty());
}

// ---- services and postings ------------------------------------------------------

TEST_F(InterestByPeriod, AsksTheBalanceOnce) {
  for (const char* debug : {"0", "1"}) {
    // Without this the second pass would compare a log that still holds the calls of the first.
    clear_outputs();
    vespin_set_variable("INT", "MSP:DebugInt", debug);
    ZENDRA();
    // One lookup serves both the interest and the instalment cap. With no insurance concept set,
    // neither a second balance call nor the "Seguro" variable appears.
    EXPECT_EQ(calls(), (std::vector<std::string>{kTpCalcInt, kDebugInt, kBalance})) << debug;
  }
}

TEST_F(InterestByPeriod, InterestThenInsurance) {
  add_insurance();
  ZENDRA();
  // With an insurance concept the balance is asked a second time after the interest is done, so
  // insurance does not reuse the figure of the interest step.
  EXPECT_EQ(calls(), (std::vector<std::string>{kTpCalcInt, kDebugInt, kBalance, kBalance, kSeguro}));
  const auto q = queue();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].concept_code, "INT");
  EXPECT_EQ(q[0].value, 100);
  EXPECT_EQ(q[1].concept_code, "SEG");
  // The premium keeps its fraction, unlike the interest, which is rounded to whole units; hence
  // the comparison that allows for binary rounding.
  EXPECT_DOUBLE_EQ(q[1].value, 4.5);  // 3 % of 5000 for 15 days at factors 2 / 1
}

// Equal concept codes are neither merged nor added up: the queue holds two entries, and their
// order tells interest from insurance.
TEST_F(InterestByPeriod, SameCodeForBothPostsTwice) {
  add_insurance("INT");
  ZENDRA();
  const auto q = queue();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].concept_code, "INT");
  EXPECT_EQ(q[0].value, 100);
  EXPECT_EQ(q[1].concept_code, "INT");
  EXPECT_DOUBLE_EQ(q[1].value, 4.5);  // 3 % of 5000 for 15 days at factors 2 / 1
}

TEST_F(InterestByPeriod, SwitchChangesOnlyTheTrace) {
  add_insurance();
  set_text(msp().Calendar, "J");
  ZENDRA();
  const auto silent = queue();
  const auto silent_calls = calls();
  EXPECT_EQ(kordat_trace_count(), 0u);
  clear_outputs();
  switch_on();
  ZENDRA();
  const auto traced = queue();
  ASSERT_EQ(traced.size(), 2u);
  ASSERT_EQ(silent.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(traced[i].bytes, silent[i].bytes);
  // The traced run must also ask the services the same questions in the same order, so no trace
  // line may cost a further lookup.
  EXPECT_EQ(calls(), silent_calls);
  // The insurance step adds no line of its own: the count is the same nine as for a loan without
  // insurance.
  EXPECT_EQ(kordat_trace_count(), 9u);
}

}  // namespace
}  // namespace zendra::testing
