// The module's trace lines, read back into their values.
//
// Each line the module writes is a fixed sequence of labels and values (S1
// of the interest set-up, P1 to P8 of the interest by period, D1 to D6 of the
// interest by dates). A value is either a text of the loan's whose exact
// characters are known (EMPLEADO, Calendar, ...), or a number or date, which
// never holds a space and so runs to the next label. Reading a record as a
// line gives its values in order, or nothing when the record does not have
// that line's shape; `explain` takes its step values from here, so what it
// shows is what the module wrote.
#ifndef ZENDRA_WORKBENCH_TRACE_LINES_H
#define ZENDRA_WORKBENCH_TRACE_LINES_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendra::workbench {

enum class TraceLine { S1, P1, P2, P3, P4, P5, P6, P7, P8, D1, D2, D3, D4, D5, D6 };

// "S1", "P1", ...
const char* trace_line_name(TraceLine line) noexcept;

// The texts of the call that the lines show exactly as they are.
struct TracedTexts {
  std::string_view EMPLEADO;
  std::string_view PRESTAMO;
  std::string_view Calendar;
  std::string_view Pag_Interes;
  std::string_view TpCalcInt;  // as the module kept it: the first four characters
};

// The value texts of RECORD (a trace record, padded or not) read as LINE;
// nothing when RECORD does not have LINE's shape.
std::optional<std::vector<std::string>> read_trace_line(TraceLine line, std::string_view record,
                                                        const TracedTexts& texts);

}  // namespace zendra::workbench

#endif
