// SPDX-License-Identifier: Apache-2.0
// A small host: fills the buffers of one insured loan, calls ZENDRA and
// prints the deduction queue it finds afterwards.
#include <cstdio>
#include <cstring>

#include "zendra/host.h"

namespace {

// Copies TEXT and its NUL to OFFSET; the texts here are short enough for any room.
void put_text(const char* symbol, std::size_t offset, const char* text) {
  std::memcpy(kordat_buffer(symbol) + offset, text, std::strlen(text) + 1);
}

void put_real(const char* symbol, std::size_t offset, double value) {
  std::memcpy(kordat_buffer(symbol) + offset, &value, sizeof value);  // little-endian host
}

void put_date(const char* symbol, std::size_t offset, int year, int month, int day) {
  unsigned char* field = kordat_buffer(symbol) + offset;
  field[0] = static_cast<unsigned char>(day);
  field[1] = static_cast<unsigned char>(month);
  field[2] = static_cast<unsigned char>(year & 0xFF);
  field[3] = static_cast<unsigned char>(year >> 8);
}

}  // namespace

int main() {
  put_text(KORDAT_MSP_RECORD, 0, "E1");           // MSP:EMPLEADO
  put_text(KORDAT_MSP_RECORD, 21, "L1");          // MSP:PRESTAMO
  put_real(KORDAT_MSP_RECORD, 82, 500);           // MSP:VALOR
  put_real(KORDAT_MSP_RECORD, 175, 3);            // MSP:Tasa_Seg, percent
  put_text(KORDAT_CMP_RECORD, 36, "K1");          // CMP:CODIGO
  put_text(KORDAT_CMP_RECORD, 69, "SEG");         // CMP:Cpt_Seg
  put_date(KORDAT_CPR_RECORD, 203, 2026, 6, 1);   // CPR:F_Ini
  put_date(KORDAT_CPR_RECORD, 207, 2026, 6, 20);  // CPR:F_Fin
  put_real(KORDAT_TNM_RECORD, 44, 2);             // TNM:Fac_Seg_N
  put_real(KORDAT_TNM_RECORD, 36, 1);             // TNM:Fac_Seg_D
  put_real(KORDAT_TNM_RECORD, 52, 30);            // TNM:Dias_P
  vespin_set_balance("K1", "L1", 900);

  ZENDRA();

  std::printf("loan L1: value 500, insurance rate 3%%, 20 days, factors 2/1\n");
  std::printf("%-8s %s\n", "concept", "value");
  for (std::size_t i = 0; i < kordat_queue_count(); ++i) {
    const unsigned char* entry = kordat_queue_entry(i);
    double value;
    std::memcpy(&value, entry + 13, sizeof value);
    std::printf("%-8.4s %.15g\n", reinterpret_cast<const char*>(entry), value);
  }
  for (std::size_t i = 0; i < vespin_call_count(); ++i) std::printf("call: %s\n", vespin_call(i));
  return 0;
}
