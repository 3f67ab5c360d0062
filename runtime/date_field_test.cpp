// SPDX-License-Identifier: Apache-2.0
// Date fields: every byte pattern reads as a defined day number, and storing
// writes exactly four bytes that read back as the day stored.
#include "runtime/date_field.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

#include "runtime/calendar.h"

namespace zendra::rt {
namespace {

using Bytes = std::array<unsigned char, 4>;

// The four bytes of DAY, MONTH and YEAR in the date form.
Bytes field_of(unsigned day, unsigned month, unsigned year) {
  return {static_cast<unsigned char>(day), static_cast<unsigned char>(month), static_cast<unsigned char>(year & 0xFF),
          static_cast<unsigned char>(year >> 8)};
}

TEST(DateField, ReadsCalendarDatesAndGivesZeroForAnythingElse) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::int32_t day_number;
  };
  const Case cases[] = {
      {"empty", {0, 0, 0, 0}, 0},
      {"1.1.1", field_of(1, 1, 1), 1},
      {"1.1.1970", field_of(1, 1, 1970), 719163},
      {"29.2.2024", {29, 2, 232, 7}, 738945},
      {"29.2.2000", field_of(29, 2, 2000), static_cast<std::int32_t>(day_number(2000, 2, 29))},
      {"31.12.65535", {31, 12, 0xFF, 0xFF}, 23936166},
      {"year 0", field_of(1, 1, 0), 0},
      {"31.12 of year 0", field_of(31, 12, 0), 0},
      {"month 0", field_of(1, 0, 2024), 0},
      {"month 13", field_of(1, 13, 2024), 0},
      {"month 255", field_of(1, 255, 2024), 0},
      {"day 0", field_of(0, 5, 2024), 0},
      {"32 January", field_of(32, 1, 2024), 0},
      {"31 April", field_of(31, 4, 2024), 0},
      {"29.2.2023", field_of(29, 2, 2023), 0},
      {"29.2.1900", field_of(29, 2, 1900), 0},
      {"day 255", field_of(255, 1, 2024), 0},
      {"all ones", {0xFF, 0xFF, 0xFF, 0xFF}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(read_date(c.bytes.data()), c.day_number) << c.name;
}

TEST(DateField, StoresTheDateFormOrFourZeroBytes) {
  constexpr Bytes kZero{0, 0, 0, 0};
  struct Case {
    std::int64_t day_number;
    Bytes bytes;
  };
  const Case cases[] = {
      {738945, {29, 2, 232, 7}},
      {1, {1, 1, 1, 0}},
      {719163, {1, 1, 0xB2, 0x07}},
      {23936166, {31, 12, 0xFF, 0xFF}},
      {0, kZero},
      {-1, kZero},
      {-800'000, kZero},
      {23936167, kZero},  // 1 January 65536: no room for the year
      {std::numeric_limits<std::int64_t>::max(), kZero},
      {std::numeric_limits<std::int64_t>::min(), kZero},
  };
  for (const Case& c : cases) {
    // Sentinels around the field show that exactly four bytes are written.
    std::array<unsigned char, 6> buffer{0xAA, 0x55, 0x55, 0x55, 0x55, 0xAA};
    store_date(buffer.data() + 1, c.day_number);
    EXPECT_EQ((Bytes{buffer[1], buffer[2], buffer[3], buffer[4]}), c.bytes) << "day " << c.day_number;
    EXPECT_EQ(buffer[0], 0xAA) << "day " << c.day_number;
    EXPECT_EQ(buffer[5], 0xAA) << "day " << c.day_number;
  }
}

// The read counts days from the bytes by its own tables; it gives what the
// calendar core gives (impossible dates 0) for days 0 to 32 of months 0 to
// 13 in every year of the form, and for every day and month byte in years
// around the leap rules' edges.
TEST(DateField, ReadsAsTheCalendarCore) {
  const auto by_calendar = [](unsigned day, unsigned month, unsigned year) -> std::int64_t {
    return year != 0 && is_valid_date(year, month, day) ? day_number(year, month, day) : 0;
  };
  const auto check = [&](unsigned day, unsigned month, unsigned year) {
    const Bytes field = field_of(day, month, year);
    return read_date(field.data()) == by_calendar(day, month, year);
  };
  for (unsigned year = 0; year <= 65535; ++year) {
    for (unsigned month = 0; month <= 13; ++month) {
      for (unsigned day = 0; day <= 32; ++day) {
        if (!check(day, month, year)) FAIL() << day << "." << month << "." << year;
      }
    }
  }
  for (const unsigned year : {0u, 1u, 4u, 100u, 400u, 1900u, 2000u, 2023u, 2024u, 2100u, 65532u, 65535u}) {
    for (unsigned month = 0; month < 256; ++month) {
      for (unsigned day = 0; day < 256; ++day) {
        if (!check(day, month, year)) FAIL() << day << "." << month << "." << year;
      }
    }
  }
}

TEST(DateField, EveryStorableDayReadsBack) {
  const std::int64_t last = day_number(65535, 12, 31);
  Bytes field{};
  for (std::int64_t n = 1; n <= last; ++n) {
    store_date(field.data(), n);
    ASSERT_EQ(read_date(field.data()), n);
  }
}

}  // namespace
}  // namespace zendra::rt
