// SPDX-License-Identifier: Apache-2.0
// Host records: the byte layouts of the buffers the module reads and writes.
//
// Every buffer is a plain area of bytes owned by the host data module. Fields
// sit at fixed byte offsets, packed with no alignment (a real may start at an
// odd offset), numbers little-endian. Each layout below names the fields the
// module uses and keeps the bytes between them as reserved room it never
// touches. A field type is a byte array with typed reads and writes, so every
// layout has alignment 1, no padding, and offsets pinned by static_asserts.
//
//   real          8 bytes, IEEE double
//   whole number  4 bytes, signed 32-bit
//   date          4 bytes: day, month, 16-bit year (see runtime/date_field.h)
//   text          NUL-terminated within its room; a room with no NUL reads
//                 as all of its bytes, never past them
//   fixed text    padded with spaces to its full length
//
// The fields, their offsets, rooms and forms and the record sizes are
// declared once, in the field tables of zendra/host.h; every layout below is
// checked against them at compile time.
#ifndef ZENDRA_HOST_RECORDS_H
#define ZENDRA_HOST_RECORDS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/byte_order.h"
#include "runtime/date_field.h"
#include "zendra/host.h"

namespace zendra::host {

// ---- field types ------------------------------------------------------------

using rt::load_le32;
using rt::load_le64;
using rt::store_le32;
using rt::store_le64;

// A real: 8 bytes, little-endian IEEE double.
struct RealField {
  unsigned char bytes[8];

  // The real the field holds, NaN and infinities included.
  double get() const noexcept { return std::bit_cast<double>(load_le64(bytes)); }
  void set(double value) noexcept { store_le64(bytes, std::bit_cast<std::uint64_t>(value)); }
};

// A whole number: 4 bytes, little-endian, signed 32-bit.
struct WholeField {
  unsigned char bytes[4];

  // The whole number the field holds.
  std::int32_t get() const noexcept { return static_cast<std::int32_t>(load_le32(bytes)); }
  void set(std::int32_t value) noexcept { store_le32(bytes, static_cast<std::uint32_t>(value)); }
};

// A date: 4 bytes, day of month, month, 16-bit little-endian year.
struct DateField {
  unsigned char bytes[4];

  // The day number the field holds; 0 for no date or bytes that form none.
  std::int32_t day() const noexcept { return rt::read_date(bytes); }
  // Stores DAY_NUMBER; below 1 (or past year 65535) stores four zero bytes.
  void store(std::int64_t day_number) noexcept { rt::store_date(bytes, day_number); }
};

// A NUL-terminated text with ROOM bytes, so at most ROOM - 1 characters when
// the host terminates it.
template <std::size_t Room>
struct TextField {
  unsigned char bytes[Room];

  // The characters before the NUL, or all ROOM bytes when there is none.
  std::string_view text() const noexcept { return {reinterpret_cast<const char*>(bytes), nul_index()}; }
  // Where the first NUL of the room lies; ROOM when it holds none. Scanned
  // inline, eight bytes at a time while they lie within the room: in a word
  // W, (W - 0x01...01) & ~W & 0x80...80 has its lowest set bit in the first
  // zero byte (a borrow can mark only bytes above a zero one).
  std::size_t nul_index() const noexcept {
    std::size_t i = 0;
    for (; i + 8 <= Room; i += 8) {
      const std::uint64_t word = load_le64(bytes + i);
      const std::uint64_t zero = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
      if (zero != 0) return i + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
    }
    for (; i < Room; ++i) {
      if (bytes[i] == 0) return i;
    }
    return Room;
  }
  // Stores TEXT cut to ROOM - 1 characters, then a NUL. Bytes after the NUL
  // are left as they were.
  void assign(std::string_view text) noexcept {
    const std::size_t n = text.size() < Room ? text.size() : Room - 1;
    if (n) std::memcpy(bytes, text.data(), n);
    bytes[n] = '\0';
  }
};

// A fixed text of LENGTH characters, padded with spaces.
template <std::size_t Length>
struct FixedTextField {
  unsigned char bytes[Length];

