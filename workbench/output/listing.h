// SPDX-License-Identifier: Apache-2.0
// A listing: one table of typed columns under a title, its rows and its
// totals rows; the shape of the results of `report --by`, `statement` and
// `journal`, written by every format's listing writer:
//
//   table  the title line, the rows in aligned columns, then "Totals" and
//          the totals rows in the same columns; amounts to DECIMALS places
//   csv    a header row and the rows (no totals: a reader sums them);
//          amounts exact
//   json   {ABOUT..., "rows": [{COLUMN: VALUE}], "totals": [{COLUMN: VALUE}]}:
//          texts as strings, counts as integers, amounts as numbers that
//          read back as the same double, dates as "YYYY-MM-DD", an empty
//          cell null
//   html   one page: the title, the rows, the totals at the foot;
//          amounts to DECIMALS places
//   xlsx   one sheet: the header row frozen in view, typed numbers and
//          dates, the totals below the rows (output/xlsx.cpp)
//
// A listing is held in memory: its rows are groups, periods or concepts,
// never one row per deduction of a large book.
#ifndef ZENDRA_WORKBENCH_OUTPUT_LISTING_H
#define ZENDRA_WORKBENCH_OUTPUT_LISTING_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbench/output/exact_sum.h"

namespace zendra::workbench {

// What a column holds.
enum class CellKind { kText, kCount, kAmount, kDate };

struct ListingColumn {
  std::string name;
  CellKind kind = CellKind::kText;
};

// One cell, of its column's kind; EMPTY: nothing in it (a "-" in a table).
struct Cell {
  std::string text;
  std::int64_t count = 0;
  ExactSum amount;       // the exact value: one amount, or a sum rounded once
  std::int32_t day = 0;  // a day number
  bool empty = false;
};

// The cells of each kind.
Cell text_cell(std::string_view text);
Cell count_cell(std::int64_t n);
Cell amount_cell(double value);
Cell sum_cell(const ExactSum& sum);
Cell date_cell(std::int32_t day_number);  // empty for no date (0)
Cell empty_cell();

struct Listing {
  // The title line, the page's title; the sheet's name (SHEET) is short.
  std::string title;
  std::string sheet;
  // A line under the title (empty: none).
  std::string note;
  // What the JSON says before the rows, as key and text ("period", "2026-02").
  std::vector<std::pair<std::string, std::string>> about;
  std::vector<ListingColumn> columns;
  std::vector<std::vector<Cell>> rows;
  std::vector<std::vector<Cell>> totals;
};

}  // namespace zendra::workbench

#endif
