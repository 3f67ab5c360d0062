// SPDX-License-Identifier: Apache-2.0
// Interest method by dates through the C API: the fills of the loan record,
// the February excess and the due test, the two year bases, the "V"
// reduction, 64-bit day sums, and the trace lines D1 to D6.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/host_fixture.h"
#include "tests/param_name.h"

namespace zendra::testing {
namespace {

// Where each line sits in the trace of one call with the switch on: S1, D1,
// D2, then D3 alone when nothing is due, or D4, D5, D6.
constexpr std::size_t kD2 = 2, kD3 = 3, kD4 = 3, kD5 = 4, kD6 = 5;  // D1 is line 1
constexpr std::size_t kDueLines = 6, kNotDueLines = 4;

const std::vector<std::string> kInterestCalls = {"VARCPTGEN|MSP:TpCalcInt|No|No|INT|0",
                                                 "VARCPTGEN|MSP:DebugInt|No|No|INT|0", "O_SLDMSP|K1|L1|0|0|1"};

struct Ymd {
  int year;
  unsigned month, day;
};

class InterestByDates : public HostFixture {
 protected:
  // The worked example: rate 24, calendar "J", last interest 31 January 2026,
  // interest period 30, mode "A", balance 10000, period 1 to 28 February 2026,
  // payroll type of 30 days. Calculation type unset, so the method by dates.
  void SetUp() override {
    HostFixture::SetUp();
    set_text(msp().EMPLEADO, "E1");
    set_text(msp().PRESTAMO, "L1");
    set_text(msp().Pag_Interes, "A");
    set_text(msp().Calendar, "J");
    msp().I.set(24);
    msp().Per_I.set(30);
    msp().F_Ult_Int.store(day(2026, 1, 31));
    set_text(cmp().CODIGO, "K1");
    set_text(cmp().Cpt_Int, "INT");
    set_period(day(2026, 2, 1), day(2026, 2, 28));
    tnm().Dias_P.set(30);
    vespin_set_balance("K1", "L1", 10000);
  }

  static std::int32_t day(Ymd d) { return HostFixture::day(d.year, d.month, d.day); }
  using HostFixture::day;

  // The interest one call posts, or nothing.
  static std::optional<double> interest() {
    ZENDRA();
    const auto q = queue();
    if (q.empty()) return std::nullopt;
    EXPECT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].concept_code, "INT");
    return q[0].value;
  }

  // The trace lines of one call with the switch on.
  static std::vector<std::string> traced() {
    vespin_set_variable("INT", "MSP:DebugInt", "1");
    ZENDRA();
    return trace();
  }

  // The characters after LABEL in LINE, up to the next space.
  static std::string item(const std::string& line, std::string_view label) {
    const auto at = line.find(label);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no \"" << label << "\" in: " << line.substr(0, line.find_last_not_of(' ') + 1);
      return {};
    }
    const auto begin = at + label.size();
    return line.substr(begin, line.find(' ', begin) - begin);
  }

  // The four bytes of a date field, or of a whole-number field.
  static std::vector<unsigned char> bytes(const host::DateField& f) { return {f.bytes, f.bytes + 4}; }
  static std::vector<unsigned char> bytes(const host::WholeField& f) { return {f.bytes, f.bytes + 4}; }
};

// ---- the worked example, on each year basis ----------------------------------

struct BasisCase {
  const char* calendar;
  const char* dia_int;  // D4 shows actual days, D5 the days the basis counts
  const char* dia_ano;
  double prc_int;  // to ten places
  double vlr_int;
};

class ByDatesWorkedExample : public InterestByDates, public ::testing::WithParamInterface<BasisCase> {};

TEST_P(ByDatesWorkedExample, PostsTheInterestOfTheBasis) {
  const BasisCase& c = GetParam();
  set_text(msp().Calendar, c.calendar);
  EXPECT_EQ(interest(), c.vlr_int);

  kordat_queue_clear();
  const auto lines = traced();
  ASSERT_EQ(lines.size(), kDueLines);
  EXPECT_EQ(queue().size(), 1u) << "the switch changes no result";
  EXPECT_EQ(queue()[0].value, c.vlr_int);
  EXPECT_EQ(item(lines[kD4], " DiaInt$ "), "28");
  EXPECT_EQ(item(lines[kD4], " FchFnlInt$ "), "28.02.2026");
  EXPECT_EQ(item(lines[kD5], " DiaInt$ "), c.dia_int);
  EXPECT_EQ(item(lines[kD5], " DiaAno$ "), c.dia_ano);
  EXPECT_NEAR(std::stod(item(lines[kD5], " PrcInt$ ")), c.prc_int, 5e-11);
  EXPECT_EQ(item(lines[kD6], " VlrInt$ "), std::to_string(static_cast<int>(c.vlr_int)));
}

