// SPDX-License-Identifier: Apache-2.0
/*
 * The benchmark loans' paths written by hand in plain C: the least code that
 * computes and posts what the module does for exactly these loans (see
 * bench/loans.h), on the same bytes and through the same host ABI. The
 * instruction counter measures the module against these.
 *
 * What each does: the buffers are looked up once per thread (they outlive
 * every call and belong to the calling thread) and their sizes checked then;
 * fields are read at their offsets; texts are passed to the services straight
 * from their fields (the loans' texts end in a NUL inside their rooms); the
 * services are called in the module's order with its arguments; the gates are
 * tested as the module tests them, and a loan off the path posts nothing. The
 * arithmetic is the module's, step for step, so the reals come out bit for
 * bit. Dates become day numbers by the usual civil-date formula, checked as
 * calendar dates. Rounding to whole units is round(): these loans' amounts
 * lie far from any half. A real in a trace line is written as its integer
 * digits when whole, else as 15 significant digits from one scaling by a
 * power of ten (enough for the loans' values; anything else goes through
 * snprintf). The by-dates loan needs no civil date of a computed day: its
 * interest ends on the period's last day, whose bytes are at hand.
 */
#include "bench/hand_written.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "zendra/host.h"

typedef struct {
  unsigned char *msp, *cmp, *cpr, *tnm, *rru, *entry;
} Buffers;

static __thread Buffers buffers;

/* The buffer under SYMBOL if it has at least SIZE bytes, else NULL. */
static unsigned char *buffer(const char *symbol, size_t size) {
  return kordat_buffer_size(symbol) >= size ? kordat_buffer(symbol) : NULL;
}

/* The calling thread's buffers, looked up on its first call; NULL when the
 * host lacks one. */
static const Buffers *current(void) {
  if (!buffers.entry) {
    buffers.msp = buffer(KORDAT_MSP_RECORD, 256);
    buffers.cmp = buffer(KORDAT_CMP_RECORD, 128);
    buffers.cpr = buffer(KORDAT_CPR_RECORD, 256);
    buffers.tnm = buffer(KORDAT_TNM_RECORD, 64);
    buffers.rru = buffer(KORDAT_RRU_RECORD, 1500);
    if (!buffers.msp || !buffers.cmp || !buffers.cpr || !buffers.tnm || !buffers.rru) return NULL;
    buffers.entry = buffer(KORDAT_QUEUE_ENTRY, 21);
  }
  return buffers.entry ? &buffers : NULL;
}

/* The real at P (little-endian, as the host is). */
static double real_at(const unsigned char *p) {
  double x;
  memcpy(&x, p, sizeof x);
  return x;
}

/* The whole number at P. */
static int32_t whole_at(const unsigned char *p) {
  int32_t n;
  memcpy(&n, p, sizeof n);
  return n;
}

/* The day number of the date field at P (1 January of year 1 is day 1); 0
 * when its bytes form no calendar date. */
