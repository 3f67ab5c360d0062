// SPDX-License-Identifier: Apache-2.0
// A deduction as a run report shows it, and the report's columns.
//
// The columns are declared once, in kDeductionColumns: every format writes
// them in this order under these names (the table's and the CSV's header,
// the JSON's keys, the HTML page's column heads). A text column shows the
// row's text as its format escapes text; the one amount column, Valor,
// shows the amount in its format's form of a number.
#ifndef ZENDRA_WORKBENCH_OUTPUT_DEDUCTION_ROW_H
#define ZENDRA_WORKBENCH_OUTPUT_DEDUCTION_ROW_H

#include <string_view>

namespace zendra::workbench {

// One posting of one loan, with the loan it belongs to. The texts are views,
// valid while the writer is given the row. Every member has its default, so
// a row is given by naming its members (.PRESTAMO = ...), and a column added
// to the table asks nothing of the places that give rows without it.
struct DeductionRow {
  std::string_view PRESTAMO{};
  std::string_view EMPLEADO{};
  std::string_view name{};      // the employee's name, as the book holds it
  std::string_view CODIGO{};    // the loan's class
  std::string_view Concepto{};  // the queue code, as posted
  double Valor = 0;
};

// A column of the deductions: its name, and the row's text it shows
// (nullptr: the amount, Valor).
struct DeductionColumn {
  std::string_view name;
  std::string_view DeductionRow::*text;
  // True for the amount column.
  constexpr bool amount() const noexcept { return text == nullptr; }
};

inline constexpr DeductionColumn kDeductionColumns[] = {
    {"PRESTAMO", &DeductionRow::PRESTAMO}, {"EMPLEADO", &DeductionRow::EMPLEADO}, {"name", &DeductionRow::name},
    {"CODIGO", &DeductionRow::CODIGO},     {"Concepto", &DeductionRow::Concepto}, {"Valor", nullptr},
};

}  // namespace zendra::workbench

#endif
