// SPDX-License-Identifier: Apache-2.0
/*
 * c_host.c - a payroll host in plain C that embeds the loan deduction module.
 *
 * For each of two loans it clears the calling thread's record buffers, fills
 * the fields the module reads at their byte offsets, tells the stand-in
 * payroll function library what to answer, calls ZENDRA, and prints the
 * deduction entries and trace lines that call produced.
 *
 * Fields are packed at fixed offsets with no alignment, so numbers are written
 * little-endian byte by byte: the host's own byte order plays no part. A date
 * is the day of month, the month and the 16-bit year, little-endian.
 *
 *   loan L1  interest by period (calculation type "N", trace switch "1"):
 *            24 % a year on a balance of 10000 over a 15-day period of a
 *            15-day payroll type, 360-day year: interest 100
 *   loan L2  insurance: rate 3 % on the loan value 500 for 20 days with
 *            factors 2 / 1: premium 0.6
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zendra/host.h>

/* Field offsets and rooms come from the field tables of zendra/host.h:
 * ZENDRA_<RECORD>_<FIELD>_OFFSET and ZENDRA_<RECORD>_<FIELD>_ROOM. */
#define MSP_TEXT(field, text) put_text(KORDAT_MSP_RECORD, ZENDRA_MSP_##field##_OFFSET, ZENDRA_MSP_##field##_ROOM, text)
#define CMP_TEXT(field, text) put_text(KORDAT_CMP_RECORD, ZENDRA_CMP_##field##_OFFSET, ZENDRA_CMP_##field##_ROOM, text)

/* Zero-fills the calling thread's loan, loan class, period and payroll type
 * records. */
static void clear_records(void) {
  static const char *const symbols[] = {KORDAT_MSP_RECORD, KORDAT_CMP_RECORD, KORDAT_CPR_RECORD, KORDAT_TNM_RECORD};
  size_t i;
  for (i = 0; i < sizeof symbols / sizeof symbols[0]; ++i) {
    memset(kordat_buffer(symbols[i]), 0, kordat_buffer_size(symbols[i]));
  }
}

/* Stores TEXT, cut to ROOM - 1 characters, and a NUL at OFFSET of the record
 * SYMBOL. */
static void put_text(const char *symbol, size_t offset, size_t room, const char *text) {
  unsigned char *field = kordat_buffer(symbol) + offset;
  size_t n = strlen(text);
  if (n > room - 1) n = room - 1;
  memcpy(field, text, n);
  field[n] = '\0';
}

/* Stores VALUE as 8 bytes, little-endian, at OFFSET of the record SYMBOL. */
static void put_real(const char *symbol, size_t offset, double value) {
  unsigned char *field = kordat_buffer(symbol) + offset;
  uint64_t bits;
  int i;
  memcpy(&bits, &value, sizeof bits);
  for (i = 0; i < 8; ++i) field[i] = (unsigned char)(bits >> (8 * i));
}

/* Stores a date as day of month, month and 16-bit little-endian year. */
static void put_date(const char *symbol, size_t offset, int year, int month, int day) {
  unsigned char *field = kordat_buffer(symbol) + offset;
  field[0] = (unsigned char)day;
  field[1] = (unsigned char)month;
  field[2] = (unsigned char)(year & 0xFF);
  field[3] = (unsigned char)((year >> 8) & 0xFF);
}

/* The real stored little-endian at BYTES. */
static double get_real(const unsigned char *bytes) {
  uint64_t bits = 0;
  double value;
  int i;
  for (i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
  memcpy(&value, &bits, sizeof value);
  return value;
}

/* Runs ZENDRA for the loan now in the buffers and prints the queue entries
 * and trace lines it added. */
static void run_loan(const char *title) {
  size_t first = kordat_queue_count();
  size_t i;

  kordat_trace_clear();
  ZENDRA();

  printf("%s\n", title);
  for (i = first; i < kordat_queue_count(); ++i) {
    const unsigned char *entry = kordat_queue_entry(i);
    const unsigned char *nul = memchr(entry, '\0', ZENDRA_TAB_N_Concepto_ROOM);
    int length = nul ? (int)(nul - entry) : ZENDRA_TAB_N_Concepto_ROOM;
    printf("  queue %-4.*s %.15g\n", length, (const char *)entry, get_real(entry + ZENDRA_TAB_N_Valor_OFFSET));
  }
  for (i = 0; i < kordat_trace_count(); ++i) {
    const char *line = (const char *)kordat_trace_record(i);
    int length = ZENDRA_RRU_Texto_ROOM;
    while (length > 0 && line[length - 1] == ' ') --length;
    printf("  trace %.*s\n", length, line);
  }
}

int main(void) {
  vespin_reset();
  kordat_queue_clear();

  /* Loan L1: interest by period, traced. */
  clear_records();
  MSP_TEXT(EMPLEADO, "E1");
  MSP_TEXT(PRESTAMO, "L1");
  put_real(KORDAT_MSP_RECORD, ZENDRA_MSP_VALOR_OFFSET, 12000);
  MSP_TEXT(Pag_Interes, "A");
  put_real(KORDAT_MSP_RECORD, ZENDRA_MSP_I_OFFSET, 24);
  MSP_TEXT(Calendar, "M");
  CMP_TEXT(CODIGO, "K1");
  CMP_TEXT(Cpt_Int, "INT");
  put_real(KORDAT_CMP_RECORD, ZENDRA_CMP_Vlr_I_Exc_OFFSET, 0);
  put_date(KORDAT_CPR_RECORD, ZENDRA_CPR_F_Ini_OFFSET, 2026, 6, 1);
  put_date(KORDAT_CPR_RECORD, ZENDRA_CPR_F_Fin_OFFSET, 2026, 6, 15);
  put_real(KORDAT_TNM_RECORD, ZENDRA_TNM_Dias_P_OFFSET, 15);
  vespin_set_balance("K1", "L1", 10000);
  vespin_set_variable("INT", "MSP:TpCalcInt", "N");
  vespin_set_variable("INT", "MSP:DebugInt", "1");
  run_loan("loan L1 of employee E1: interest by period");

  /* Loan L2: insurance on the loan value. */
  clear_records();
  MSP_TEXT(EMPLEADO, "E2");
  MSP_TEXT(PRESTAMO, "L2");
  put_real(KORDAT_MSP_RECORD, ZENDRA_MSP_VALOR_OFFSET, 500);
  put_real(KORDAT_MSP_RECORD, ZENDRA_MSP_Tasa_Seg_OFFSET, 3);
  CMP_TEXT(CODIGO, "K2");
  CMP_TEXT(Cpt_Seg, "SEG");
  put_real(KORDAT_CMP_RECORD, ZENDRA_CMP_Vlr_Min_Seg_OFFSET, 0);
  put_date(KORDAT_CPR_RECORD, ZENDRA_CPR_F_Ini_OFFSET, 2026, 6, 1);
  put_date(KORDAT_CPR_RECORD, ZENDRA_CPR_F_Fin_OFFSET, 2026, 6, 20);
  put_real(KORDAT_TNM_RECORD, ZENDRA_TNM_Dias_P_OFFSET, 30);
  put_real(KORDAT_TNM_RECORD, ZENDRA_TNM_Fac_Seg_N_OFFSET, 2);
  put_real(KORDAT_TNM_RECORD, ZENDRA_TNM_Fac_Seg_D_OFFSET, 1);
  vespin_set_balance("K2", "L2", 900);
  run_loan("loan L2 of employee E2: insurance");

  printf("queue holds %lu entries\n", (unsigned long)kordat_queue_count());
  return 0;
}