  std::string_view text() const noexcept { return {reinterpret_cast<const char*>(bytes), Length}; }
};

// Bytes of the host's that the module never reads or writes.
template <std::size_t N>
struct Reserved {
  unsigned char bytes[N];
};

// ---- layouts ----------------------------------------------------------------

// Loan record "MSP$MSP:RECORD", 256 bytes, one per host thread.
struct MspRecord {
  TextField<21> EMPLEADO;     //   0  text, room 21: employee code of the loan
  TextField<57> PRESTAMO;     //  21  text, room 57: loan number
  DateField F_Ini_Int;        //  78  date: day interest first runs from
  RealField VALOR;            //  82  real: loan value
  Reserved<37> reserved_90;   //  90
  TextField<2> Pag_Interes;   // 127  text, room 2: interest payment mode, "A" or "V"
  RealField I;                // 129  real: interest rate, percent per year
  Reserved<8> reserved_137;   // 137
  WholeField Per_I;           // 145  whole: interest period in days; filled when 0
  Reserved<12> reserved_149;  // 149
  DateField F_Ult_Int;        // 161  date: last interest; filled when empty
  Reserved<10> reserved_165;  // 165
  RealField Tasa_Seg;         // 175  real: insurance rate, percent
  Reserved<2> reserved_183;   // 183
  TextField<71> Calendar;     // 185  text, room to the record's end: "J", "C", ...
};

// Loan-class record "CMP$CMP:RECORD", 128 bytes, one per host thread.
struct CmpRecord {
  Reserved<36> reserved_0;   //   0
  TextField<10> CODIGO;      //  36  text, room 10: loan-class code
  TextField<5> Cpt_Int;      //  46  text, room 5: interest concept code
  RealField Vlr_I_Exc;       //  51  real: part of the balance exempt from interest
  Reserved<10> reserved_59;  //  59
  TextField<13> Cpt_Seg;     //  69  text, room 13: insurance concept code
  RealField Vlr_Min_Seg;     //  82  real: loan value at or below which no insurance runs
  Reserved<38> reserved_90;  //  90
};

// Payroll period record "CPR$CPR:RECORD", 256 bytes, one per host thread.
struct CprRecord {
  Reserved<203> reserved_0;   //   0
  DateField F_Ini;            // 203  date: first day of the period
  DateField F_Fin;            // 207  date: last day of the period
  Reserved<45> reserved_211;  // 211
};

// Payroll type record "TNM$TNM:RECORD", 64 bytes, one per host thread.
struct TnmRecord {
  Reserved<36> reserved_0;  //   0
  RealField Fac_Seg_D;      //  36  real: insurance divisor factor
  RealField Fac_Seg_N;      //  44  real: insurance multiplier factor
  RealField Dias_P;         //  52  real: days in a period of this payroll type
  Reserved<4> reserved_60;  //  60
};

// Trace record "RRU$RRU:RECORD", 1500 bytes, one per host thread.
struct RruRecord {
  FixedTextField<1500> Texto;  //   0  fixed text, 1500: one trace line
};

// Deduction queue entry buffer "$GLO:TAB_N", 21 bytes, one per process. The
// queue "TCB$GLO:TAB_N" appends copies of it.
struct TabNEntry {
  TextField<5> Concepto;  //   0  text, room 5: concept code, at most 4 characters
  Reserved<8> host_5;     //   5  the host's; never written by the module
  RealField Valor;        //  13  real: amount of the deduction
};

// ---- the layouts against the field tables of zendra/host.h ------------------

// The form a field type has in the tables.
template <class Field>
inline constexpr int kFormOf = -1;
template <>
inline constexpr int kFormOf<RealField> = ZENDRA_FORM_REAL;
template <>
inline constexpr int kFormOf<WholeField> = ZENDRA_FORM_WHOLE;
template <>
inline constexpr int kFormOf<DateField> = ZENDRA_FORM_DATE;
template <std::size_t Room>
inline constexpr int kFormOf<TextField<Room>> = ZENDRA_FORM_TEXT;
template <std::size_t Length>
inline constexpr int kFormOf<FixedTextField<Length>> = ZENDRA_FORM_FIXED;

// Every field of the tables sits in its layout at its offset, with its room
// and form.
#define ZENDRA_PIN(Layout, record, field, form, offset, room, access)                         \
  static_assert(offsetof(Layout, field) == (offset), #record "." #field " sits at " #offset); \
  static_assert(sizeof(Layout::field) == (room), #record "." #field " has a room of " #room); \
  static_assert(kFormOf<decltype(Layout::field)> == ZENDRA_FORM_##form, #record "." #field " is a " #form);
#define ZENDRA_PIN_MSP(...) ZENDRA_PIN(MspRecord, __VA_ARGS__)
#define ZENDRA_PIN_CMP(...) ZENDRA_PIN(CmpRecord, __VA_ARGS__)
#define ZENDRA_PIN_CPR(...) ZENDRA_PIN(CprRecord, __VA_ARGS__)
#define ZENDRA_PIN_TNM(...) ZENDRA_PIN(TnmRecord, __VA_ARGS__)
#define ZENDRA_PIN_RRU(...) ZENDRA_PIN(RruRecord, __VA_ARGS__)
#define ZENDRA_PIN_TAB_N(...) ZENDRA_PIN(TabNEntry, __VA_ARGS__)
ZENDRA_MSP_FIELDS(ZENDRA_PIN_MSP)
ZENDRA_CMP_FIELDS(ZENDRA_PIN_CMP)
ZENDRA_CPR_FIELDS(ZENDRA_PIN_CPR)
ZENDRA_TNM_FIELDS(ZENDRA_PIN_TNM)
ZENDRA_RRU_FIELDS(ZENDRA_PIN_RRU)
ZENDRA_TAB_N_FIELDS(ZENDRA_PIN_TAB_N)
#undef ZENDRA_PIN_MSP
#undef ZENDRA_PIN_CMP
#undef ZENDRA_PIN_CPR
#undef ZENDRA_PIN_TNM
#undef ZENDRA_PIN_RRU
#undef ZENDRA_PIN_TAB_N
#undef ZENDRA_PIN

static_assert(sizeof(MspRecord) == ZENDRA_MSP_SIZE && alignof(MspRecord) == 1);
static_assert(sizeof(CmpRecord) == ZENDRA_CMP_SIZE && alignof(CmpRecord) == 1);
static_assert(sizeof(CprRecord) == ZENDRA_CPR_SIZE && alignof(CprRecord) == 1);
static_assert(sizeof(TnmRecord) == ZENDRA_TNM_SIZE && alignof(TnmRecord) == 1);
static_assert(sizeof(RruRecord) == ZENDRA_RRU_SIZE && alignof(RruRecord) == 1);
static_assert(sizeof(TabNEntry) == ZENDRA_TAB_N_SIZE && alignof(TabNEntry) == 1);

// ---- the calling thread's instances ----------------------------------------

// The buffers one call works on: the calling thread's records and the
// process's queue entry buffer.
struct Records {
  MspRecord* MSP;
  CmpRecord* CMP;
  CprRecord* CPR;
  TnmRecord* TNM;
  RruRecord* RRU;
  TabNEntry* TAB_N;
};

// The calling thread's instances. The host data module is asked for them on
// the thread's first call and they are kept for the thread's life: a host
// gives each thread one set of buffers that outlives every call (a host that
// moved a thread's buffers between calls would have to be asked every time).
// Returns false, leaving RECORDS unspecified, when the host lacks one of them
// or gives one smaller than its layout; then the next call asks again.
bool current_records(Records& records) noexcept;

// Appends the entry buffer to the deduction queue.
void queue_append() noexcept;

// Appends the calling thread's trace record to its trace file.
void trace_append() noexcept;

}  // namespace zendra::host

#endif
