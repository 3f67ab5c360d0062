// SPDX-License-Identifier: Apache-2.0
/*
 * host_vespin.c - a host's own payroll function library, as a host that knows
 * nothing of symbol versions builds it: the two services under their plain
 * names, and nothing from the C library, so that the file carries no version
 * information at all.
 *
 * Every loan's balance is 10000; the calculation type "MSP:TpCalcInt" of every
 * concept is "N" (interest by period) and every other variable is empty. The
 * stand-in answers 0 and "" until told otherwise, so a deduction shows that
 * these services answered.
 */
#include <zendra/host.h>

/* Whether the texts A and B are the same. */
static int same_text(const char *a, const char *b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

double O_SLDMSP(const char *codigo, const char *prestamo, unsigned char opt1, unsigned char opt2, unsigned char opt3) {
  (void)codigo;
  (void)prestamo;
  (void)opt1;
  (void)opt2;
  (void)opt3;
  return 10000;
}

const char *VARCPTGEN(const char *key, const char *a, const char *b, const char *concept_code, unsigned char opt) {
  (void)a;
  (void)b;
  (void)concept_code;
  (void)opt;
  return same_text(key, "MSP:TpCalcInt") ? "N" : "";
}
