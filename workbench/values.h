// The values of a loan book and their texts.
//
// Dates are held as day numbers (0 for no date) and written as YYYY-MM-DD in
// the book and in scenarios; the host's trace lines write them dd.mm.yyyy.
// Texts that go into a host record must fit the room of their field, counted
// in bytes: EMPLEADO 20, PRESTAMO 56, Pag_Interes 1, Calendar 70, CODIGO 9,
// Cpt_Int 4, Cpt_Seg 12. Reals are written in two forms: exactly (the
// shortest text that reads back as the same double, for JSON and CSV) and as
// the host shows them (15 significant digits, for tables and explanations).
#ifndef ZENDRA_WORKBENCH_VALUES_H
#define ZENDRA_WORKBENCH_VALUES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zendra/host.h"

namespace zendra::workbench {

// Characters (bytes) each host text field holds: its room less the NUL.
inline constexpr std::size_t kRoomEMPLEADO = std::size_t{ZENDRA_MSP_EMPLEADO_ROOM} - 1;
inline constexpr std::size_t kRoomPRESTAMO = std::size_t{ZENDRA_MSP_PRESTAMO_ROOM} - 1;
inline constexpr std::size_t kRoomPag_Interes = std::size_t{ZENDRA_MSP_Pag_Interes_ROOM} - 1;
inline constexpr std::size_t kRoomCalendar = std::size_t{ZENDRA_MSP_Calendar_ROOM} - 1;
inline constexpr std::size_t kRoomCODIGO = std::size_t{ZENDRA_CMP_CODIGO_ROOM} - 1;
inline constexpr std::size_t kRoomCpt_Int = std::size_t{ZENDRA_CMP_Cpt_Int_ROOM} - 1;
inline constexpr std::size_t kRoomCpt_Seg = std::size_t{ZENDRA_CMP_Cpt_Seg_ROOM} - 1;
static_assert(kRoomEMPLEADO == 20 && kRoomPRESTAMO == 56 && kRoomPag_Interes == 1 && kRoomCalendar == 70 &&
              kRoomCODIGO == 9 && kRoomCpt_Int == 4 && kRoomCpt_Seg == 12);

// The day number of TEXT when it is a calendar date written YYYY-MM-DD (year
// 0001 to 9999); nothing otherwise.
std::optional<std::int32_t> parse_iso_date(std::string_view text);

// DAY_NUMBER as YYYY-MM-DD; the empty text for a day number below 1.
std::string iso_date(std::int64_t day_number);

// DAY_NUMBER as the host writes it, dd.mm.yyyy; empty below 1.
std::string host_date(std::int64_t day_number);

// The shortest text that reads back as exactly VALUE ("180", "0.6", "1e+16").
std::string exact_real(double value);

// VALUE as the host shows a real: 15 significant digits ("0.6", "180").
std::string host_real(double value);

// Append exact_real(VALUE) or host_real(VALUE) to OUT.
void append_exact_real(std::string& out, double value);
void append_host_real(std::string& out, double value);

// TEXT in double quotes, with quotes and backslashes escaped and control
// bytes as \xNN, so that spaces at either end show.
std::string in_quotes(std::string_view text);

// TEXT as it names a row in a message: as it is when it is a plain word,
// quoted when it is empty or holds spaces, quotes or control bytes.
std::string name_of(std::string_view text);

// The columns TEXT takes on a terminal: its UTF-8 characters.
inline std::size_t display_width(std::string_view text) {
  std::size_t continuations = 0;
  for (const char c : text) continuations += (static_cast<unsigned char>(c) & 0xC0) == 0x80;
  return text.size() - continuations;
}

}  // namespace zendra::workbench

#endif
