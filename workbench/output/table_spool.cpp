// SPDX-License-Identifier: Apache-2.0
// Tables of text columns, aligned by display width.
#include "workbench/output/table_spool.h"

#include <algorithm>
#include <cstring>

#include "workbench/output/escape.h"
#include "workbench/text/width.h"

namespace zendra::workbench {

// ---- TableSpool -------------------------------------------------------------
namespace {

// The bytes of a number cell before its decimal point: all of them when it
// has none.
std::size_t whole_part(std::string_view text) { return std::min(text.find('.'), text.size()); }

// A row goes to the spool as one field: each cell its size, then its display
// width when that is not its size (kWidthFollows set in the size), then its
// bytes.
constexpr std::uint32_t kWidthFollows = std::uint32_t{1} << 31;

std::uint32_t take_number(std::string_view record, std::size_t& at) {
  std::uint32_t n = 0;
  std::memcpy(&n, record.data() + at, sizeof n);
  at += sizeof n;
  return n;
}

}  // namespace

TableSpool::TableSpool(std::vector<std::string> header, std::vector<bool> right)
    : header_(std::move(header)), right_(std::move(right)) {
  for (const auto& h : header_) widths_.push_back(display_width(h));
  whole_widths_.assign(header_.size(), 0);
  fraction_widths_.assign(header_.size(), 0);
}

char* TableSpool::record_room(std::size_t n) {
  if (record_used_ + n > record_.size()) record_.resize(std::max(2 * record_.size(), record_used_ + n));
  char* at = record_.data() + record_used_;
  record_used_ += n;
  return at;
}

void TableSpool::row(std::span<const std::string_view> cells) {
  record_used_ = 0;
  std::size_t i = 0;
  for (const std::string_view c : cells) {
    // One pass: whether the cell is printable ASCII, as most are, which
    // goes as it is and takes a column a byte.
    unsigned outside = 0;  // nonzero once a byte is outside 0x20 to 0x7e
    for (const char ch : c) outside |= static_cast<unsigned char>(static_cast<unsigned char>(ch) - 0x20U) >= 0x5fU;
    const bool ascii = outside == 0;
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
      // A cell as wide as it is long takes a column a byte.
      const std::string_view whole_text = shown.substr(0, whole_part(shown));
      const std::size_t whole = width == shown.size() ? whole_text.size() : display_width(whole_text);
      whole_widths_[i] = std::max(whole_widths_[i], whole);
      fraction_widths_[i] = std::max(fraction_widths_[i], width - whole);
    }
    const bool width_follows = width != shown.size();
    const std::uint32_t head[2] = {static_cast<std::uint32_t>(shown.size()) | (width_follows ? kWidthFollows : 0),
                                   static_cast<std::uint32_t>(width)};
    const std::size_t head_size = width_follows ? sizeof head : sizeof head[0];
    char* at = record_room(head_size + shown.size());
    std::memcpy(at, head, head_size);
    if (!shown.empty()) std::memcpy(at + head_size, shown.data(), shown.size());  // an empty view may hold no address
    ++i;
  }
  spool_.put_field(std::string_view(record_.data(), record_used_));
  ++rows_;
}

void TableSpool::write(std::FILE* out) {
  const std::size_t columns = header_.size();
  for (std::size_t i = 0; i < columns; ++i) {
    if (right_[i]) widths_[i] = std::max(widths_[i], whole_widths_[i] + fraction_widths_[i]);
  }
  // Lines gather in memory, made in place, and go out 256 KiB at a time;
  // the room grows for a line that does not fit in what is left.
  std::string lines(2 * kSpoolChunk, '\0');
  std::size_t used = 0;
  const auto make_room = [&](std::size_t n) {
    if (used + n > lines.size()) lines.resize(std::max(2 * lines.size(), used + n));
  };
  // LEFT and RIGHT: the spaces before and after TEXT; the last column gets
  // none after.
  auto put = [&](std::size_t i, std::string_view text, std::size_t left, std::size_t right) {
    if (i + 1 == columns) right = 0;
    const std::size_t room = (i ? 2 : 0) + left + text.size() + right;
    make_room(room);
    char* at = lines.data() + used;
    if (i) {
      at[0] = ' ';
      at[1] = ' ';
      at += 2;
    }
    std::memset(at, ' ', left);
    std::memcpy(at + left, text.data(), text.size());
    std::memset(at + left + text.size(), ' ', right);
    used += room;
  };
  auto end_line = [&] {
    make_room(1);
    lines[used++] = '\n';
    if (used >= kSpoolChunk) {
      std::fwrite(lines.data(), 1, used, out);
      used = 0;
    }
  };
  for (std::size_t i = 0; i < columns; ++i) {
    const std::size_t pad = widths_[i] - display_width(header_[i]);
    put(i, header_[i], right_[i] ? pad : 0, right_[i] ? 0 : pad);
  }
  end_line();
  // Where each column starts on a line whose cells take a column a byte.
  std::vector<std::size_t> starts(columns, 0);
  for (std::size_t i = 1; i < columns; ++i) starts[i] = starts[i - 1] + widths_[i - 1] + 2;
  // The spaces before a number cell in column I that takes WHOLE columns
  // before its point: every number cell's point sits the column's fraction
  // width from its right edge.
  const auto number_left = [&](std::size_t i, std::size_t whole) { return widths_[i] - fraction_widths_[i] - whole; };
  // The spaces before TEXT in column I when its bytes are its columns.
  const auto left_of = [&](std::size_t i, std::string_view text) {
    return right_[i] ? number_left(i, whole_part(text)) : std::size_t{0};
  };
  struct Cell {
    std::string_view text;
    std::size_t width;
  };
  std::vector<Cell> cells(columns);
  spool_.rewind();
  std::string_view record;
  std::uint32_t unused = 0;
  for (std::int64_t r = 0; r < rows_; ++r) {
    // Order matters: the record's view lasts only until the next read, so
    // the whole row goes into the lines before the next is read.
    spool_.get_field(record, unused);
    std::size_t at = 0;
    bool bytes_are_columns = true;
    for (Cell& c : cells) {
      const std::uint32_t head = take_number(record, at);
      const std::size_t size = head & ~kWidthFollows;
      c.width = (head & kWidthFollows) != 0 ? take_number(record, at) : size;
      c.text = record.substr(at, size);
      bytes_are_columns = bytes_are_columns && c.width == size;
      at += size;
    }
    if (bytes_are_columns) {
      // The line is spaces with each cell copied in at its place.
      const Cell& last = cells.back();
      const std::size_t end = starts.back() + left_of(columns - 1, last.text) + last.text.size();
      make_room(end + 1);
      char* line = lines.data() + used;
      std::memset(line, ' ', end);
      for (std::size_t i = 0; i < columns; ++i) {
        const Cell& c = cells[i];
        if (!c.text.empty()) std::memcpy(line + starts[i] + left_of(i, c.text), c.text.data(), c.text.size());
      }
      used += end;
      end_line();
      continue;
    }
    for (std::size_t i = 0; i < columns; ++i) {
      const Cell& c = cells[i];
      if (!right_[i]) {
        put(i, c.text, 0, widths_[i] - c.width);
        continue;
      }
      const std::string_view whole_text = c.text.substr(0, whole_part(c.text));
      const std::size_t whole = c.text.size() == c.width ? whole_text.size() : display_width(whole_text);
      const std::size_t left = number_left(i, whole);
      put(i, c.text, left, widths_[i] - left - c.width);
    }
    end_line();
  }
  std::fwrite(lines.data(), 1, used, out);
}

}  // namespace zendra::workbench
