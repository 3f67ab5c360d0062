// SPDX-License-Identifier: Apache-2.0
// zendra/fields.hpp - the field tables of zendra/host.h as C++ data.
//
// Each record's fields, declared once in host.h as X-macro lines, expanded
// here into a constexpr array a C++ host can loop over: to name its columns,
// read and write a row, check a text against its room, or pick out the loan
// fields the module fills in (access kFilled).
#ifndef ZENDRA_FIELDS_HPP
#define ZENDRA_FIELDS_HPP

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "zendra/host.h"

namespace zendra::fields {

// How a field's bytes hold its value (see host.h).
enum class Form {
  kText = ZENDRA_FORM_TEXT,
  kFixed = ZENDRA_FORM_FIXED,
  kReal = ZENDRA_FORM_REAL,
  kWhole = ZENDRA_FORM_WHOLE,
  kDate = ZENDRA_FORM_DATE
};

// What the module does with a field (see host.h).
enum class Access { kRead = ZENDRA_ACCESS_READ, kFilled = ZENDRA_ACCESS_FILLED, kWritten = ZENDRA_ACCESS_WRITTEN };

// One field of a record.
struct Field {
  std::string_view record;  // "MSP", "CMP", "CPR", "TNM", "RRU", "TAB_N"
  std::string_view name;    // as the host spells it: "PRESTAMO", "F_Ult_Int"
  Form form;
  std::size_t offset;  // bytes from the record's start
  std::size_t room;    // bytes the field takes
  Access access;

  // The most characters a text of this field holds: its room less the NUL
  // (a fixed text fills its room); 0 for a number or a date.
  constexpr std::size_t max_chars() const noexcept {
    return form == Form::kText ? room - 1 : form == Form::kFixed ? room : 0;
  }
};

#define ZENDRA_FIELD_ENTRY(record, field, form, offset, room, access) \
  Field{#record,  #field, static_cast<Form>(ZENDRA_FORM_##form),      \
        (offset), (room), static_cast<Access>(ZENDRA_ACCESS_##access)},
inline constexpr std::array kMsp{ZENDRA_MSP_FIELDS(ZENDRA_FIELD_ENTRY)};
inline constexpr std::array kCmp{ZENDRA_CMP_FIELDS(ZENDRA_FIELD_ENTRY)};
inline constexpr std::array kCpr{ZENDRA_CPR_FIELDS(ZENDRA_FIELD_ENTRY)};
inline constexpr std::array kTnm{ZENDRA_TNM_FIELDS(ZENDRA_FIELD_ENTRY)};
inline constexpr std::array kRru{ZENDRA_RRU_FIELDS(ZENDRA_FIELD_ENTRY)};
inline constexpr std::array kTabN{ZENDRA_TAB_N_FIELDS(ZENDRA_FIELD_ENTRY)};
#undef ZENDRA_FIELD_ENTRY

// True when FIELDS lie in offset order, none overlapping the next, all within
// a record of SIZE bytes.
template <std::size_t N>
constexpr bool well_formed(const std::array<Field, N>& fields, std::size_t size) noexcept {
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t next = i + 1 < N ? fields[i + 1].offset : size;
    if (fields[i].room == 0 || fields[i].offset + fields[i].room > next) return false;
  }
  return true;
}
static_assert(well_formed(kMsp, ZENDRA_MSP_SIZE) && well_formed(kCmp, ZENDRA_CMP_SIZE) &&
              well_formed(kCpr, ZENDRA_CPR_SIZE) && well_formed(kTnm, ZENDRA_TNM_SIZE) &&
              well_formed(kRru, ZENDRA_RRU_SIZE) && well_formed(kTabN, ZENDRA_TAB_N_SIZE));

// The field named NAME among FIELDS; nothing when there is none.
template <std::size_t N>
constexpr std::optional<Field> find(const std::array<Field, N>& fields, std::string_view name) noexcept {
  for (const Field& f : fields) {
    if (f.name == name) return f;
  }
  return std::nullopt;
}

}  // namespace zendra::fields

#endif
