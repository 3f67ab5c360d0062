// SPDX-License-Identifier: Apache-2.0
// Tables of text columns, aligned by display width.
#include "workbench/output/table_spool.h"

#include <algorithm>

#include "workbench/output/escape.h"
#include "workbench/text/width.h"

namespace zendra::workbench {

// ---- TableSpool -------------------------------------------------------------
namespace {

// The bytes of a number cell before its decimal point: all of them when it
// has none.
std::size_t whole_part(std::string_view text) { return std::min(text.find('.'), text.size()); }

}  // namespace

TableSpool::TableSpool(std::vector<std::string> header, std::vector<bool> right)
    : header_(std::move(header)), right_(std::move(right)) {
  for (const auto& h : header_) widths_.push_back(display_width(h));
  whole_widths_.assign(header_.size(), 0);
  fraction_widths_.assign(header_.size(), 0);
}

void TableSpool::row(std::span<const std::string_view> cells) {
  std::size_t i = 0;
  for (const std::string_view c : cells) {
    // One pass: whether the cell is printable ASCII, as most are, which
    // goes as it is and takes a column a byte.
    bool ascii = true;
    for (const char ch : c) {
      const auto byte = static_cast<unsigned char>(ch);
      ascii = ascii && byte >= 0x20 && byte < 0x7f;
    }
    std::string_view shown = c;
    std::size_t width = c.size();
    if (!ascii) {
      shown_ = cell(c);
      shown = shown_;
      width = display_width(shown);
    }
    // The last column is never padded; any other is cut to its cap.
    if (width > kCellCap && i + 1 < header_.size()) {
      if (shown.data() != shown_.data()) shown_.assign(shown);
      shown_.resize(prefix_within(shown_, kCellCap - 1));
      shown_ += "\u2026";
      shown = shown_;
      width = display_width(shown_);
    }
    widths_[i] = std::max(widths_[i], width);
    if (right_[i]) {
      const std::size_t whole = display_width(shown.substr(0, whole_part(shown)));
      whole_widths_[i] = std::max(whole_widths_[i], whole);
      fraction_widths_[i] = std::max(fraction_widths_[i], width - whole);
    }
    spool_.put_field(shown, static_cast<std::uint32_t>(width));
    ++i;
  }
  ++rows_;
}

void TableSpool::write(std::FILE* out) {
  const std::size_t columns = header_.size();
  for (std::size_t i = 0; i < columns; ++i) {
    if (right_[i]) widths_[i] = std::max(widths_[i], whole_widths_[i] + fraction_widths_[i]);
  }
  // Lines gather in memory and go out 256 KiB at a time.
  std::string lines;
  // LEFT and RIGHT: the spaces before and after TEXT; the last column gets
  // none after.
  auto put = [&](std::size_t i, std::string_view text, std::size_t left, std::size_t right) {
    if (i) lines += "  ";
    lines.append(left, ' ');
    lines += text;
    if (i + 1 < columns) lines.append(right, ' ');
  };
  auto end_line = [&] {
    lines += '\n';
    if (lines.size() >= kSpoolChunk) {
      std::fwrite(lines.data(), 1, lines.size(), out);
      lines.clear();
    }
  };
  for (std::size_t i = 0; i < columns; ++i) {
    const std::size_t pad = widths_[i] - display_width(header_[i]);
    put(i, header_[i], right_[i] ? pad : 0, right_[i] ? 0 : pad);
  }
  end_line();
  spool_.rewind();
  std::string_view text;
  std::uint32_t width = 0;
  for (std::int64_t r = 0; r < rows_; ++r) {
    // Order matters: a cell's view lasts only until the next read, so each
    // goes into the line before the next is read.
    for (std::size_t i = 0; i < columns; ++i) {
      spool_.get_field(text, width);
      if (!right_[i]) {
        put(i, text, 0, widths_[i] - width);
        continue;
      }
      // Every cell's point sits the column's fraction width from its right edge.
      const std::string_view whole_text = text.substr(0, whole_part(text));
      const std::size_t whole = text.size() == width ? whole_text.size() : display_width(whole_text);
      put(i, text, widths_[i] - fraction_widths_[i] - whole, fraction_widths_[i] - (width - whole));
    }
    end_line();
  }
  std::fwrite(lines.data(), 1, lines.size(), out);
}

}  // namespace zendra::workbench
