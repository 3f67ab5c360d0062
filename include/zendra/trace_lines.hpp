// SPDX-License-Identifier: Apache-2.0
// zendra/trace_lines.hpp - the trace lines the module writes, declared once.
//
// A trace line is a fixed sequence of slots, each a label (exactly its
// characters, spaces included) followed by a value of one kind:
//
//   text      a text's characters before its NUL, trailing spaces included
//   clipped   the same without trailing spaces
//   whole     decimal digits, "-" when negative
//   real      the %.15g form (negative zero "0", NaN "nan")
//   date      dd.mm.yyyy, empty for no date
//   none      no value: the label stands alone
//
// The lines: S1 of the interest set-up; P1 to P8 of the interest by period;
// D1 to D6 of the interest by dates (D3 only when no interest is due). Each
// line is a type with its name, its slots and an enum that names each slot
// by the value it shows, so D4::DiaPrd is the place of DiaPrd# in line D4.
//
// The module writes a line through its type, so a line written with the
// wrong number or kind of values does not compile. A reader splits a record
// back into its values with split<Line>(), using the same labels.
#ifndef ZENDRA_TRACE_LINES_HPP
#define ZENDRA_TRACE_LINES_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

namespace zendra::trace_lines {

// The kind of value a slot shows.
enum class Kind : std::uint8_t { kNone, kText, kClipped, kWhole, kReal, kDate };

// One slot of a line: its label and the kind of value after it.
struct Slot {
  std::string_view label;
  Kind kind;
};

inline constexpr Kind T = Kind::kText;
inline constexpr Kind C = Kind::kClipped;
inline constexpr Kind W = Kind::kWhole;
inline constexpr Kind R = Kind::kReal;
inline constexpr Kind D = Kind::kDate;
inline constexpr Kind N = Kind::kNone;

// ---- the lines -----------------------------------------------------------------

// Interest set-up, on every interest run with the switch on.
struct S1 {
  static constexpr std::string_view kName = "S1";
  enum Item : std::size_t { EMPLEADO, TpCalcInt };
  static constexpr std::array<Slot, 2> kSlots{{{" MSP:EMPLEADO ", T}, {" LOC:TpCalcInt ", T}}};
};

// Interest by period: the day count as the cap left it.
struct P1 {
  static constexpr std::string_view kName = "P1";
  enum Item : std::size_t { Calendar, DiaPrd, Dias_P };
  static constexpr std::array<Slot, 3> kSlots{{{" MSP:Calendar ", T}, {" DiaPrd# ", W}, {" TNM:Dias_P ", R}}};
};

// Interest by period: the day count after calendar "C".
struct P2 {
  static constexpr std::string_view kName = "P2";
  enum Item : std::size_t { DiaPrd, Dias_P };
  static constexpr std::array<Slot, 2> kSlots{{{" DiaPrd# ", W}, {" TNM:Dias_P ", R}}};
};

// Interest by period: the balance less the exempt part, rounded.
struct P3 {
  static constexpr std::string_view kName = "P3";
  enum Item : std::size_t { EMPLEADO, SldTtl, Vlr_I_Exc };
  static constexpr std::array<Slot, 3> kSlots{{{" MSP:EMPLEADO ", T}, {" SldTtl$ ", R}, {" CMP:Vlr_I_Exc ", R}}};
};

// Interest by period: the interest fraction.
struct P4 {
  static constexpr std::string_view kName = "P4";
  enum Item : std::size_t { EMPLEADO, PrcInt, I, DiaAno, DiaInt };
  static constexpr std::array<Slot, 5> kSlots{
      {{" MSP:EMPLEADO ", T}, {" PrcInt$ ", R}, {" MSP:I ", R}, {" DiaAno$ ", R}, {" DiaInt$ ", R}}};
};

// Interest by period: the interest, rounded, before the floor.
struct P5 {
  static constexpr std::string_view kName = "P5";
  enum Item : std::size_t { EMPLEADO, VlrInt, SldTtl, PrcInt };
  static constexpr std::array<Slot, 4> kSlots{
      {{" MSP:EMPLEADO ", T}, {" VlrInt$ ", R}, {" SldTtl$ ", R}, {" PrcInt$ ", R}}};
};

// Interest by period: after the floor, before the instalment is lowered.
struct P6 {
  static constexpr std::string_view kName = "P6";
  enum Item : std::size_t { EMPLEADO, CuotaK, SldTtl, VlrInt };
  static constexpr std::array<Slot, 4> kSlots{
      {{" MSP:EMPLEADO ", T}, {" CuotaK$ ", R}, {" SldTtl$ ", R}, {" VlrInt$ ", R}}};
};

// Interest by period: after the instalment is lowered.
struct P7 {
  static constexpr std::string_view kName = "P7";
  enum Item : std::size_t { EMPLEADO, CuotaK, VALOR, PrcInt, VlrInt, Pag_Interes };
  static constexpr std::array<Slot, 6> kSlots{{{" MSP:EMPLEADO ", T},
                                               {" CuotaK$ ", R},
                                               {" MSP:VALOR ", R},
                                               {" PrcInt$ ", R},
                                               {" VlrInt$ ", R},
                                               {" MSP:Pag_Interes ", T}}};
};

// Interest by period: the interest the method leaves.
struct P8 {
  static constexpr std::string_view kName = "P8";
  enum Item : std::size_t { EMPLEADO, VlrInt };
  static constexpr std::array<Slot, 2> kSlots{{{" MSP:EMPLEADO ", T}, {" VlrInt$ ", R}}};
};

// Interest by dates: the balance less the exempt part, rounded.
struct D1 {
  static constexpr std::string_view kName = "D1";
  enum Item : std::size_t { EMPLEADO, SldTtl, Saldo, Vlr_I_Exc };
  static constexpr std::array<Slot, 4> kSlots{
      {{" MSP:EMPLEADO ", T}, {" SldTtl$ ", R}, {" Saldo$ ", R}, {" CMP:Vlr_I_Exc ", R}}};
};

// Interest by dates: the due test's values.
struct D2 {
  static constexpr std::string_view kName = "D2";
  enum Item : std::size_t { EMPLEADO, F_Ult_Int, Per_I, NextInterest, F_Fin, DiasExc, DueLimit };
  static constexpr std::array<Slot, 7> kSlots{{{" MSP:EMPLEADO ", T},
                                               {" MSP:F_Ult_Int ", D},
                                               {" MSP:Per_I ", W},
                                               {" MSP:F_Ult_Int + MSP:Per_I", D},
                                               {" CPR:F_Fin ", D},
                                               {" DiasExc# ", W},
                                               {" CPR:F_Fin + DiasExc# ", D}}};
};

// Interest by dates: nothing is due (the method ends here).
struct D3 {
  static constexpr std::string_view kName = "D3";
  enum Item : std::size_t { PRESTAMO, EMPLEADO, NotGenerated, F_Ult_Int, Per_I, F_Fin, DiasExc };
  static constexpr std::array<Slot, 7> kSlots{{{"Prestamo ", C},
                                               {" empleado ", C},
                                               {" Intereses No Generados ", N},
                                               {" MSP:F_Ult_Int ", D},
                                               {" + MSP:Per_I ", W},
                                               {" Mayor que CPR:F_Fin ", D},
                                               {" +  DiasExc# ", W}}};
};

// Interest by dates: the interest days and the last day of interest.
struct D4 {
  static constexpr std::string_view kName = "D4";
  enum Item : std::size_t { DiaInt, FchFnlInt, F_Ult_Int, F_Fin, F_Ini, DiaPrd };
  static constexpr std::array<Slot, 6> kSlots{{{" DiaInt$ ", R},
                                               {" FchFnlInt$ ", D},
                                               {" MSP:F_Ult_Int", D},
                                               {" CPR:F_Fin ", D},
                                               {" CPR:F_Ini ", D},
                                               {" DiaPrd# ", W}}};
};

// Interest by dates: the interest fraction on the calendar's basis.
struct D5 {
  static constexpr std::string_view kName = "D5";
  enum Item : std::size_t { EMPLEADO, PrcInt, I, DiaAno, DiaInt, Pag_Interes, CuotaK };
  static constexpr std::array<Slot, 7> kSlots{{{" MSP:EMPLEADO ", T},
                                               {" PrcInt$ ", R},
                                               {" MSP:I ", R},
                                               {" DiaAno$ ", R},
                                               {" DiaInt$ ", R},
                                               {" MSP:Pag_Interes ", T},
                                               {" CuotaK$ ", R}}};
};

// Interest by dates: the interest, rounded, before the floor.
struct D6 {
  static constexpr std::string_view kName = "D6";
  enum Item : std::size_t { EMPLEADO, VlrInt, SldTtl, PrcInt };
  static constexpr std::array<Slot, 4> kSlots{
      {{" MSP:EMPLEADO ", T}, {" VlrInt$ ", R}, {" SldTtl$ ", R}, {" PrcInt$ ", R}}};
};

// Every line, in the order of their names; the lines of a run of each method.
using All = std::tuple<S1, P1, P2, P3, P4, P5, P6, P7, P8, D1, D2, D3, D4, D5, D6>;
using ByPeriod = std::tuple<S1, P1, P2, P3, P4, P5, P6, P7, P8>;
using ByDates = std::tuple<S1, D1, D2, D3, D4, D5, D6>;

// ---- reading the table -----------------------------------------------------------

// The number of values LINE shows: its slots but those of kind none.
template <class Line>
constexpr std::size_t value_count() noexcept {
  std::size_t n = 0;
  for (const Slot& slot : Line::kSlots) n += slot.kind != Kind::kNone;
  return n;
}

// The place among LINE's values of the value of slot SLOT (which must show
// one): the number of value slots before it.
template <class Line>
constexpr std::size_t value_index(std::size_t slot) noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < slot; ++i) n += Line::kSlots[i].kind != Kind::kNone;
  return n;
}

