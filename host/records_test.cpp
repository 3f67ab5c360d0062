// SPDX-License-Identifier: Apache-2.0
// Record layouts read against raw bytes placed at the offsets the host uses.
#include "host/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "runtime/calendar.h"

namespace zendra::host {
namespace {

// A raw buffer of SIZE bytes filled with a pattern, so that a field read at
// the wrong offset picks up pattern bytes instead of the value.
template <std::size_t Size>
struct Raw {
  alignas(8) std::array<unsigned char, Size> bytes;
  Raw() {
    for (std::size_t i = 0; i < Size; ++i) bytes[i] = static_cast<unsigned char>(0xA5 ^ i);
  }
  void put_real(std::size_t offset, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (std::size_t i = 0; i < 8; ++i) bytes[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
  }
  template <class Layout>
  const Layout& as() const {
    return *reinterpret_cast<const Layout*>(bytes.data());
  }
};

// Every field's offset, room and form is pinned at compile time against the
// field tables of zendra/host.h; the tests here read and write the bytes.

TEST(Records, RealFieldReadsLittleEndianAtAnOddOffset) {
  Raw<256> raw;
  raw.put_real(129, -1234.5625);  // MSP:I
  EXPECT_EQ(raw.as<MspRecord>().I.get(), -1234.5625);
}

TEST(Records, RealFieldWritesOnlyItsEightBytes) {
  Raw<21> raw;
  const auto before = raw.bytes;
  auto& entry = *reinterpret_cast<TabNEntry*>(raw.bytes.data());
  entry.Valor.set(99.0);
  Raw<21> expected;
  expected.put_real(13, 99.0);
  EXPECT_EQ(raw.bytes, expected.bytes);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 13, raw.bytes.begin()));
}

TEST(Records, WholeAndDateFields) {
  Raw<256> raw;
  const unsigned char per_i[] = {0xFE, 0xFF, 0xFF, 0xFF};  // -2
  std::memcpy(&raw.bytes[145], per_i, 4);
  const unsigned char leap_day[] = {29, 2, 232, 7};  // 29 February 2024
  std::memcpy(&raw.bytes[161], leap_day, 4);
  std::memcpy(&raw.bytes[78], leap_day, 4);
  const auto& msp = raw.as<MspRecord>();
  EXPECT_EQ(msp.Per_I.get(), -2);
  EXPECT_EQ(msp.F_Ult_Int.day(), rt::day_number(2024, 2, 29));
  EXPECT_EQ(msp.F_Ini_Int.day(), rt::day_number(2024, 2, 29));

  Raw<256> cpr_raw;
  std::memcpy(&cpr_raw.bytes[203], leap_day, 4);
  std::memcpy(&cpr_raw.bytes[207], leap_day, 4);
  EXPECT_EQ(cpr_raw.as<CprRecord>().F_Ini.day(), rt::day_number(2024, 2, 29));
  EXPECT_EQ(cpr_raw.as<CprRecord>().F_Fin.day(), rt::day_number(2024, 2, 29));
}

struct TextCase {
  const char* name;
  std::size_t offset;
  std::size_t room;
  std::function<std::string_view(const unsigned char*)> read;
};

TEST(Records, TextFieldsStopAtTheirNulOrTheirRoom) {
  // The smallest room, a room that runs to the record's end, and the
  // queue entry's concept code.
  const TextCase cases[] = {
      {"MSP:Pag_Interes", 127, 2,
       [](const unsigned char* b) { return reinterpret_cast<const MspRecord*>(b)->Pag_Interes.text(); }},
      {"MSP:Calendar", 185, 71,
       [](const unsigned char* b) { return reinterpret_cast<const MspRecord*>(b)->Calendar.text(); }},
      {"TAB_N:Concepto", 0, 5,
       [](const unsigned char* b) { return reinterpret_cast<const TabNEntry*>(b)->Concepto.text(); }},
  };
  for (const auto& c : cases) {
    // Terminated: the characters before the NUL, trailing spaces kept.
    Raw<256> raw;
    std::memcpy(&raw.bytes[c.offset], "A \0", 3);
    EXPECT_EQ(c.read(raw.bytes.data()), std::string_view("A ")) << c.name;

    // Unterminated: exactly the room, nothing of the byte after it.
    Raw<256> full;
    std::memset(&full.bytes[c.offset], 'x', c.room);
    if (c.offset + c.room < full.bytes.size()) full.bytes[c.offset + c.room] = 'y';
    EXPECT_EQ(c.read(full.bytes.data()), std::string(c.room, 'x')) << c.name;
  }
}

// The scan for the NUL goes eight bytes at a time: every NUL position in
// every room the layouts use (and the room with none) is found, whatever the
// bytes before it (0x01, 0x80 and 0xFF are the ones a word test could
// mistake) and after it.
template <std::size_t Room>
void expect_every_nul_found(std::mt19937& random) {
  constexpr unsigned char kTricky[] = {0x01, 0x7F, 0x80, 0x81, 0xFF, ' ', 'A'};
  for (std::size_t nul = 0; nul <= Room; ++nul) {
    for (int round = 0; round < 20; ++round) {
      TextField<Room> field;
      for (std::size_t i = 0; i < Room; ++i) {
        const bool after = i > nul;
        field.bytes[i] = after && random() % 3 == 0 ? 0 : kTricky[random() % std::size(kTricky)];
      }
      if (nul < Room) field.bytes[nul] = 0;
      ASSERT_EQ(field.text().size(), nul) << "room " << Room;
      ASSERT_EQ(static_cast<const void*>(field.text().data()), static_cast<const void*>(field.bytes));
    }
  }
}

TEST(Records, TextScanFindsTheFirstNulInEveryRoom) {
  std::mt19937 random(14);
  expect_every_nul_found<2>(random);
  expect_every_nul_found<5>(random);
  expect_every_nul_found<10>(random);
  expect_every_nul_found<13>(random);
  expect_every_nul_found<21>(random);
  expect_every_nul_found<57>(random);
  expect_every_nul_found<71>(random);
}

TEST(Records, FixedTraceTextIsTheWholeRecord) {
  RruRecord rru;
  std::memset(rru.Texto.bytes, ' ', sizeof rru.Texto.bytes);
  EXPECT_EQ(rru.Texto.text().size(), 1500u);
}

TEST(Records, ConceptCodeAssignCutsToFourAndTerminates) {
  Raw<21> raw;
  auto& entry = *reinterpret_cast<TabNEntry*>(raw.bytes.data());
  entry.Concepto.assign("INTERES");
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(raw.bytes.data()), 5), std::string_view("INTE\0", 5));
  entry.Concepto.assign("AB");
  EXPECT_EQ(entry.Concepto.text(), "AB");
}

}  // namespace
}  // namespace zendra::host
