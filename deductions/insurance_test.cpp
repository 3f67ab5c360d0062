// SPDX-License-Identifier: Apache-2.0
// Loan insurance through the C API: threshold, day count, base, premium.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/host_fixture.h"
#include "tests/param_name.h"

namespace zendra::testing {
namespace {

class Insurance : public HostFixture {
 protected:
  // A loan of value 500 at rate 3 on class K1, insurance concept SEG, no
  // interest concept, a 20-day period (1 to 20 June 2026), payroll type with
  // 30 days, multiplier 2 and divisor 1, balance 900.
  void SetUp() override {
    HostFixture::SetUp();
    set_text(msp().PRESTAMO, "L1");
    msp().VALOR.set(500);
    msp().Tasa_Seg.set(3);
    set_text(cmp().CODIGO, "K1");
    set_text(cmp().Cpt_Seg, "SEG");
    cmp().Vlr_Min_Seg.set(0);
    set_period(day(2026, 6, 1), day(2026, 6, 20));
    tnm().Dias_P.set(30);
    tnm().Fac_Seg_N.set(2);
    tnm().Fac_Seg_D.set(1);
    vespin_set_balance("K1", "L1", 900);
  }

  // The premium posted by one call under CONCEPT_CODE (cut to four
  // characters), or NaN when nothing was posted.
  double premium_of(const std::string& concept_code) {
    ZENDRA();
    const auto q = queue();
    if (q.empty()) return std::nan("");
    EXPECT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].concept_code, concept_code.substr(0, 4));
    return q[0].value;
  }
  double premium() { return premium_of("SEG"); }
};

TEST_F(Insurance, WorkedExamplePostsUnroundedPremium) {
  // 3 % of 500 for 20 days at factors 2 / 1, per mille: 0.6.
  EXPECT_DOUBLE_EQ(premium(), 0.6);
  EXPECT_EQ(calls(), (std::vector<std::string>{"O_SLDMSP|K1|L1|0|0|1", "VARCPTGEN|Seguro|No|No|SEG|0"}));
}

// A text whose room holds no NUL goes to the services as its whole room and
// not one byte of the field after it; one whose room holds its NUL as its
// characters before it.
TEST_F(Insurance, TextsGoToTheServicesWithinTheirRooms) {
  const std::string codigo(10, 'K');
  const std::string prestamo(57, 'L');
  const std::string concept_code(13, 'S');
  set_text(cmp().CODIGO, codigo);
  set_text(msp().PRESTAMO, prestamo);
  set_text(cmp().Cpt_Seg, concept_code);
  cmp().Cpt_Int.bytes[0] = 'X';                    // the byte after CMP:CODIGO's room
  msp().F_Ini_Int.bytes[0] = 'Y';                  // the byte after MSP:PRESTAMO's room
  cmp().Vlr_Min_Seg.set(std::ldexp(0x5A, -1074));  // a tiny minimum whose first byte, after Cpt_Seg's room, is 'Z'
  vespin_set_balance(codigo.c_str(), prestamo.c_str(), 900);
  EXPECT_DOUBLE_EQ(premium_of(concept_code), 0.6);
  EXPECT_EQ(calls(), (std::vector<std::string>{"O_SLDMSP|" + codigo + "|" + prestamo + "|0|0|1",
                                               "VARCPTGEN|Seguro|No|No|" + concept_code + "|0"}));
}

TEST_F(Insurance, ValueAtTheMinimumCallsNoService) {
  cmp().Vlr_Min_Seg.set(500);
  EXPECT_TRUE(std::isnan(premium()));
  EXPECT_TRUE(calls().empty());
  cmp().Vlr_Min_Seg.set(499.99);
  EXPECT_FALSE(std::isnan(premium()));
}

TEST_F(Insurance, NonFiniteLoanValueCallsNoService) {
  msp().VALOR.set(std::nan(""));
  EXPECT_TRUE(std::isnan(premium()));
  EXPECT_TRUE(calls().empty());
}

struct DayCase {
  const char* name;
  int first_day, last_day;  // of January 2026, or of February for the 28-day case
  unsigned month;
  double dias_p;
  int expected_days;  // 0 and below: nothing posted
  double premium;     // 3 % of 500 at factors 2 / 1: 0.03 a day
};

