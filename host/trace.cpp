// Joining trace items into one line of RRU:Texto.
//
// Items are put left to right; each takes at most the room the line has left,
// so a line longer than RRU:Texto is cut at its length, mid-item if need be.
// The line is then padded with spaces to the full length.
#include "host/trace.h"

#include <cstring>

#include "host/text.h"
#include "platform/text_form.h"

namespace zendra::host::detail {

// A number or date form always fits the slack past the line's length.
static_assert(rt::kRealTextMax <= LineBuffer::kSlack && rt::kWholeTextMax <= LineBuffer::kSlack &&
              rt::kDateTextMax <= LineBuffer::kSlack);

void LineBuffer::put_chars(std::string_view chars) noexcept {
  const std::size_t n = chars.size() < free_room() ? chars.size() : free_room();
  if (n) std::memcpy(chars_ + size_, chars.data(), n);
  size_ += n;
}

// A number or date form is written whole into the room past the line's end
// (the buffer's slack) and then cut to the room the line has left.
template <class Writer>
void LineBuffer::put_form(Writer write) noexcept {
  char* start = chars_ + size_;
  const auto written = static_cast<std::size_t>(write(start) - start);
  size_ += written < free_room() ? written : free_room();
}

void LineBuffer::put(item::Clipped t) noexcept { put_chars(clip(t.chars)); }
void LineBuffer::put(item::Whole n) noexcept {
  put_form([&](char* out) { return rt::write_whole(out, n.value); });
}
void LineBuffer::put(item::Real x) noexcept {
  put_form([&](char* out) { return rt::write_real(out, x.value); });
}
void LineBuffer::put(item::Date d) noexcept {
  put_form([&](char* out) { return rt::write_date(out, d.day_number); });
}

void LineBuffer::assign_to(RruRecord& record) const noexcept {
  std::memcpy(record.Texto.bytes, chars_, size_);
  std::memset(record.Texto.bytes + size_, ' ', kLength - size_);
}

}  // namespace zendra::host::detail
