// SPDX-License-Identifier: Apache-2.0
// The field tables against what the module does: a call changes the loan
// record only inside the fields the table marks as filled, and reads the
// texts no further than their rooms.
#include "zendra/fields.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/host_fixture.h"

namespace zendra::testing {
namespace {

class FieldTables : public HostFixture {};

TEST_F(FieldTables, ACallWritesTheLoanRecordOnlyInItsFilledFields) {
  // Every byte of the loan record set to a pattern, then a by-dates loan with
  // no last interest date and an interest period of 0, so both are filled.
  unsigned char* bytes = kordat_buffer(KORDAT_MSP_RECORD);
  for (std::size_t i = 0; i < ZENDRA_MSP_SIZE; ++i) bytes[i] = static_cast<unsigned char>(0x40 + i % 31);
  set_text(msp().EMPLEADO, "E1");
  set_text(msp().PRESTAMO, "L1");
  set_text(msp().Pag_Interes, "A");
  set_text(msp().Calendar, "J");
  msp().F_Ini_Int.store(day(2026, 5, 31));
  msp().F_Ult_Int.store(0);
  msp().Per_I.set(0);
  set_text(cmp().CODIGO, "K1");
  set_text(cmp().Cpt_Int, "INT");
  set_period(day(2026, 6, 1), day(2026, 6, 30));
  tnm().Dias_P.set(30);
  vespin_set_balance("K1", "L1", 10000);
  const std::vector<unsigned char> before(bytes, bytes + ZENDRA_MSP_SIZE);

  ZENDRA();

  std::vector<std::string_view> changed;
  for (const fields::Field& f : fields::kMsp) {
    if (std::memcmp(before.data() + f.offset, bytes + f.offset, f.room) != 0) changed.push_back(f.name);
  }
  EXPECT_EQ(changed, (std::vector<std::string_view>{"Per_I", "F_Ult_Int"}));
  std::vector<std::string_view> filled;
  for (const fields::Field& f : fields::kMsp) {
    if (f.access == fields::Access::kFilled) filled.push_back(f.name);
  }
  EXPECT_EQ(filled, changed);
  // Outside the fields, nothing moved.
  std::vector<unsigned char> outside(before);
  for (const fields::Field& f : fields::kMsp) {
    if (f.access == fields::Access::kFilled) std::memcpy(outside.data() + f.offset, bytes + f.offset, f.room);
  }
  EXPECT_TRUE(std::equal(outside.begin(), outside.end(), bytes));
  EXPECT_EQ(msp().Per_I.get(), 30);
  EXPECT_EQ(msp().F_Ult_Int.day(), day(2026, 5, 31));
}

TEST(FieldTablesLookUp, FindsAFieldByItsName) {
  constexpr auto prestamo = fields::find(fields::kMsp, "PRESTAMO");
  static_assert(prestamo && prestamo->form == fields::Form::kText);
  EXPECT_EQ(prestamo->max_chars(), 56u);  // room 57 less the NUL
  EXPECT_EQ(fields::find(fields::kRru, "Texto")->max_chars(), 1500u);
  EXPECT_EQ(fields::find(fields::kMsp, "VALOR")->max_chars(), 0u);
  EXPECT_FALSE(fields::find(fields::kMsp, "Valor"));  // names are case-sensitive
}

}  // namespace
}  // namespace zendra::testing