class InsuranceDays : public Insurance, public ::testing::WithParamInterface<DayCase> {};

TEST_P(InsuranceDays, CountsPeriodDaysCappedByPayrollType) {
  const DayCase& c = GetParam();
  set_period(day(2026, c.month, static_cast<unsigned>(c.first_day)),
             day(2026, c.month, static_cast<unsigned>(c.last_day)));
  tnm().Dias_P.set(c.dias_p);
  const double p = premium();
  if (c.expected_days <= 0) {
    EXPECT_TRUE(std::isnan(p));
  } else {
    EXPECT_DOUBLE_EQ(p, c.premium);
  }
  EXPECT_EQ(calls().size(), 2u);  // both services are asked whatever the count
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InsuranceDays,
    ::testing::Values(DayCase{"Month31Cap30", 1, 31, 1, 30, 30, 0.9}, DayCase{"Feb28Cap30", 1, 28, 2, 30, 28, 0.84},
                      DayCase{"Cap15_5Truncates", 1, 16, 1, 15.5, 15, 0.45}, DayCase{"Cap0", 1, 16, 1, 0, 0, 0},
                      DayCase{"CapAboveLeavesCount", 1, 16, 1, 45, 16, 0.48},
                      DayCase{"ReversedPeriod", 20, 1, 1, 30, -18, 0}, DayCase{"CapNegative", 1, 16, 1, -3, -3, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct FlagCase {
  const char* flag;
  bool on_balance;
};

class InsuranceFlag : public Insurance, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(InsuranceFlag, SeguroChoosesTheBase) {
  vespin_set_variable("SEG", "Seguro", GetParam().flag);
  // 3 % for 20 days at factors 2 / 1 (0.06 per mille): of the balance 900,
  // 1.08; of the loan value 500, 0.6.
  EXPECT_DOUBLE_EQ(premium(), GetParam().on_balance ? 1.08 : 0.6) << '"' << GetParam().flag << '"';
}

INSTANTIATE_TEST_SUITE_P(Flags, InsuranceFlag,
                         ::testing::Values(FlagCase{"S", true}, FlagCase{"s", true}, FlagCase{"S   ", true},
                                           FlagCase{"S   X", true},  // beyond the fourth: never seen
                                           FlagCase{" S", false}, FlagCase{"SI", false}, FlagCase{"Sx", false},
                                           FlagCase{"", false}, FlagCase{"N", false}, FlagCase{"\tS", false}),
                         [](const auto& param_info) { return "Flag" + text_name(param_info.param.flag); });

TEST_F(Insurance, NoPremiumWithoutPositiveBalance) {
  for (const char* flag : {"S", "N"}) {
    for (double balance : {0.0, -100.0, std::nan("")}) {
      vespin_set_variable("SEG", "Seguro", flag);
      vespin_set_balance("K1", "L1", balance);
      kordat_queue_clear();
      vespin_clear_calls();
      EXPECT_TRUE(std::isnan(premium())) << flag << ' ' << balance;
      EXPECT_EQ(calls().size(), 2u);
    }
  }
}

TEST_F(Insurance, FactorsThatGiveNoFinitePositivePremium) {
  struct {
    double n, d;
  } const cases[] = {{0, 1}, {2, 0}, {-2, 1}, {std::nan(""), 1}, {INFINITY, 1}, {0, 0}};
  for (const auto& c : cases) {
    tnm().Fac_Seg_N.set(c.n);
    tnm().Fac_Seg_D.set(c.d);
    kordat_queue_clear();
    EXPECT_TRUE(std::isnan(premium())) << c.n << '/' << c.d;
  }
}

TEST_F(Insurance, RateAtOrBelowZeroSkipsTheComputation) {
  for (double rate : {0.0, -1.0, std::nan("")}) {
    msp().Tasa_Seg.set(rate);
    EXPECT_TRUE(std::isnan(premium())) << rate;
    EXPECT_TRUE(calls().empty());
  }
}

}  // namespace
}  // namespace zendra::testing
