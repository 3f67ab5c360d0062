// The calculation trace: one line of text per step of the interest
// computation, appended to the calling thread's trace file.
//
// A line is a sequence of items joined with nothing between them:
//
//   label         the literal characters, spaces included
//   text(t)       the characters before the NUL, trailing spaces included
//   clipped(t)    the same without trailing spaces
//   whole(n)      decimal digits, "-" when negative
//   real(x)       the %.15g form (platform/text_form.h)
//   date(d)       dd.mm.yyyy, empty for a day number below 1
//
// The joined text goes into RRU:Texto, cut to 1500 characters or padded with
// spaces to 1500, and the record is appended to the trace file. The outcome of
// the append is not examined.
//
// The trace switch lives in the writer: with it off, line() returns before any
// item is turned to text, so nothing is joined, RRU:Texto keeps what it held
// and nothing is appended. Items only carry the values they show.
#ifndef ZENDRA_HOST_TRACE_H
#define ZENDRA_HOST_TRACE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/records.h"

namespace zendra::host {

namespace item {
struct Label { std::string_view chars; };
struct Text { std::string_view chars; };
struct Clipped { std::string_view chars; };
struct Whole { std::int64_t value; };
struct Real { double value; };
struct Date { std::int64_t day_number; };
}  // namespace item

constexpr item::Text text(std::string_view t) noexcept { return {t}; }
constexpr item::Clipped clipped(std::string_view t) noexcept { return {t}; }
constexpr item::Whole whole(std::int64_t n) noexcept { return {n}; }
constexpr item::Real real(double x) noexcept { return {x}; }
constexpr item::Date date(std::int64_t day_number) noexcept { return {day_number}; }

namespace detail {

// One line being joined; it keeps room for one item beyond the record's
// length, and every item past the length is dropped.
class LineBuffer {
 public:
  static constexpr std::size_t kLength = sizeof(RruRecord::Texto);

  void put(item::Label l) noexcept { put_chars(l.chars); }
  template <std::size_t N>
  void put(const char (&label)[N]) noexcept { put_chars({label, N - 1}); }
  void put(item::Text t) noexcept { put_chars(t.chars); }
  void put(item::Clipped t) noexcept;
  void put(item::Whole n) noexcept;
  void put(item::Real x) noexcept;
  void put(item::Date d) noexcept;

  // Copies the line into RRU:Texto, padded with spaces to its length.
  void assign_to(RruRecord& record) const noexcept;

 private:
  void put_chars(std::string_view chars) noexcept;
  template <class Writer>
  void put_form(Writer write) noexcept;
  std::size_t free_room() const noexcept { return kLength - size_; }

  char chars_[kLength + 64];
  std::size_t size_ = 0;
};

}  // namespace detail

class Trace {
 public:
  // A writer on RECORD whose lines are written while SWITCH_VALUE is not 0.
  Trace(RruRecord& record, const std::uint8_t& switch_value) noexcept
      : record_(record), switch_(switch_value) {}

  bool on() const noexcept { return switch_ != 0; }

  // Writes one line of ITEMS (labels as string literals, values through
  // text(), clipped(), whole(), real() and date()) while the switch is on.
  template <class... Items>
  void line(const Items&... items) const noexcept {
    if (!on()) return;
    detail::LineBuffer buffer;
    (buffer.put(items), ...);  // order matters: items join left to right
    buffer.assign_to(record_);
    trace_append();
  }

 private:
  RruRecord& record_;
  const std::uint8_t& switch_;
};

}  // namespace zendra::host

#endif