INSTANTIATE_TEST_SUITE_P(Calendars, ByDatesWorkedExample,
                         ::testing::Values(BasisCase{"J", "28", "365.25", 0.0183983573, 184},
                                           BasisCase{"", "27", "360", 0.018, 180},
                                           BasisCase{"C", "27", "360", 0.018, 180},
                                           BasisCase{"N", "27", "360", 0.018, 180}),
                         [](const auto& p) { return "Calendar" + text_name(p.param.calendar); });

// ---- the fills of the loan record -------------------------------------------

struct FillCase {
  const char* name;
  std::vector<unsigned char> ult_before;  // F_Ult_Int bytes
  Ymd ini;                                // F_Ini_Int; year 0 for no date
  std::int32_t per_i_before;
  double dias_p;
  std::vector<unsigned char> ult_after;
  std::int32_t per_i_after;
  bool due;
};

const std::vector<unsigned char> kNoDate = {0, 0, 0, 0};
const std::vector<unsigned char> k31Jan2026 = {31, 1, 0xEA, 0x07};
const std::vector<unsigned char> k5Feb2026 = {5, 2, 0xEA, 0x07};

class ByDatesFills : public InterestByDates, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ByDatesFills, WriteOnlyTheTwoFieldsDueOrNot) {
  const FillCase& c = GetParam();
  std::memcpy(msp().F_Ult_Int.bytes, c.ult_before.data(), 4);
  msp().F_Ini_Int.store(c.ini.year ? day(c.ini) : 0);
  msp().Per_I.set(c.per_i_before);
  tnm().Dias_P.set(c.dias_p);
  std::vector<unsigned char> expected(kordat_buffer(KORDAT_MSP_RECORD), kordat_buffer(KORDAT_MSP_RECORD) + 256);
  std::memcpy(&expected[offsetof(host::MspRecord, F_Ult_Int)], c.ult_after.data(), 4);
  host::WholeField per_i;
  per_i.set(c.per_i_after);
  std::memcpy(&expected[offsetof(host::MspRecord, Per_I)], per_i.bytes, 4);

