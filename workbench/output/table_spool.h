// SPDX-License-Identifier: Apache-2.0
// A table of text columns as the table format prints it, spooled to a
// temporary file.
#ifndef ZENDRA_WORKBENCH_OUTPUT_TABLE_SPOOL_H
#define ZENDRA_WORKBENCH_OUTPUT_TABLE_SPOOL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/output/spool.h"

namespace zendra::workbench {

// The most columns a table cell takes but in the last column: a longer one
// is cut, never within a character, and ends in an ellipsis. Every host text but Calendar (70) fits.
inline constexpr std::size_t kCellCap = 60;

// A table of text columns: the header, then each row, the columns padded to
// their widest cell (at most kCellCap) by display width; RIGHT marks the
// columns of numbers: their cells line up on the decimal point (a cell
// without one ends where the points are), the header to the right.
class TableSpool {
 public:
  TableSpool(std::vector<std::string> header, std::vector<bool> right);
  void row(std::initializer_list<std::string_view> cells) {
    row(std::span<const std::string_view>(cells.begin(), cells.size()));
  }
  void row(std::span<const std::string_view> cells);
  std::int64_t rows() const noexcept { return rows_; }
  void write(std::FILE* out);

 private:
  // The next N bytes of the row being spooled.
  char* record_room(std::size_t n);

  std::vector<std::string> header_;
  std::vector<bool> right_;
  std::vector<std::size_t> widths_;
  // Per column of numbers: the widest part before the point and from it on.
  std::vector<std::size_t> whole_widths_, fraction_widths_;
  Spool spool_;
  std::string shown_;   // a cell as shown, when that is not as given
  std::string record_;  // the row being spooled: its first record_used_ bytes
  std::size_t record_used_ = 0;
  std::int64_t rows_ = 0;
};

}  // namespace zendra::workbench

#endif
