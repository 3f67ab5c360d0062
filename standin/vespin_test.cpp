// SPDX-License-Identifier: Apache-2.0
// The stand-in services find a value by its two texts read where they lie:
// every split of a key between its two texts, at every length around the
// eight-byte steps of the hash and the comparison, finds its own value and no
// other.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zendra/host.h"

namespace {

// The texts "a0", "a01", ... of LENGTH characters, made of the characters
// from FIRST on, so that texts of one length differ in their last byte.
std::string text_of(std::size_t length, char first) {
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s.push_back(static_cast<char>(first + (i * 7 + length) % 23));
  return s;
}

class StandinLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vespin_reset();
    vespin_log_calls(0);
  }
  void TearDown() override { vespin_reset(); }
};

// Every pair of lengths 0 to 19 is set, then each looked up from copies of
// its texts (other addresses): each finds its own value, and a pair whose
// texts part at another place (the same bytes but the NUL) finds nothing.
TEST_F(StandinLookupTest, EveryKeyLengthFindsItsOwnValue) {
  constexpr std::size_t kMax = 20;
  for (std::size_t outer = 0; outer < kMax; ++outer) {
    for (std::size_t inner = 0; inner < kMax; ++inner) {
      const std::string o = text_of(outer, 'A');
      const std::string i = text_of(inner, 'a');
      const std::string value = std::to_string(outer) + "/" + std::to_string(inner);
      vespin_set_variable(o.c_str(), i.c_str(), value.c_str());
      vespin_set_balance(o.c_str(), i.c_str(), static_cast<double>(outer * 100 + inner) + 0.5);
    }
  }
  for (std::size_t outer = 0; outer < kMax; ++outer) {
    for (std::size_t inner = 0; inner < kMax; ++inner) {
      const std::string o = text_of(outer, 'A');
      const std::string i = text_of(inner, 'a');
      const std::string value = std::to_string(outer) + "/" + std::to_string(inner);
      // VARCPTGEN's key is the inner text, its concept code the outer.
      EXPECT_STREQ(VARCPTGEN(i.c_str(), "", "", o.c_str(), 0), value.c_str()) << outer << " " << inner;
      EXPECT_EQ(O_SLDMSP(o.c_str(), i.c_str(), 0, 0, 0), static_cast<double>(outer * 100 + inner) + 0.5);
      // The same bytes parted one later: the outer text takes the inner's
      // first byte. No key of the table is parted so.
      if (inner > 0) {
        const std::string longer = o + i.substr(0, 1);
        const std::string shorter = i.substr(1);
        EXPECT_STREQ(VARCPTGEN(shorter.c_str(), "", "", longer.c_str(), 0), "") << outer << " " << inner;
        EXPECT_EQ(O_SLDMSP(longer.c_str(), shorter.c_str(), 0, 0, 0), 0.0);
      }
      // One byte changed anywhere finds nothing.
      for (std::size_t at = 0; at < outer + inner; ++at) {
        std::string o2 = o;
        std::string i2 = i;
        char& c = at < outer ? o2[at] : i2[at - outer];
        c = static_cast<char>(c == '~' ? '}' : '~');
        EXPECT_EQ(O_SLDMSP(o2.c_str(), i2.c_str(), 0, 0, 0), 0.0) << outer << " " << inner << " " << at;
      }
    }
  }
  EXPECT_STREQ(VARCPTGEN(nullptr, "", "", nullptr, 0), "0/0");
  EXPECT_EQ(O_SLDMSP(nullptr, nullptr, 0, 0, 0), 0.5);
}

// A few entries are looked through and many are hashed: around the size
// where one gives way to the other, every balance set is found, a second set
// replaces the first, and cleared balances answer 0 while the variables
// stay. Set again after a clear, balances of other loans are found as well.
TEST_F(StandinLookupTest, BalancesAreFoundReplacedAndClearedAtEverySize) {
  for (const std::size_t count : {1, 2, 8, 9, 17, 300}) {
    vespin_reset();
    vespin_log_calls(0);
    const auto loan = [](std::size_t i) {
      char name[24];
      std::snprintf(name, sizeof name, "L%zu", i);
      return std::string(name);
    };
    vespin_set_variable("INT", "MSP:TpCalcInt", "N");
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 0; i < count; ++i) vespin_set_balance("K1", loan(i).c_str(), double(i) + 0.25 * round);
    }
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(O_SLDMSP("K1", loan(i).c_str(), 0, 0, 1), double(i) + 0.25) << count;
    EXPECT_EQ(O_SLDMSP("K1", loan(count).c_str(), 0, 0, 1), 0.0) << count;
    EXPECT_EQ(O_SLDMSP("K2", loan(0).c_str(), 0, 0, 1), 0.0) << count;

    vespin_clear_balances();
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(O_SLDMSP("K1", loan(i).c_str(), 0, 0, 1), 0.0) << count;
    EXPECT_STREQ(VARCPTGEN("MSP:TpCalcInt", "No", "No", "INT", 0), "N") << count;

    for (std::size_t i = count; i < 2 * count; ++i) vespin_set_balance("K1", loan(i).c_str(), double(i));
    for (std::size_t i = 0; i < 2 * count; ++i) {
      EXPECT_EQ(O_SLDMSP("K1", loan(i).c_str(), 0, 0, 1), i < count ? 0.0 : double(i)) << count << " " << i;
    }
  }
}

// A variable set again takes its new value, and an answer longer than the
// short buffer comes whole.
TEST_F(StandinLookupTest, VariablesTakeTheirLastValueOfAnyLength) {
  const std::string long_value(200, 'v');
  vespin_set_variable("INT", "MSP:TpCalcInt", "D");
  vespin_set_variable("INT", "MSP:TpCalcInt", long_value.c_str());
  EXPECT_EQ(std::string(VARCPTGEN("MSP:TpCalcInt", "No", "No", "INT", 0)), long_value);
  vespin_set_variable("INT", "MSP:TpCalcInt", "N");
  EXPECT_STREQ(VARCPTGEN("MSP:TpCalcInt", "No", "No", "INT", 0), "N");
  EXPECT_STREQ(VARCPTGEN("MSP:TpCalcInt", "No", "No", "SEG", 0), "");
}

}  // namespace