  EXPECT_EQ(interest().has_value(), c.due);
  EXPECT_EQ(bytes(msp().F_Ult_Int), c.ult_after);
  EXPECT_EQ(msp().Per_I.get(), c.per_i_after);
  EXPECT_EQ(std::vector<unsigned char>(kordat_buffer(KORDAT_MSP_RECORD), kordat_buffer(KORDAT_MSP_RECORD) + 256),
            expected)
      << "no other byte of the loan record changes";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByDatesFills,
    ::testing::Values(FillCase{"EmptyLastDateTakesStart", kNoDate, {2026, 1, 31}, 30, 30, k31Jan2026, 30, true},
                      FillCase{"BothFilledThoughNotDue", kNoDate, {2026, 2, 5}, 0, 30, k5Feb2026, 28, false},
                      FillCase{"LastDateKeptOverStart", k31Jan2026, {2026, 1, 1}, 30, 30, k31Jan2026, 30, true},
                      FillCase{"ZeroPeriodTakesCappedDays", k31Jan2026, {}, 0, 20, k31Jan2026, 20, true},
                      FillCase{"NegativePeriodKept", k31Jan2026, {}, -5, 30, k31Jan2026, -5, true},
                      // 31 April reads as no date; an empty start date stores four zero bytes.
                      FillCase{"ImpossibleDateWithEmptyStart", {31, 4, 0xE8, 0x07}, {}, 30, 30, kNoDate, 30, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(InterestByDates, SecondCallSeesTheFills) {
  msp().F_Ult_Int.store(0);
  msp().F_Ini_Int.store(day(2026, 2, 5));
  msp().Per_I.set(0);
  EXPECT_FALSE(interest().has_value());  // 5 February + 28 is later than 28 February + 2

  // Next period, 1 to 31 March; a changed start date is no longer looked at.
  msp().F_Ini_Int.store(day(2026, 1, 1));
  set_period(day(2026, 3, 1), day(2026, 3, 31));
  tnm().Dias_P.set(31);
  kordat_trace_clear();
  const auto lines = traced();
  ASSERT_EQ(lines.size(), kDueLines);
  EXPECT_EQ(item(lines[kD2], " MSP:F_Ult_Int "), "05.02.2026");
  EXPECT_EQ(item(lines[kD2], " MSP:Per_I "), "28");
  EXPECT_EQ(item(lines[kD4], " DiaInt$ "), "54");
  ASSERT_EQ(queue().size(), 1u);
  EXPECT_EQ(queue()[0].value, 355);  // 10000 * 0.24 / 365.25 * 54 = 354.83
  EXPECT_EQ(bytes(msp().F_Ult_Int), k5Feb2026);
  EXPECT_EQ(msp().Per_I.get(), 28);
}

// ---- February excess and the due test ---------------------------------------

struct DueCase {
  const char* name;
  Ymd last;
  std::int32_t per_i;
  Ymd period_end;  // the period runs from the 1st of its month
  const char* excess;
  const char* limit;
  bool due;
};

class ByDatesDueTest : public InterestByDates, public ::testing::WithParamInterface<DueCase> {};

TEST_P(ByDatesDueTest, PushesFebruaryEndsAndCountsEqualityAsDue) {
  const DueCase& c = GetParam();
  msp().F_Ult_Int.store(day(c.last));
  msp().Per_I.set(c.per_i);
  set_period(day(c.period_end.year, c.period_end.month, 1), day(c.period_end));
  tnm().Dias_P.set(31);
  const auto lines = traced();
  ASSERT_EQ(lines.size(), c.due ? kDueLines : kNotDueLines);
  EXPECT_EQ(item(lines[kD2], " DiasExc# "), c.excess);
  EXPECT_EQ(item(lines[kD2], " CPR:F_Fin + DiasExc# "), c.limit);
  EXPECT_EQ(lines[kD3].starts_with("Prestamo "), !c.due);
  EXPECT_EQ(queue().size(), c.due ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByDatesDueTest,
    ::testing::Values(DueCase{"Feb28NextEqualsEndPlusTwo", {2026, 1, 31}, 30, {2026, 2, 28}, "2", "02.03.2026", true},
                      DueCase{"Feb28OneDayLater", {2026, 2, 1}, 30, {2026, 2, 28}, "2", "02.03.2026", false},
                      DueCase{"Feb29NextEqualsEndPlusOne", {2024, 1, 31}, 30, {2024, 2, 29}, "1", "01.03.2024", true},
                      DueCase{"Feb29OneDayLater", {2024, 2, 1}, 30, {2024, 2, 29}, "1", "01.03.2024", false},
                      DueCase{"Feb28OfLeapYear", {2024, 1, 30}, 31, {2024, 2, 28}, "2", "01.03.2024", true},
                      DueCase{"Feb27Equal", {2026, 1, 28}, 30, {2026, 2, 27}, "0", "27.02.2026", true},
                      DueCase{"Feb27OneDayLater", {2026, 1, 29}, 30, {2026, 2, 27}, "0", "27.02.2026", false},
                      DueCase{"Mar28NoExcess", {2026, 2, 27}, 30, {2026, 3, 28}, "0", "28.03.2026", false},
                      DueCase{"Jun30Equal", {2026, 5, 31}, 30, {2026, 6, 30}, "0", "30.06.2026", true},
                      DueCase{"Jun30OneDayLater", {2026, 6, 1}, 30, {2026, 6, 30}, "0", "30.06.2026", false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- year basis: actual days or 30-day months --------------------------------

struct CountCase {
  const char* name;
  const char* calendar;
  Ymd last;
  Ymd period_end;       // the period runs from the 1st of its month, uncapped
  const char* actual;   // D4
  const char* counted;  // D5
  const char* dia_ano;
};

class ByDatesYearBasis : public InterestByDates, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ByDatesYearBasis, CountsTheInterestDays) {
  const CountCase& c = GetParam();
  set_text(msp().Calendar, c.calendar);
  msp().F_Ult_Int.store(day(c.last));
  set_period(day(c.period_end.year, c.period_end.month, 1), day(c.period_end));
  tnm().Dias_P.set(31);
  const auto lines = traced();
  ASSERT_EQ(lines.size(), kDueLines);
  EXPECT_EQ(item(lines[kD4], " DiaInt$ "), c.actual);
  EXPECT_EQ(item(lines[kD5], " DiaInt$ "), c.counted);
  EXPECT_EQ(item(lines[kD5], " DiaAno$ "), c.dia_ano);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByDatesYearBasis,
    ::testing::Values(CountCase{"Jan31ToFeb28", "", {2026, 1, 31}, {2026, 2, 28}, "28", "27", "360"},
                      CountCase{"Dec31ToJan31", "", {2025, 12, 31}, {2026, 1, 31}, "31", "30", "360"},
                      CountCase{"Jan15ToFeb15", "", {2026, 1, 15}, {2026, 2, 15}, "31", "30", "360"},
                      CountCase{"Jan31ToFeb29", "", {2024, 1, 31}, {2024, 2, 29}, "29", "28", "360"},
                      CountCase{"SpaceBeforeJ", " J", {2026, 1, 31}, {2026, 2, 28}, "28", "27", "360"},
                      CountCase{"LowerCaseJ", "j", {2026, 1, 31}, {2026, 2, 28}, "28", "27", "360"},
                      CountCase{"JWithTrailingSpaces", "J  ", {2026, 1, 31}, {2026, 2, 28}, "28", "28", "365.25"},
                      CountCase{"JDec31ToJan31", "J", {2025, 12, 31}, {2026, 1, 31}, "31", "31", "365.25"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- a capped period ends interest early -------------------------------------

struct CapCase {
  double dias_p;
  const char* dia_prd;
  const char* final_day;
};

class ByDatesCappedPeriod : public InterestByDates, public ::testing::WithParamInterface<CapCase> {};

TEST_P(ByDatesCappedPeriod, EndsInterestOnTheLastCoveredDay) {
  const CapCase& c = GetParam();
  msp().F_Ult_Int.store(day(2025, 12, 31));
  set_period(day(2026, 1, 1), day(2026, 1, 31));
  tnm().Dias_P.set(c.dias_p);
  const auto lines = traced();
  ASSERT_EQ(lines.size(), kDueLines);
  EXPECT_EQ(item(lines[kD4], " DiaPrd# "), c.dia_prd);
  EXPECT_EQ(item(lines[kD4], " FchFnlInt$ "), c.final_day);
  EXPECT_EQ(item(lines[kD4], " DiaInt$ "), c.dia_prd);  // from 31 December
}

INSTANTIATE_TEST_SUITE_P(DiasP, ByDatesCappedPeriod,
                         ::testing::Values(CapCase{30, "30", "30.01.2026"}, CapCase{30.9, "30", "30.01.2026"},
                                           CapCase{31, "31", "31.01.2026"}, CapCase{45, "31", "31.01.2026"}),
                         [](const auto& p) { return "DiasP" + number_name(p.param.dias_p); });

// ---- the "V" reduction -------------------------------------------------------

struct ReductionCase {
  const char* name;
  const char* pag_interes;
  double valor;
  double balance;
  std::optional<double> posted;
};

class ByDatesReduction : public InterestByDates, public ::testing::WithParamInterface<ReductionCase> {
 protected:
  // PrcInt$ 0.02: rate 24 over 30 days of 30-day months, 31 December to
  // 31 January.
  void SetUp() override {
    InterestByDates::SetUp();
    set_text(msp().Calendar, "");
    msp().F_Ult_Int.store(day(2025, 12, 31));
    set_period(day(2026, 1, 1), day(2026, 1, 31));
    tnm().Dias_P.set(31);
  }
};

TEST_P(ByDatesReduction, SubtractsTheRoundedReductionUnlessBelowZero) {
  const ReductionCase& c = GetParam();
  set_text(msp().Pag_Interes, c.pag_interes);
  msp().VALOR.set(c.valor);
  vespin_set_balance("K1", "L1", c.balance);
  EXPECT_EQ(interest(), c.posted);
}

INSTANTIATE_TEST_SUITE_P(Cases, ByDatesReduction,
                         ::testing::Values(
                             // 8 - round((900 - 8) * 0.02 = 17.84) = -10
                             ReductionCase{"LeavesBelowZero", "V", 900, 400, std::nullopt},
                             ReductionCase{"OtherModeKeeps", "A", 900, 400, 8},
                             ReductionCase{"ZeroValueKeeps", "V", 0, 400, 8},
                             ReductionCase{"NegativeValueKeeps", "V", -100, 400, 8},
                             // 8 - round(5.84): rounded before it is subtracted
                             ReductionCase{"RoundedFirst", "V", 300, 400, 2},
                             ReductionCase{"DownToZero", "V", 400, 400, std::nullopt},
                             // round((1 - 80) * 0.02 = -1.58) = -2 would raise 80 to 82
                             ReductionCase{"InterestAboveValueSkipsIt", "V", 1, 4000, 80}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(InterestByDates, TraceShowsTheInterestBeforeTheReduction) {
  set_text(msp().Calendar, "");
  msp().F_Ult_Int.store(day(2025, 12, 31));
  set_period(day(2026, 1, 1), day(2026, 1, 31));
  tnm().Dias_P.set(31);
  set_text(msp().Pag_Interes, "V");
  msp().VALOR.set(900);
  vespin_set_balance("K1", "L1", 400);
  const auto lines = traced();
  ASSERT_EQ(lines.size(), kDueLines) << "no line follows the reduction";
  EXPECT_EQ(item(lines[kD6], " VlrInt$ "), "8");
  EXPECT_TRUE(queue().empty());
}

// ---- negative interest days --------------------------------------------------

struct NegativeCase {
  const char* name;
  double dias_p;
  Ymd last;
  std::int32_t per_i;
  const char* dia_int;
  const char* vlr_int;  // D6, before the floor
};

class ByDatesNegativeDays : public InterestByDates, public ::testing::WithParamInterface<NegativeCase> {};

TEST_P(ByDatesNegativeDays, PostNothingEvenWithTheReduction) {
  const NegativeCase& c = GetParam();
  set_text(msp().Pag_Interes, "V");
  msp().VALOR.set(900);
  msp().F_Ult_Int.store(day(c.last));
  msp().Per_I.set(c.per_i);
  set_period(day(2026, 1, 1), day(2026, 1, 31));
  tnm().Dias_P.set(c.dias_p);
  const auto lines = traced();
  ASSERT_EQ(lines.size(), kDueLines);
  EXPECT_EQ(item(lines[kD4], " DiaInt$ "), c.dia_int);
  EXPECT_EQ(item(lines[kD6], " VlrInt$ "), c.vlr_int);
  EXPECT_TRUE(queue().empty()) << "a reduction below zero is skipped";
}

INSTANTIATE_TEST_SUITE_P(Cases, ByDatesNegativeDays,
                         ::testing::Values(
                             // interest ends on 20 January; 25 January + 5 is due on 31 January
                             NegativeCase{"CappedPeriod", 20, {2026, 1, 25}, 5, "-5", "-33"},
                             // 10 February - 20 is due; interest runs back from 10 February
                             NegativeCase{"NegativeInterestPeriod", 31, {2026, 2, 10}, -20, "-10", "-66"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- no date to count from ---------------------------------------------------

TEST_F(InterestByDates, NoDateAtAllIsNotDue) {
  msp().F_Ult_Int.store(0);
  msp().F_Ini_Int.store(0);
  set_text(msp().Calendar, "");
  const auto lines = traced();
  ASSERT_EQ(lines.size(), kNotDueLines);
  EXPECT_EQ(lines[kD3], padded("Prestamo L1 empleado E1 Intereses No Generados  MSP:F_Ult_Int  + MSP:Per_I 30"
                               " Mayor que CPR:F_Fin 28.02.2026 +  DiasExc# 2"));
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(bytes(msp().F_Ult_Int), kNoDate);
}

// ---- the balance is asked once ----------------------------------------------

TEST_F(InterestByDates, AsksTheBalanceOnceDueOrNot) {
  const std::int32_t last_dates[] = {day(2026, 1, 31), day(2026, 2, 1), 0};  // due, not due, no date
  for (const std::int32_t last : last_dates) {
    vespin_clear_calls();
    kordat_queue_clear();
    msp().F_Ult_Int.store(last);
    ZENDRA();
    EXPECT_EQ(calls(), kInterestCalls) << "last interest day " << last;
    EXPECT_EQ(queue().size(), last == day(2026, 1, 31) ? 1u : 0u);
  }
}

// ---- the exact lines ---------------------------------------------------------

TEST_F(InterestByDates, LinesWhenDue) {
  // The fills show in D2 and D4: last interest from the start date, and the
  // interest period from the 28 days of the period.
  msp().F_Ult_Int.store(0);
  msp().F_Ini_Int.store(day(2026, 1, 31));
  msp().Per_I.set(0);
  cmp().Vlr_I_Exc.set(250.4);
  vespin_set_balance("K1", "L1", 10250.6);
  const std::vector<std::string> expected = {
      padded(" MSP:EMPLEADO E1 LOC:TpCalcInt "),
      padded(" MSP:EMPLEADO E1 SldTtl$ 10000 Saldo$ 10250.6 CMP:Vlr_I_Exc 250.4"),
      padded(" MSP:EMPLEADO E1 MSP:F_Ult_Int 31.01.2026 MSP:Per_I 28 MSP:F_Ult_Int + MSP:Per_I28.02.2026"
             " CPR:F_Fin 28.02.2026 DiasExc# 2 CPR:F_Fin + DiasExc# 02.03.2026"),
      padded(" DiaInt$ 28 FchFnlInt$ 28.02.2026 MSP:F_Ult_Int31.01.2026 CPR:F_Fin 28.02.2026"
             " CPR:F_Ini 01.02.2026 DiaPrd# 28"),
      padded(" MSP:EMPLEADO E1 PrcInt$ 0.0183983572895277 MSP:I 24 DiaAno$ 365.25 DiaInt$ 28"
             " MSP:Pag_Interes A CuotaK$ 0"),
      padded(" MSP:EMPLEADO E1 VlrInt$ 184 SldTtl$ 10000 PrcInt$ 0.0183983572895277"),
  };
  EXPECT_EQ(traced(), expected);
  ASSERT_EQ(queue().size(), 1u);
  EXPECT_EQ(queue()[0].value, 184);
}

TEST_F(InterestByDates, LinesWhenNotDue) {
  // Texts keep their trailing spaces except in D3, which clips them.
  set_text(msp().EMPLEADO, "E1  ");
  set_text(msp().PRESTAMO, "L1 ");
  vespin_set_balance("K1", "L1 ", 10250.6);
  msp().F_Ult_Int.store(0);
  msp().F_Ini_Int.store(day(2026, 2, 5));
  msp().Per_I.set(0);
  cmp().Vlr_I_Exc.set(250.4);
  const std::vector<std::string> expected = {
      padded(" MSP:EMPLEADO E1   LOC:TpCalcInt "),
      padded(" MSP:EMPLEADO E1   SldTtl$ 10000 Saldo$ 10250.6 CMP:Vlr_I_Exc 250.4"),
      padded(" MSP:EMPLEADO E1   MSP:F_Ult_Int 05.02.2026 MSP:Per_I 28 MSP:F_Ult_Int + MSP:Per_I05.03.2026"
             " CPR:F_Fin 28.02.2026 DiasExc# 2 CPR:F_Fin + DiasExc# 02.03.2026"),
      padded("Prestamo L1 empleado E1 Intereses No Generados  MSP:F_Ult_Int 05.02.2026 + MSP:Per_I 28"
             " Mayor que CPR:F_Fin 28.02.2026 +  DiasExc# 2"),
  };
  EXPECT_EQ(traced(), expected);
  EXPECT_TRUE(queue().empty());
}

// ---- day sums beyond 32 bits -------------------------------------------------

TEST_F(InterestByDates, HugeInterestPeriodDoesNotWrap) {
  // 31 January 2026 + 2147483647 days lies in the year 5881636; a 32-bit sum
  // would wrap below the period's end and make the interest due.
  msp().Per_I.set(2147483647);
  const auto lines = traced();
  ASSERT_EQ(lines.size(), kNotDueLines);
  EXPECT_EQ(item(lines[kD2], " MSP:F_Ult_Int + MSP:Per_I"), "10.08.5881636");
  EXPECT_EQ(item(lines[kD3], " + MSP:Per_I "), "2147483647");
  EXPECT_TRUE(queue().empty());
}

TEST_F(InterestByDates, LastCoveredDayBelowTheWholeRangeDoesNotWrap) {
  // An empty period start and a period of -2147483648 days put the last
  // covered day at -2147483649; a 32-bit sum would wrap to the top of the
  // range and let interest run to 28 February.
  cpr().F_Ini.store(0);
  tnm().Dias_P.set(-1e10);
  const auto lines = traced();
  ASSERT_EQ(lines.size(), kDueLines);
  EXPECT_EQ(lines[kD4], padded(" DiaInt$ -2148223296 FchFnlInt$  MSP:F_Ult_Int31.01.2026 CPR:F_Fin 28.02.2026"
                               " CPR:F_Ini  DiaPrd# -2147483648"));
  EXPECT_TRUE(queue().empty());
}

}  // namespace
}  // namespace zendra::testing
