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

/* Byte offsets of the fields this host fills, and the room of each text. */
enum {
  MSP_EMPLEADO = 0,      /* text, room 21 */
  MSP_PRESTAMO = 21,     /* text, room 57 */
  MSP_VALOR = 82,        /* real: loan value */
  MSP_PAG_INTERES = 127, /* text, room 2: interest payment mode */
  MSP_I = 129,           /* real: interest rate, percent a year */
  MSP_TASA_SEG = 175,    /* real: insurance rate, percent */
  MSP_CALENDAR = 185,    /* text, room 71 */
  CMP_CODIGO = 36,       /* text, room 10: loan-class code */
  CMP_CPT_INT = 46,      /* text, room 5: interest concept */
  CMP_VLR_I_EXC = 51,    /* real: balance exempt from interest */
  CMP_CPT_SEG = 69,      /* text, room 13: insurance concept */
  CMP_VLR_MIN_SEG = 82,  /* real: value at or below which no insurance runs */
  CPR_F_INI = 203,       /* date: first day of the period */
  CPR_F_FIN = 207,       /* date: last day of the period */
  TNM_FAC_SEG_D = 36,    /* real: insurance divisor */
  TNM_FAC_SEG_N = 44,    /* real: insurance multiplier */
  TNM_DIAS_P = 52,       /* real: days in a period of the payroll type */
  TAB_N_VALOR = 13,      /* real: amount of a queue entry */
  TAB_N_CONCEPTO_ROOM = 5,
  RRU_TEXTO_LENGTH = 1500
};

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
    const unsigned char *nul = memchr(entry, '\0', TAB_N_CONCEPTO_ROOM);
    int length = nul ? (int)(nul - entry) : TAB_N_CONCEPTO_ROOM;
    printf("  queue %-4.*s %.15g\n", length, (const char *)entry, get_real(entry + TAB_N_VALOR));
  }
  for (i = 0; i < kordat_trace_count(); ++i) {
    const char *line = (const char *)kordat_trace_record(i);
    int length = RRU_TEXTO_LENGTH;
    while (length > 0 && line[length - 1] == ' ') --length;
    printf("  trace %.*s\n", length, line);
  }
}

int main(void) {
  vespin_reset();
  kordat_queue_clear();

  /* Loan L1: interest by period, traced. */
  clear_records();
  put_text(KORDAT_MSP_RECORD, MSP_EMPLEADO, 21, "E1");
  put_text(KORDAT_MSP_RECORD, MSP_PRESTAMO, 57, "L1");
  put_real(KORDAT_MSP_RECORD, MSP_VALOR, 12000);
  put_text(KORDAT_MSP_RECORD, MSP_PAG_INTERES, 2, "A");
  put_real(KORDAT_MSP_RECORD, MSP_I, 24);
  put_text(KORDAT_MSP_RECORD, MSP_CALENDAR, 71, "M");
  put_text(KORDAT_CMP_RECORD, CMP_CODIGO, 10, "K1");
  put_text(KORDAT_CMP_RECORD, CMP_CPT_INT, 5, "INT");
  put_real(KORDAT_CMP_RECORD, CMP_VLR_I_EXC, 0);
  put_date(KORDAT_CPR_RECORD, CPR_F_INI, 2026, 6, 1);
  put_date(KORDAT_CPR_RECORD, CPR_F_FIN, 2026, 6, 15);
  put_real(KORDAT_TNM_RECORD, TNM_DIAS_P, 15);
  vespin_set_balance("K1", "L1", 10000);
  vespin_set_variable("INT", "MSP:TpCalcInt", "N");
  vespin_set_variable("INT", "MSP:DebugInt", "1");
  run_loan("loan L1 of employee E1: interest by period");

  /* Loan L2: insurance on the loan value. */
  clear_records();
  put_text(KORDAT_MSP_RECORD, MSP_EMPLEADO, 21, "E2");
  put_text(KORDAT_MSP_RECORD, MSP_PRESTAMO, 57, "L2");
  put_real(KORDAT_MSP_RECORD, MSP_VALOR, 500);
  put_real(KORDAT_MSP_RECORD, MSP_TASA_SEG, 3);
  put_text(KORDAT_CMP_RECORD, CMP_CODIGO, 10, "K2");
  put_text(KORDAT_CMP_RECORD, CMP_CPT_SEG, 13, "SEG");
  put_real(KORDAT_CMP_RECORD, CMP_VLR_MIN_SEG, 0);
  put_date(KORDAT_CPR_RECORD, CPR_F_INI, 2026, 6, 1);
  put_date(KORDAT_CPR_RECORD, CPR_F_FIN, 2026, 6, 20);
  put_real(KORDAT_TNM_RECORD, TNM_DIAS_P, 30);
  put_real(KORDAT_TNM_RECORD, TNM_FAC_SEG_N, 2);
  put_real(KORDAT_TNM_RECORD, TNM_FAC_SEG_D, 1);
  vespin_set_balance("K2", "L2", 900);
  run_loan("loan L2 of employee E2: insurance");

  printf("queue holds %lu entries\n", (unsigned long)kordat_queue_count());
  return 0;
}
