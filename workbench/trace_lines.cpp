// The shapes of the trace lines: each line's labels, exactly as the module
// writes them, and the kind of value after each.
#include "workbench/trace_lines.h"

#include "host/text.h"

namespace zendra::workbench {
namespace {

// Matches a trace record against the fixed shape of one line and gives back its value texts in
// order. The shape comes from a table of labels, each with the kind of value after it;
// read_trace_line walks it with one position that moves past each label and value. A number ends
// at the next space, while a known text must stand there exactly as the call's texts give it. The
// first mismatch gives nothing, so a caller does not see part of a line.
enum class Value { kNumber, kEmpleado, kEmpleadoClipped, kPrestamoClipped, kCalendar, kPagInteres, kTpCalcInt, kNone };

// The spaces around a label belong to it: the one before it also ends a number standing in front.
struct Item {
  std::string_view label;
  Value value;
};

constexpr Item kEmpleado{" MSP:EMPLEADO ", Value::kEmpleado};
constexpr Value N = Value::kNumber;

struct Shape {
  TraceLine line;
  const char* name;
  std::vector<Item> items;
};

// Built at the first call and unchanged from then on. The entries must stand in the order of
// TraceLine, because shape_of finds them by position: S1 at 0, P1 at 1, D1 at 9.
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {TraceLine::S1, "S1", {kEmpleado, {" LOC:TpCalcInt ", Value::kTpCalcInt}}},
      {TraceLine::P1, "P1", {{" MSP:Calendar ", Value::kCalendar}, {" DiaPrd# ", N}, {" TNM:Dias_P ", N}}},
      {TraceLine::P2, "P2", {{" DiaPrd# ", N}, {" TNM:Dias_P ", N}}},
      {TraceLine::P3, "P3", {kEmpleado, {" SldTtl$ ", N}, {" CMP:Vlr_I_Exc ", N}}},
      {TraceLine::P4, "P4", {kEmpleado, {" PrcInt$ ", N}, {" MSP:I ", N}, {" DiaAno$ ", N}, {" DiaInt$ ", N}}},
      {TraceLine::P5, "P5", {kEmpleado, {" VlrInt$ ", N}, {" SldTtl$ ", N}, {" PrcInt$ ", N}}},
      {TraceLine::P6, "P6", {kEmpleado, {" CuotaK$ ", N}, {" SldTtl$ ", N}, {" VlrInt$ ", N}}},
      {TraceLine::P7,
       "P7",
       {kEmpleado,
        {" CuotaK$ ", N},
        {" MSP:VALOR ", N},
        {" PrcInt$ ", N},
        {" VlrInt$ ", N},
        {" MSP:Pag_Interes ", Value::kPagInteres}}},
      {TraceLine::P8, "P8", {kEmpleado, {" VlrInt$ ", N}}},
      {TraceLine::D1, "D1", {kEmpleado, {" SldTtl$ ", N}, {" Saldo$ ", N}, {" CMP:Vlr_I_Exc ", N}}},
      {TraceLine::D2,
       "D2",
       {kEmpleado,
        {" MSP:F_Ult_Int ", N},
        {" MSP:Per_I ", N},
        {" MSP:F_Ult_Int + MSP:Per_I", N},
        {" CPR:F_Fin ", N},
        {" DiasExc# ", N},
        {" CPR:F_Fin + DiasExc# ", N}}},
      {TraceLine::D3,
       "D3",
       {{"Prestamo ", Value::kPrestamoClipped},
        {" empleado ", Value::kEmpleadoClipped},
        {" Intereses No Generados ", Value::kNone},
        {" MSP:F_Ult_Int ", N},
        {" + MSP:Per_I ", N},
        {" Mayor que CPR:F_Fin ", N},
        {" +  DiasExc# ", N}}},
      {TraceLine::D4,
       "D4",
       {{" DiaInt$ ", N},
        {" FchFnlInt$ ", N},
        {" MSP:F_Ult_Int", N},
        {" CPR:F_Fin ", N},
        {" CPR:F_Ini ", N},
        {" DiaPrd# ", N}}},
      {TraceLine::D5,
       "D5",
       {kEmpleado,
        {" PrcInt$ ", N},
        {" MSP:I ", N},
        {" DiaAno$ ", N},
        {" DiaInt$ ", N},
        {" MSP:Pag_Interes ", Value::kPagInteres},
        {" CuotaK$ ", N}}},
      {TraceLine::D6, "D6", {kEmpleado, {" VlrInt$ ", N}, {" SldTtl$ ", N}, {" PrcInt$ ", N}}},
  };
  return all;
}

const Shape& shape_of(TraceLine line) { return shapes()[static_cast<std::size_t>(line)]; }

// The exact text a value of kind VALUE shows.
std::string_view known_text(Value value, const TracedTexts& t) {
  switch (value) {
    case Value::kEmpleado: return t.EMPLEADO;
    case Value::kEmpleadoClipped: return host::clip(t.EMPLEADO);
    case Value::kPrestamoClipped: return host::clip(t.PRESTAMO);
    case Value::kCalendar: return t.Calendar;
    case Value::kPagInteres: return t.Pag_Interes;
    case Value::kTpCalcInt: return t.TpCalcInt;
    case Value::kNumber:
    case Value::kNone: break;
  }
  return {};
}

}  // namespace

const char* trace_line_name(TraceLine line) noexcept { return shape_of(line).name; }

// P5 and D6 have the same labels in the same order, so a record that reads as one reads as the
// other; a successful reading does not tell which of them was written.
std::optional<std::vector<std::string>> read_trace_line(TraceLine line, std::string_view record,
                                                        const TracedTexts& texts) {
  std::vector<std::string> values;
  std::size_t at = 0;
  for (const Item& item : shape_of(line).items) {
    // A match leaves AT at the record's end at most, so substr does not throw; a cut record gives
    // a shorter piece, which fails the comparison.
    if (record.substr(at, item.label.size()) != item.label) return std::nullopt;
    at += item.label.size();
    // A label without a value adds nothing to the result: D3 has seven labels but six values.
    if (item.value == Value::kNone) continue;
    if (item.value == Value::kNumber) {
      // The last number may end the record, where find gives npos. Read as P2, " DiaPrd# 30
      // TNM:Dias_P 360" has its first number from 9 to 11, and the next label starts at 11.
      const std::size_t end = std::min(record.find(' ', at), record.size());
      values.emplace_back(record.substr(at, end - at));
      at = end;
    } else {
      const std::string_view expected = known_text(item.value, texts);
      // An empty expected text matches anywhere and gives an empty value.
      if (record.substr(at, expected.size()) != expected) return std::nullopt;
      values.emplace_back(expected);
      at += expected.size();
    }
  }
  // Only the padding may follow the last value.
  if (record.find_first_not_of(' ', at) != std::string_view::npos) return std::nullopt;
  return values;
}

}  // namespace zendra::workbench
