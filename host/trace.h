// The calculation trace: one line of text per step of the interest
// computation, appended to the calling thread's trace file.
//
// A line is a sequence of items joined with nothing between them:
//
//   " LABEL "     a string literal: exactly its characters, spaces included
//   text(t)       the characters before the NUL, trailing spaces included
//   clipped(t)    the same without trailing spaces
//   whole(n)      decimal digits, "-" when negative
//   real(x)       the %.15g form (runtime/text_form.h)
//   date(d)       dd.mm.yyyy of a day number, empty below 1
//
// Each value item takes either a plain value or the record field (or text
// working value) that holds it, so a call reads like its row in the trace
// tables:
//
//   trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO), " DiaPrd# ", host::whole(DiaPrd));
//
// The joined text goes into RRU:Texto, cut to 1500 characters or padded with
// spaces to 1500, and the record is appended to the trace file. The outcome of
// the append is not examined.
//
// A writer lives for one call, and during the call the trace record is the
// module's: the host's append reads RRU:Texto and changes nothing in it, and
// nothing else writes it. So after the first line of a call, which pads to the
// full length, a line pads only as far as the previous line reached; past that
// the record already holds spaces.
//
// The trace switch lives in the writer, so no call site has to test it: with
// the switch off, line() returns before any item is turned to text, no line is
// joined, RRU:Texto keeps what it held and nothing is appended. An item only
// carries the value it shows (a number, or a view of a text), taken when the
// line is written; the line is joined straight into RRU:Texto (so no item may
// show RRU:Texto itself), with no heap allocation and no stream.
#ifndef ZENDRA_HOST_TRACE_H
#define ZENDRA_HOST_TRACE_H

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/records.h"

namespace zendra::host {

namespace item {
struct Label {
  std::string_view chars;
};
struct Text {
  std::string_view chars;
};
struct Clipped {
  std::string_view chars;
};
struct Whole {
  std::int64_t value;
};
struct Real {
  double value;
};
struct Date {
  std::int64_t day_number;
};
}  // namespace item

// A record text field or a text working value: anything with text().
template <class Field>
concept TextSource = requires(const Field& field) {
  { field.text() } -> std::convertible_to<std::string_view>;
};

// The value items. Each returns an item holding the value it will show.
constexpr item::Text text(std::string_view t) noexcept { return {t}; }
template <TextSource Field>
constexpr item::Text text(const Field& field) noexcept {
  return {field.text()};
}
constexpr item::Clipped clipped(std::string_view t) noexcept { return {t}; }
template <TextSource Field>
constexpr item::Clipped clipped(const Field& field) noexcept {
  return {field.text()};
}
constexpr item::Whole whole(std::int64_t n) noexcept { return {n}; }
inline item::Whole whole(const WholeField& field) noexcept { return {field.get()}; }
constexpr item::Real real(double x) noexcept { return {x}; }
inline item::Real real(const RealField& field) noexcept { return {field.get()}; }
constexpr item::Date date(std::int64_t day_number) noexcept { return {day_number}; }
inline item::Date date(const DateField& field) noexcept { return {field.day()}; }

namespace detail {

// One line being joined straight into RRU:Texto, at most its length;
// characters past it are dropped. A number or date form that might run past
// the length is written into a small buffer first and cut to the room left.
class LineWriter {
 public:
  static constexpr std::size_t kLength = sizeof(RruRecord::Texto);
  static constexpr std::size_t kFormMax = 32;  // room for the longest number or date form

  explicit LineWriter(RruRecord& record) noexcept : chars_(reinterpret_cast<char*>(record.Texto.bytes)) {}

  void put(item::Label l) noexcept { put_chars(l.chars); }
  template <std::size_t N>
  void put(const char (&label)[N]) noexcept {
    put_chars({label, N - 1});
  }
  void put(item::Text t) noexcept { put_chars(t.chars); }
  void put(item::Clipped t) noexcept;
  void put(item::Whole n) noexcept;
  void put(item::Real x) noexcept;
  void put(item::Date d) noexcept;

  // Pads RRU:Texto with spaces from the line's end up to SPACES_FROM, where
  // the spaces it already holds begin; returns the line's length, where they
  // begin now.
  std::size_t pad(std::size_t spaces_from) const noexcept;

 private:
  void put_chars(std::string_view chars) noexcept;
  template <class Writer>
  void put_form(Writer write) noexcept;
  std::size_t free_room() const noexcept { return kLength - size_; }

  char* chars_;  // RRU:Texto
  std::size_t size_ = 0;
};

}  // namespace detail

class Trace {
 public:
  // A writer on RECORD whose lines are written while SWITCH_VALUE is not 0.
  Trace(RruRecord& record, const std::uint8_t& switch_value) noexcept : record_(record), switch_(switch_value) {}

  // True while lines are written.
  bool on() const noexcept { return switch_ != 0; }

  // Writes one line of ITEMS (labels as string literals, values through
  // text(), clipped(), whole(), real() and date()) while the switch is on.
  // The switch is read at each line.
  template <class... Items>
  void line(const Items&... items) noexcept {
    if (!on()) [[likely]]
      return;
    detail::LineWriter writer(record_);
    (writer.put(items), ...);  // order matters: items join left to right
    spaces_from_ = writer.pad(spaces_from_);
    trace_append();
  }

 private:
  RruRecord& record_;
  const std::uint8_t& switch_;
  // Where the spaces that end RRU:Texto begin, as this writer's last line left
  // it; the full length before its first line, when nothing is known.
  std::size_t spaces_from_ = detail::LineWriter::kLength;
};

}  // namespace zendra::host

#endif
