// SPDX-License-Identifier: Apache-2.0
// The loan book's input rows and their columns, made from the field tables.
//
// A loan, a loan class, a period and a payroll type hold one member for each
// field of their host record (zendra/host.h), named as the field and made
// from its line, plus the few columns only the book has: a loan's row id,
// class and balance, a period's and a payroll type's id. Each row type has
// one table of its columns in book order (name, form, the most bytes a text
// holds, its part in the table, the member that holds it); the schema, the
// row reads and inserts, the scenario keys and their checks, the export and
// the filling of the host records all loop over it. A new field of a record
// is a new member and a new column without a line here.
#ifndef ZENDRA_WORKBENCH_BOOK_COLUMNS_H
#define ZENDRA_WORKBENCH_BOOK_COLUMNS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zendra/fields.hpp"
#include "zendra/host.h"

namespace zendra::workbench {

using fields::Form;

// The workbench's type for a value of form FORM (ZENDRA_FORM_*): a text, a
// real, or a whole number; a date is a day number, 0 for no date.
template <int Form>
struct FormValue {
  using type = std::int32_t;  // WHOLE, DATE
};
template <>
struct FormValue<ZENDRA_FORM_TEXT> {
  using type = std::string;
};
template <>
struct FormValue<ZENDRA_FORM_FIXED> {
  using type = std::string;
};
template <>
struct FormValue<ZENDRA_FORM_REAL> {
  using type = double;
};

#define ZENDRA_WORKBENCH_MEMBER(record, field, form, offset, room, access) \
  typename FormValue<ZENDRA_FORM_##form>::type field{};

// ---- rows -------------------------------------------------------------------

struct Period {
  std::string id;
  ZENDRA_CPR_FIELDS(ZENDRA_WORKBENCH_MEMBER)
};

struct PayrollType {
  std::string id;
  ZENDRA_TNM_FIELDS(ZENDRA_WORKBENCH_MEMBER)
};

struct LoanClass {
  ZENDRA_CMP_FIELDS(ZENDRA_WORKBENCH_MEMBER)
};

struct Loan {
  std::int64_t id = 0;  // place in book order
  ZENDRA_MSP_FIELDS(ZENDRA_WORKBENCH_MEMBER)
  std::string CODIGO;  // its loan class
  double balance = 0;  // what the balance service answers for it
  // The clerk's own columns, which no host record has: the employee's name,
  // and the day the loan ended (0: it runs on).
  std::string name;
  std::int32_t closed = 0;
};
#undef ZENDRA_WORKBENCH_MEMBER

// ---- columns ----------------------------------------------------------------

// A column's part in its table.
enum class Role {
  kRowid,   // the row id: INTEGER PRIMARY KEY, never inserted
  kKey,     // the table's key: a text, not empty
  kUnique,  // a text, not empty, no two alike
  kClass,   // a loan's class: a key of loan_classes
  kPlain    // a value
};

// One column of a row type ROW, and the member that holds it.
template <class Row>
struct Column {
  std::string_view name;
  Form form = Form::kText;
  std::size_t max_chars = 0;  // the most bytes a text holds; 0: any
  Role role = Role::kPlain;
  std::size_t offset = 0;              // where a field of the host record lies in it
  std::size_t room = 0;                // the bytes it takes there; 0: a column of the book only
  std::string Row::*text = nullptr;    // TEXT, FIXED
  double Row::*real = nullptr;         // REAL
  std::int32_t Row::*whole = nullptr;  // WHOLE, DATE
  int since = 1;                       // the book version that brought it
};

namespace detail {

template <class Row>
constexpr Column<Row> column(std::string_view name, Form form, std::size_t max_chars, Role role,
                             std::string Row::*member) {
  return {name, form, max_chars, role, 0, 0, member, nullptr, nullptr, 1};
}
template <class Row>
constexpr Column<Row> column(std::string_view name, Form form, std::size_t max_chars, Role role, double Row::*member) {
  return {name, form, max_chars, role, 0, 0, nullptr, member, nullptr, 1};
}
template <class Row>
constexpr Column<Row> column(std::string_view name, Form form, std::size_t max_chars, Role role,
                             std::int32_t Row::*member) {
  return {name, form, max_chars, role, 0, 0, nullptr, nullptr, member, 1};
}

// The column of field NAME of the record FIELDS, held by MEMBER.
template <class Row, std::size_t N, class Member>
constexpr Column<Row> field_column(const std::array<fields::Field, N>& record, std::string_view name, Member member,
                                   Role role = Role::kPlain) {
  const fields::Field f = *fields::find(record, name);
  Column<Row> c = column<Row>(f.name, f.form, f.max_chars(), role, member);
  c.offset = f.offset;
  c.room = f.room;
  return c;
}

#define ZENDRA_WORKBENCH_COLUMN(record, field, form, offset, room, access) \
  field_column<Row>(table, #field, &Row::field),

// Each record's columns, in the record's order.
constexpr auto msp_columns() {
  using Row = Loan;
  const auto& table = fields::kMsp;
  return std::array{ZENDRA_MSP_FIELDS(ZENDRA_WORKBENCH_COLUMN)};
}
constexpr auto cmp_columns() {
  using Row = LoanClass;
  const auto& table = fields::kCmp;
  return std::array{ZENDRA_CMP_FIELDS(ZENDRA_WORKBENCH_COLUMN)};
}
constexpr auto cpr_columns() {
  using Row = Period;
  const auto& table = fields::kCpr;
  return std::array{ZENDRA_CPR_FIELDS(ZENDRA_WORKBENCH_COLUMN)};
}
constexpr auto tnm_columns() {
  using Row = PayrollType;
  const auto& table = fields::kTnm;
  return std::array{ZENDRA_TNM_FIELDS(ZENDRA_WORKBENCH_COLUMN)};
}
#undef ZENDRA_WORKBENCH_COLUMN

// The key of loan classes: its CODIGO, a key of the class record.
constexpr std::size_t kCodigoChars = fields::find(fields::kCmp, "CODIGO")->max_chars();

// The most bytes an employee's name holds.
inline constexpr std::size_t kNameChars = 80;

// A loan's columns: its row id, then its record's fields with its class
// after PRESTAMO (the loan's key), then its balance, then the employee's name
// and the loan's end date, which book version 2 brought.
constexpr auto loan_columns() {
  constexpr auto msp = msp_columns();
  std::array<Column<Loan>, msp.size() + 5> out{};
  std::size_t n = 0;
  out[n++] = column<Loan>("id", Form::kWhole, 0, Role::kRowid, static_cast<std::int32_t Loan::*>(nullptr));
  for (auto c : msp) {
    if (c.name == "PRESTAMO") c.role = Role::kUnique;
    out[n++] = c;
    if (c.name == "PRESTAMO") out[n++] = column<Loan>("CODIGO", Form::kText, kCodigoChars, Role::kClass, &Loan::CODIGO);
  }
  out[n++] = column<Loan>("balance", Form::kReal, 0, Role::kPlain, &Loan::balance);
  out[n] = column<Loan>("name", Form::kText, kNameChars, Role::kPlain, &Loan::name);
  out[n++].since = 2;
  out[n] = column<Loan>("closed", Form::kDate, 0, Role::kPlain, &Loan::closed);
  out[n++].since = 2;
  return out;
}

// A class's columns: its record's fields, CODIGO the key.
constexpr auto class_columns() {
  auto out = cmp_columns();
  for (auto& c : out) {
    if (c.name == "CODIGO") c.role = Role::kKey;
  }
  return out;
}

// A period's columns: its id, then its record's fields.
constexpr auto period_columns() {
  constexpr auto cpr = cpr_columns();
  std::array<Column<Period>, cpr.size() + 1> out{};
  out[0] = column<Period>("id", Form::kText, 0, Role::kKey, &Period::id);
  for (std::size_t i = 0; i < cpr.size(); ++i) out[i + 1] = cpr[i];
  return out;
}

// A payroll type's columns: its id, then its record's fields from the last
// to the first (the order the book has always had).
constexpr auto payroll_type_columns() {
  constexpr auto tnm = tnm_columns();
  std::array<Column<PayrollType>, tnm.size() + 1> out{};
  out[0] = column<PayrollType>("id", Form::kText, 0, Role::kKey, &PayrollType::id);
  for (std::size_t i = 0; i < tnm.size(); ++i) out[i + 1] = tnm[tnm.size() - 1 - i];
  return out;
}

}  // namespace detail

inline constexpr auto kLoanColumns = detail::loan_columns();
inline constexpr auto kClassColumns = detail::class_columns();
inline constexpr auto kPeriodColumns = detail::period_columns();
inline constexpr auto kPayrollTypeColumns = detail::payroll_type_columns();

// True when every column but the row id has exactly the one member its form
// needs.
template <class Row, std::size_t N>
constexpr bool members_match(const std::array<Column<Row>, N>& columns) noexcept {
  for (const auto& c : columns) {
    const bool text = c.form == Form::kText || c.form == Form::kFixed;
    const bool whole = c.form == Form::kWhole || c.form == Form::kDate;
    if (c.role == Role::kRowid) continue;
    if ((c.text != nullptr) != text || (c.real != nullptr) != (c.form == Form::kReal) || (c.whole != nullptr) != whole)
      return false;
  }
  return true;
}
static_assert(members_match(kLoanColumns) && members_match(kClassColumns) && members_match(kPeriodColumns) &&
              members_match(kPayrollTypeColumns));

// The column named NAME of COLUMNS; nullptr when there is none.
template <class Row, std::size_t N>
constexpr const Column<Row>* find_column(const std::array<Column<Row>, N>& columns, std::string_view name) noexcept {
  for (const auto& c : columns) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// The most bytes a concept code holds (a concept variable's concept): as
// many as the longest concept field of a class, Cpt_Seg.
inline constexpr std::size_t kConceptChars = find_column(kClassColumns, "Cpt_Seg")->max_chars;

}  // namespace zendra::workbench

#endif