// The texts of one record's slots, by slot (empty for a slot of kind none).
template <class Line>
using Values = std::array<std::string_view, std::tuple_size_v<decltype(Line::kSlots)>>;

// RECORD (a trace record, padded with spaces or not) split into LINE's
// values; nothing when RECORD does not have LINE's labels in order. A whole,
// real or date value, which never holds a space, runs to the next space; a
// text runs to where the next slot's label next occurs, and the last slot's
// text to the record's end less its padding (so trailing spaces of a text in
// the last slot cannot be told from the padding and are dropped).
template <class Line>
constexpr std::optional<Values<Line>> split(std::string_view record) noexcept {
  // Where the padding begins; a label may run into it (" LOC:TpCalcInt "
  // ends a line with a space), a value may not.
  const std::size_t last = record.find_last_not_of(' ');
  const std::size_t end = last == std::string_view::npos ? 0 : last + 1;
  Values<Line> values{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < Line::kSlots.size(); ++i) {
    const Slot& slot = Line::kSlots[i];
    if (record.substr(at, slot.label.size()) != slot.label) return std::nullopt;
    at += slot.label.size();
    std::size_t stop = at;
    switch (slot.kind) {
      case Kind::kNone: break;
      case Kind::kWhole:
      case Kind::kReal:
      case Kind::kDate: stop = record.find(' ', at); break;
      case Kind::kText:
      case Kind::kClipped: stop = i + 1 < Line::kSlots.size() ? record.find(Line::kSlots[i + 1].label, at) : end; break;
    }
    if (stop == std::string_view::npos || stop > end) stop = end;
    if (stop < at) stop = at;
    values[i] = record.substr(at, stop - at);
    at = stop;
  }
  if (at < end) return std::nullopt;  // only the padding may follow the last value
  return values;
}

// The name of the line among LINES (a tuple of line types) that RECORD has
// the shape of ("S1", "P1", ...), the first in their order; nothing when it
// has none of their shapes. P5 and D6 have the same shape, so a reader that
// knows the method asks among its lines (ByPeriod or ByDates).
template <class Lines = All>
constexpr std::optional<std::string_view> line_name(std::string_view record) noexcept {
  std::optional<std::string_view> name;
  std::apply(
      [&](auto... lines) { ((name || !split<decltype(lines)>(record) ? void() : void(name = lines.kName)), ...); },
      Lines{});
  return name;
}

}  // namespace zendra::trace_lines

#endif
