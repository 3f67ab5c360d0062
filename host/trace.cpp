// Joining trace items into one line of RRU:Texto.
#include "host/trace.h"

#include <cstring>

#include "host/text.h"
#include "platform/text_form.h"

namespace zendra::host::detail {
namespace {

constexpr std::size_t kLongestForm = rt::kRealTextMax > rt::kDateTextMax ? rt::kRealTextMax : rt::kDateTextMax;
static_assert(rt::kWholeTextMax <= kLongestForm);

}  // namespace

void LineBuffer::put_chars(std::string_view chars) noexcept {
  const std::size_t n = chars.size() < free_room() ? chars.size() : free_room();
  if (n) std::memcpy(chars_ + size_, chars.data(), n);
  size_ += n;
}

// A number or date form is written whole into the room past the line's end
// (the buffer's slack) and then cut to the room the line has left.
template <class Writer>
void LineBuffer::put_form(Writer write) noexcept {
  static_assert(kLongestForm <= sizeof chars_ - kLength);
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
