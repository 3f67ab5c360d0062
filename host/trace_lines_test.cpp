// SPDX-License-Identifier: Apache-2.0
// The declared trace lines against what the module writes: every line of a
// by-period run, a due by-dates run and a by-dates run with nothing due,
// split back into its values through the declaration and read by name.
#include "zendra/trace_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/trace.h"
#include "tests/host_fixture.h"

namespace zendra::testing {
namespace {

namespace L = trace_lines;

// A writer of LINE compiles only with values matching its slots.
template <class Line, class... Values>
concept Writable = requires(host::Trace& trace, const Values&... values) {
  trace.write<Line>(values...);
};

static_assert(Writable<L::P2, host::item::Whole, host::item::Real>);
static_assert(!Writable<L::P2, host::item::Real, host::item::Real>, "a wrong kind does not compile");
static_assert(!Writable<L::P2, host::item::Whole>, "a missing value does not compile");
static_assert(!Writable<L::P8, host::item::Text, host::item::Real, host::item::Real>, "an extra value neither");
static_assert(Writable<L::D3, host::item::Clipped, host::item::Clipped, host::item::Date, host::item::Whole,
                       host::item::Date, host::item::Whole>,
              "a slot of kind none takes no value");

// The values of RECORD read as LINE; fails the test when it is not one.
template <class Line>
L::Values<Line> read(const std::string& record) {
  const auto values = L::split<Line>(record);
  EXPECT_TRUE(values) << Line::kName << " does not read: " << record.substr(0, 120);
  return values.value_or(L::Values<Line>{});
}

class TraceLines : public HostFixture {
 protected:
  // Loan L1 of employee "E 1" (a space inside), class K1 with interest
  // concept INT, 24 % a year, a balance of 10000, traced.
  void SetUp() override {
    HostFixture::SetUp();
    set_text(msp().EMPLEADO, "E 1");
    set_text(msp().PRESTAMO, "L1");
    set_text(msp().Pag_Interes, "A");
    msp().I.set(24);
    set_text(cmp().CODIGO, "K1");
    set_text(cmp().Cpt_Int, "INT");
    vespin_set_balance("K1", "L1", 10000);
    vespin_set_variable("INT", "MSP:DebugInt", "1");
  }
};

TEST_F(TraceLines, ByPeriodLinesReadBackByName) {
  // 1 to 15 June 2026, payroll type of 15 days: 15 days over 360, so
  // 24 / 100 / 360 * 15 = 0.01 and an interest of 100.
  vespin_set_variable("INT", "MSP:TpCalcInt", "N");
  set_text(msp().Calendar, "M");
  set_period(day(2026, 6, 1), day(2026, 6, 15));
  tnm().Dias_P.set(15);
  ZENDRA();
  const std::vector<std::string> t = trace();
  ASSERT_EQ(t.size(), 9u);
  const char* const names[] = {"S1", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"};
  for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(L::line_name<L::ByPeriod>(t[i]), names[i]) << t[i].substr(0, 80);

  const auto s1 = read<L::S1>(t[0]);
  EXPECT_EQ(s1[L::S1::EMPLEADO], "E 1");
  EXPECT_EQ(s1[L::S1::TpCalcInt], "N");
  const auto p1 = read<L::P1>(t[1]);
  EXPECT_EQ(p1[L::P1::Calendar], "M");
  EXPECT_EQ(p1[L::P1::DiaPrd], "15");
  EXPECT_EQ(p1[L::P1::Dias_P], "15");
  EXPECT_EQ(read<L::P2>(t[2])[L::P2::DiaPrd], "15");
  EXPECT_EQ(read<L::P3>(t[3])[L::P3::SldTtl], "10000");
  const auto p4 = read<L::P4>(t[4]);
  EXPECT_EQ(p4[L::P4::EMPLEADO], "E 1");
  EXPECT_EQ(p4[L::P4::PrcInt], "0.01");
  EXPECT_EQ(p4[L::P4::DiaAno], "360");
  EXPECT_EQ(p4[L::P4::DiaInt], "15");
  EXPECT_EQ(read<L::P5>(t[5])[L::P5::VlrInt], "100");
  EXPECT_EQ(read<L::P6>(t[6])[L::P6::CuotaK], "0");
  const auto p7 = read<L::P7>(t[7]);
  EXPECT_EQ(p7[L::P7::VALOR], "0");
  EXPECT_EQ(p7[L::P7::Pag_Interes], "A");
  EXPECT_EQ(read<L::P8>(t[8])[L::P8::VlrInt], "100");
}

TEST_F(TraceLines, ByDatesDueLinesReadBackByName) {
  // Last interest 31 May 2026, 30-day interest period, period 1 to 30 June
  // 2026 on calendar "J": due (31 May + 30 = 30 June), 30 actual days over
  // 365.25.
  set_text(msp().Calendar, "J");
  msp().F_Ult_Int.store(day(2026, 5, 31));
  msp().Per_I.set(30);
  set_period(day(2026, 6, 1), day(2026, 6, 30));
  tnm().Dias_P.set(30);
  ZENDRA();
  const std::vector<std::string> t = trace();
  ASSERT_EQ(t.size(), 6u);
  const char* const names[] = {"S1", "D1", "D2", "D4", "D5", "D6"};
  for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(L::line_name<L::ByDates>(t[i]), names[i]) << t[i].substr(0, 80);

  EXPECT_EQ(read<L::S1>(t[0])[L::S1::TpCalcInt], "");
  EXPECT_EQ(read<L::D1>(t[1])[L::D1::Saldo], "10000");
  const auto d2 = read<L::D2>(t[2]);
  EXPECT_EQ(d2[L::D2::F_Ult_Int], "31.05.2026");
  EXPECT_EQ(d2[L::D2::Per_I], "30");
  EXPECT_EQ(d2[L::D2::NextInterest], "30.06.2026");
  EXPECT_EQ(d2[L::D2::DiasExc], "0");
  EXPECT_EQ(d2[L::D2::DueLimit], "30.06.2026");
  const auto d4 = read<L::D4>(t[3]);
  EXPECT_EQ(d4[L::D4::DiaInt], "30");
  EXPECT_EQ(d4[L::D4::FchFnlInt], "30.06.2026");
  EXPECT_EQ(d4[L::D4::F_Ini], "01.06.2026");
  EXPECT_EQ(d4[L::D4::DiaPrd], "30");
  const auto d5 = read<L::D5>(t[4]);
  EXPECT_EQ(d5[L::D5::DiaAno], "365.25");
  EXPECT_EQ(d5[L::D5::Pag_Interes], "A");
  EXPECT_EQ(d5[L::D5::CuotaK], "0");
  EXPECT_EQ(read<L::D6>(t[5])[L::D6::EMPLEADO], "E 1");
}

TEST_F(TraceLines, ByDatesNothingDueReadsD3) {
  // Last interest 15 June 2026 plus 30 days is 15 July, past the period's
  // last day 30 June: nothing is due and D3 ends the method.
  set_text(msp().Calendar, "M");
  msp().F_Ult_Int.store(day(2026, 6, 15));
  msp().Per_I.set(30);
  set_period(day(2026, 6, 1), day(2026, 6, 30));
  tnm().Dias_P.set(30);
  ZENDRA();
  const std::vector<std::string> t = trace();
  ASSERT_EQ(t.size(), 4u);
  const auto d3 = read<L::D3>(t[3]);
  EXPECT_EQ(d3[L::D3::PRESTAMO], "L1");
  EXPECT_EQ(d3[L::D3::EMPLEADO], "E 1");
  EXPECT_EQ(d3[L::D3::NotGenerated], "");
  EXPECT_EQ(d3[L::D3::F_Ult_Int], "15.06.2026");
  EXPECT_EQ(d3[L::D3::Per_I], "30");
  EXPECT_EQ(d3[L::D3::F_Fin], "30.06.2026");
  EXPECT_EQ(d3[L::D3::DiasExc], "0");
}

TEST(TraceLineSplit, RefusesARecordOfAnotherShape) {
  EXPECT_FALSE(L::split<L::P2>(" DiaPrd# 15"));                         // a slot missing
  EXPECT_FALSE(L::split<L::P2>(" DiaPrd# 15 TNM:Dias_P 15 extra"));     // more after the last value
  EXPECT_FALSE(L::split<L::P8>(" DiaPrd# 15 TNM:Dias_P 15"));           // other labels
  EXPECT_TRUE(L::split<L::P2>(" DiaPrd# 15 TNM:Dias_P 15          "));  // padding is not content
  EXPECT_FALSE(L::line_name(" something else"));
  // P5 and D6 have one shape: among all lines the first is named.
  EXPECT_EQ(L::line_name(" MSP:EMPLEADO E1 VlrInt$ 100 SldTtl$ 10000 PrcInt$ 0.01"), "P5");
}

}  // namespace
}  // namespace zendra::testing
