// SPDX-License-Identifier: Apache-2.0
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
// The module writes each line through its declaration in
// zendra/trace_lines.hpp, which gives the labels; the call gives the values,
// each a plain value or the record field (or text working value) holding it:
//
//   trace.write<trace_lines::P2>(host::whole(DiaPrd), host::real(TNM.Dias_P));
//
// line() joins any items, labels as string literals, for a caller that has
// no declared line.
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
#include <tuple>
#include <utility>

#include "host/records.h"
#include "zendra/trace_lines.hpp"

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

// The slot kind each value item fills; any other type fills none.
template <class Item>
inline constexpr trace_lines::Kind kind_of = trace_lines::Kind::kNone;
template <>
inline constexpr trace_lines::Kind kind_of<item::Text> = trace_lines::Kind::kText;
template <>
inline constexpr trace_lines::Kind kind_of<item::Clipped> = trace_lines::Kind::kClipped;
template <>
inline constexpr trace_lines::Kind kind_of<item::Whole> = trace_lines::Kind::kWhole;
template <>
inline constexpr trace_lines::Kind kind_of<item::Real> = trace_lines::Kind::kReal;
template <>
inline constexpr trace_lines::Kind kind_of<item::Date> = trace_lines::Kind::kDate;

// True when VALUES fill LINE's value slots one for one, kind for kind.
template <class Line, class... Values>
constexpr bool fills() noexcept {
  if (sizeof...(Values) != trace_lines::value_count<Line>()) return false;
  const trace_lines::Kind given[] = {kind_of<Values>..., trace_lines::Kind::kNone};
  std::size_t v = 0;
  for (const trace_lines::Slot& slot : Line::kSlots) {
    if (slot.kind == trace_lines::Kind::kNone) continue;
    if (given[v++] != slot.kind) return false;
  }
  return true;
}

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

  // Writes line LINE (a type of zendra/trace_lines.hpp) while the switch is
  // on: each slot's label, then the slot's value from VALUES, in order. The
  // values must fill the line's value slots one for one and kind for kind
  // (text(), clipped(), whole(), real(), date()), or the call does not
  // compile.
  template <class Line, class... Values>
  requires(fills<Line, Values...>()) void write(const Values&... values) noexcept {
    if (!on()) [[likely]]
      return;
    detail::LineWriter writer(record_);
    put_slots<Line>(writer, std::make_index_sequence<Line::kSlots.size()>{}, std::tie(values...));
    spaces_from_ = writer.pad(spaces_from_);
    trace_append();
  }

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
  // Puts each slot of LINE in order: its label, then its value, if any.
  template <class Line, std::size_t... Slots, class Tuple>
  static void put_slots(detail::LineWriter& writer, std::index_sequence<Slots...>, const Tuple& values) noexcept {
    (put_slot<Line, Slots>(writer, values), ...);  // order matters: slots join left to right
  }
  template <class Line, std::size_t Slot, class Tuple>
  static void put_slot(detail::LineWriter& writer, const Tuple& values) noexcept {
    constexpr trace_lines::Slot slot = Line::kSlots[Slot];
    writer.put(item::Label{slot.label});
    if constexpr (slot.kind != trace_lines::Kind::kNone) {
      writer.put(std::get<trace_lines::value_index<Line>(Slot)>(values));
    }
  }

  RruRecord& record_;
  const std::uint8_t& switch_;
  // Where the spaces that end RRU:Texto begin, as this writer's last line left
  // it; the full length before its first line, when nothing is known.
  std::size_t spaces_from_ = detail::LineWriter::kLength;
};

}  // namespace zendra::host

#endif
