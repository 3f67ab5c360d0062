// SPDX-License-Identifier: Apache-2.0
// Joining trace items into one line of RRU:Texto.
//
// Items are put left to right; each takes at most the room the line has left,
// so a line longer than RRU:Texto is cut at its length, mid-item if need be.
// The line is then padded with spaces up to where the spaces already in the
// record begin (the full length unless the caller knows better).
#include "host/trace.h"

#include <cstring>

#include "host/text.h"
#include "runtime/text_form.h"

namespace zendra::host::detail {

// A number or date form always fits the form buffer.
static_assert(rt::kRealTextMax <= LineWriter::kFormMax && rt::kWholeTextMax <= LineWriter::kFormMax &&
              rt::kDateTextMax <= LineWriter::kFormMax);

void LineWriter::put_chars(std::string_view chars) noexcept {
  const std::size_t n = chars.size() < free_room() ? chars.size() : free_room();
  if (n) std::memcpy(chars_ + size_, chars.data(), n);
  size_ += n;
}

// A number or date form is written straight into the line while the longest
// form fits the room left; near the end it is written into a local buffer
// and only the part that fits is copied.
template <class Writer>
void LineWriter::put_form(Writer write) noexcept {
  if (free_room() >= kFormMax) [[likely]] {
    char* start = chars_ + size_;
    size_ += static_cast<std::size_t>(write(start) - start);
    return;
  }
  char form[kFormMax];
  put_chars({form, static_cast<std::size_t>(write(form) - form)});
}

void LineWriter::put(item::Clipped t) noexcept { put_chars(clip(t.chars)); }
void LineWriter::put(item::Whole n) noexcept {
  put_form([&](char* out) { return rt::write_whole(out, n.value); });
}
void LineWriter::put(item::Real x) noexcept {
  put_form([&](char* out) { return rt::write_real(out, x.value); });
}
void LineWriter::put(item::Date d) noexcept {
  put_form([&](char* out) { return rt::write_date(out, d.day_number); });
}

std::size_t LineWriter::pad(std::size_t spaces_from) const noexcept {
  if (size_ < spaces_from) std::memset(chars_ + size_, ' ', spaces_from - size_);
  return size_;
}

}  // namespace zendra::host::detail