static int32_t day_at(const unsigned char *p) {
  static const unsigned char last_day[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned d = p[0];
  const unsigned m = p[1];
  unsigned y = p[2] | (unsigned)p[3] << 8;
  if (y == 0 || m - 1 > 11 || d == 0 || d > last_day[m]) return 0;
  if (m == 2 && d == 29 && (y % 4 != 0 || (y % 100 == 0 && y % 400 != 0))) return 0;
  y -= m <= 2;
  const unsigned era = y / 400;
  const unsigned yoe = y - era * 400;
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  return (int32_t)(era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy) - 305;
}

/* True when the text at P is not blank: its first byte other than a space
 * sorts above a space. */
static int not_blank(const unsigned char *p) {
  while (*p == ' ') ++p;
  return *p > ' ';
}

/* True when the one-character text at P (room 2) is C. */
static int is_mode(const unsigned char *p, unsigned char c) { return p[0] == c && (p[1] == 0 || p[1] == ' '); }

/* True when the first four characters of T, clipped and upper-cased, are C. */
static int is_flag(const char *t, char c) {
  if ((t[0] & ~0x20) != c) return 0;
  for (int i = 1; i < 4 && t[i]; ++i) {
    if (t[i] != ' ') return 0;
  }
  return 1;
}

/* The trace switch a "MSP:DebugInt" answer gives: its whole number's low 8
 * bits. */
static unsigned char switch_of(const char *t) {
  while (*t == ' ') ++t;
  const int negative = *t == '-';
  if (*t == '-' || *t == '+') ++t;
  uint32_t n = 0;
  while (*t >= '0' && *t <= '9') n = n * 10 + (uint32_t)(*t++ - '0');
  return (unsigned char)(negative ? 0u - n : n);
}

/* Posts (CODE cut to 4 characters, VALUE) through the entry buffer. */
static void post(unsigned char *entry, const unsigned char *code, double value) {
  size_t n = 0;
  while (n < 4 && code[n]) ++n;
  memcpy(entry, code, n);
  entry[n] = 0;
  memcpy(entry + 13, &value, sizeof value);
  kordat_queue_append();
}

/* The days from day INI to day FIN, both counted, capped by the payroll
 * type's. */
static int32_t period_days(int32_t ini, int32_t fin, const unsigned char *tnm) {
  int32_t days = fin - ini + 1;
  const double cap = real_at(tnm + 52);
  if (cap < days) days = (int32_t)cap;
  return days;
}

/* The insurance of the loan, posted when above zero; DAYS are the period's. */
static void insurance(const Buffers *b, int32_t days) {
  const unsigned char *msp = b->msp, *cmp = b->cmp, *tnm = b->tnm;
  const double rate = real_at(msp + 175);
  if (!not_blank(cmp + 69) || !(rate > 0)) return;
  const double value = real_at(msp + 82);
  if (!(value > real_at(cmp + 82))) return;
  const double balance = O_SLDMSP((const char *)cmp + 36, (const char *)msp + 21, 0, 0, 1);
  const double base = is_flag(VARCPTGEN("Seguro", "No", "No", (const char *)cmp + 69, 0), 'S') ? balance : value;
  if (!(balance > 0)) return;
  const double premium = rate / 100 * base * days * real_at(tnm + 44) / (real_at(tnm + 36) * 1000);
  if (premium > 0 && isfinite(premium)) post(b->entry, cmp + 69, premium);
}

void hand_by_dates(void) {
  const Buffers *b = current();
  if (!b) return;
  const unsigned char *cmp = b->cmp, *cpr = b->cpr, *tnm = b->tnm;
  unsigned char *msp = b->msp;
  const int32_t ini = day_at(cpr + 203);
  const int64_t end = day_at(cpr + 207);
  const int32_t days = period_days(ini, (int32_t)end, tnm);
  if (not_blank(cmp + 46) && (is_mode(msp + 127, 'A') || is_mode(msp + 127, 'V'))) {
    const char *cpt_int = (const char *)cmp + 46;
    const int by_period = is_flag(VARCPTGEN("MSP:TpCalcInt", "No", "No", cpt_int, 0), 'N');
    const unsigned char trace = switch_of(VARCPTGEN("MSP:DebugInt", "No", "No", cpt_int, 0));
    if (by_period || trace) return; /* not this loan's path */
    /* Both loan fields hold values: nothing to fill in. */
    const int64_t last = day_at(msp + 161);
    const int64_t next = last + whole_at(msp + 145);
    const unsigned char *fin = cpr + 207;
    const double saldo = O_SLDMSP((const char *)cmp + 36, (const char *)msp + 21, 0, 0, 1);
    const double balance = round(saldo - real_at(cmp + 51));
    const int64_t excess = fin[1] == 2 && fin[0] >= 28 ? 30 - fin[0] : 0;
    if (last < 1 || next > end + excess) return;
    if ((int64_t)ini + days - 1 < end) return; /* a capped period: not this loan's path */
    if (is_mode(msp + 185, 'J')) return;       /* calendar "J": not this loan's path */
    /* 30-day months from the last interest to the period's last day. */
    const unsigned year_from = msp[163] | (unsigned)msp[164] << 8;
    const unsigned year_to = fin[2] | (unsigned)fin[3] << 8;
    const double interest_days = (double)(((int64_t)year_to - year_from) * 360 + ((int64_t)fin[1] - msp[162]) * 30 +
                                          ((int64_t)fin[0] - msp[161]));
    const double fraction = real_at(msp + 129) / 100 / 360 * interest_days;
    double interest = round(balance * fraction);
    if (!(interest > 0)) interest = 0;
    if (is_mode(msp + 127, 'V')) return; /* mode "V": not this loan's path */
    if (interest > 0 && isfinite(interest)) post(b->entry, cmp + 46, interest);
  }
  insurance(b, days);
}

void hand_by_period(void) {
  const Buffers *b = current();
  if (!b) return;
  const unsigned char *cmp = b->cmp, *cpr = b->cpr, *tnm = b->tnm, *msp = b->msp;
  const int32_t days = period_days(day_at(cpr + 203), day_at(cpr + 207), tnm);
  if (not_blank(cmp + 46) && (is_mode(msp + 127, 'A') || is_mode(msp + 127, 'V'))) {
    const char *cpt_int = (const char *)cmp + 46;
    const int by_period = is_flag(VARCPTGEN("MSP:TpCalcInt", "No", "No", cpt_int, 0), 'N');
    const unsigned char trace = switch_of(VARCPTGEN("MSP:DebugInt", "No", "No", cpt_int, 0));
    if (!by_period || trace) return; /* not this loan's path */
    const double dias_p = real_at(tnm + 52);
    const int32_t interest_days = is_flag((const char *)msp + 185, 'C') ? (int32_t)dias_p : days;
    const double balance = round(O_SLDMSP((const char *)cmp + 36, (const char *)msp + 21, 0, 0, 1) - real_at(cmp + 51));
    const double year = is_mode(msp + 185, 'J') ? 365.25 : 360;
    const double fraction = real_at(msp + 129) / 100 / year * interest_days;
    double interest = round(balance * fraction);
    if (!(interest > 0)) interest = 0;
    if (interest > 0 && isfinite(interest)) post(b->entry, cmp + 46, interest);
  }
  insurance(b, days);
}

/* ---- the traced call --------------------------------------------------- */

/* One trace line being joined at the start of RRU:Texto. These lines stay far
 * below its 1500 characters. */
typedef struct {
  char *chars;
  size_t size;
} Line;

static void put(Line *line, const char *chars, size_t n) {
  memcpy(line->chars + line->size, chars, n);
  line->size += n;
}

#define PUT_LABEL(line, label) put((line), (label), sizeof(label) - 1)

/* The characters of the text at P before its NUL, within ROOM. */
static void put_text(Line *line, const unsigned char *p, size_t room) {
  size_t n = 0;
  while (n < room && p[n]) ++n;
  put(line, (const char *)p, n);
}

static void put_unsigned(Line *line, uint64_t n) {
  char digits[20];
  int i = 0;
  do {
    digits[i++] = (char)('0' + n % 10);
    n /= 10;
  } while (n);
  while (i) line->chars[line->size++] = digits[--i];
}

static void put_whole(Line *line, int64_t n) {
  if (n < 0) line->chars[line->size++] = '-';
  put_unsigned(line, n < 0 ? 0 - (uint64_t)n : (uint64_t)n);
}

/* A real as "%.15g" writes it. */
static void put_real(Line *line, double x) {
  static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (x == 0) x = 0; /* negative zero shows "0" */
  const double magnitude = fabs(x);
  if (magnitude < 1e15 && magnitude == (double)(int64_t)magnitude) {
    put_whole(line, (int64_t)x);
    return;
  }
  if (!(magnitude >= 1e-5 && magnitude < 1)) {
    line->size += (size_t)snprintf(line->chars + line->size, 32, "%.15g", x);
    return;
  }
  /* 10^e <= magnitude < 10^(e+1), e from -5 to -1: digits = magnitude * 10^(14-e). */
  int e = -1;
  while (magnitude * powers[-e] < 1) --e;
  uint64_t digits = (uint64_t)nearbyint(magnitude * powers[14 - e]);
  if (digits >= 1000000000000000u) {
    ++e;
    digits = (digits + 5) / 10;
  }
  int count = 15;
  while (digits % 10 == 0) {
    digits /= 10;
    --count;
  }
  if (x < 0) line->chars[line->size++] = '-';
  PUT_LABEL(line, "0.");
  for (int k = -1; k > e; --k) line->chars[line->size++] = '0';
  char text[16];
  for (int k = count - 1; k >= 0; --k) {
    text[k] = (char)('0' + digits % 10);
    digits /= 10;
  }
  put(line, text, (size_t)count);
}

/* Pads the line with spaces up to *SPACES_FROM, where the record's trailing
 * spaces begin, notes where they begin now, and appends the record. */
static void end_line(Line *line, size_t *spaces_from) {
  if (line->size < *spaces_from) memset(line->chars + line->size, ' ', *spaces_from - line->size);
  *spaces_from = line->size;
  line->size = 0;
  kordat_trace_append();
}

void hand_by_period_traced(void) {
  const Buffers *b = current();
  if (!b) return;
  const unsigned char *cmp = b->cmp, *cpr = b->cpr, *tnm = b->tnm, *msp = b->msp;
  const int32_t days = period_days(day_at(cpr + 203), day_at(cpr + 207), tnm);
  if (not_blank(cmp + 46) && (is_mode(msp + 127, 'A') || is_mode(msp + 127, 'V'))) {
    const char *cpt_int = (const char *)cmp + 46;
    const char *answer = VARCPTGEN("MSP:TpCalcInt", "No", "No", cpt_int, 0);
    char type[5];
    size_t type_size = 0;
    while (type_size < 4 && answer[type_size]) {
      type[type_size] = answer[type_size];
      ++type_size;
    }
    const unsigned char trace = switch_of(VARCPTGEN("MSP:DebugInt", "No", "No", cpt_int, 0));
    if (!trace) return; /* not this loan's path */
    Line line = {(char *)b->rru, 0};
    size_t spaces_from = 1500;
    const unsigned char *employee = msp;
    PUT_LABEL(&line, " MSP:EMPLEADO ");
    put_text(&line, employee, 21);
    PUT_LABEL(&line, " LOC:TpCalcInt ");
    put(&line, type, type_size);
    end_line(&line, &spaces_from);
    type[type_size] = 0;
    if (!is_flag(type, 'N')) return; /* not this loan's path */

    const double dias_p = real_at(tnm + 52);
    int32_t interest_days = days;
    PUT_LABEL(&line, " MSP:Calendar ");
    put_text(&line, msp + 185, 71);
    PUT_LABEL(&line, " DiaPrd# ");
    put_whole(&line, interest_days);
    PUT_LABEL(&line, " TNM:Dias_P ");
    put_real(&line, dias_p);
    end_line(&line, &spaces_from);
    if (is_flag((const char *)msp + 185, 'C')) interest_days = (int32_t)dias_p;
    PUT_LABEL(&line, " DiaPrd# ");
    put_whole(&line, interest_days);
    PUT_LABEL(&line, " TNM:Dias_P ");
    put_real(&line, dias_p);
    end_line(&line, &spaces_from);

    const double exempt = real_at(cmp + 51);
    const double balance = round(O_SLDMSP((const char *)cmp + 36, (const char *)msp + 21, 0, 0, 1) - exempt);
    PUT_LABEL(&line, " MSP:EMPLEADO ");
    put_text(&line, employee, 21);
    PUT_LABEL(&line, " SldTtl$ ");
    put_real(&line, balance);
    PUT_LABEL(&line, " CMP:Vlr_I_Exc ");
    put_real(&line, exempt);
    end_line(&line, &spaces_from);

    const double rate = real_at(msp + 129);
    const double year = is_mode(msp + 185, 'J') ? 365.25 : 360;
    const double fraction = rate / 100 / year * interest_days;
    PUT_LABEL(&line, " MSP:EMPLEADO ");
    put_text(&line, employee, 21);
    PUT_LABEL(&line, " PrcInt$ ");
    put_real(&line, fraction);
    PUT_LABEL(&line, " MSP:I ");
    put_real(&line, rate);
    PUT_LABEL(&line, " DiaAno$ ");
    put_real(&line, year);
    PUT_LABEL(&line, " DiaInt$ ");
    put_real(&line, interest_days);
    end_line(&line, &spaces_from);

    double interest = round(balance * fraction);
    PUT_LABEL(&line, " MSP:EMPLEADO ");
    put_text(&line, employee, 21);
    PUT_LABEL(&line, " VlrInt$ ");
    put_real(&line, interest);
    PUT_LABEL(&line, " SldTtl$ ");
    put_real(&line, balance);
    PUT_LABEL(&line, " PrcInt$ ");
    put_real(&line, fraction);
    end_line(&line, &spaces_from);

    if (!(interest > 0)) interest = 0;
    PUT_LABEL(&line, " MSP:EMPLEADO ");
    put_text(&line, employee, 21);
    PUT_LABEL(&line, " CuotaK$ ");
    put_real(&line, 0);
    PUT_LABEL(&line, " SldTtl$ ");
    put_real(&line, balance);
    PUT_LABEL(&line, " VlrInt$ ");
    put_real(&line, interest);
    end_line(&line, &spaces_from);

    /* The capital instalment stays 0: the balance and interest are above it. */
    PUT_LABEL(&line, " MSP:EMPLEADO ");
    put_text(&line, employee, 21);
    PUT_LABEL(&line, " CuotaK$ ");
    put_real(&line, 0);
    PUT_LABEL(&line, " MSP:VALOR ");
    put_real(&line, real_at(msp + 82));
    PUT_LABEL(&line, " PrcInt$ ");
    put_real(&line, fraction);
    PUT_LABEL(&line, " VlrInt$ ");
    put_real(&line, interest);
    PUT_LABEL(&line, " MSP:Pag_Interes ");
    put_text(&line, msp + 127, 2);
    end_line(&line, &spaces_from);

    PUT_LABEL(&line, " MSP:EMPLEADO ");
    put_text(&line, employee, 21);
    PUT_LABEL(&line, " VlrInt$ ");
    put_real(&line, interest);
    end_line(&line, &spaces_from);

    if (interest > 0 && isfinite(interest)) post(b->entry, cmp + 46, interest);
  }
  insurance(b, days);
}
