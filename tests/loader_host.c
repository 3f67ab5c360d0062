// SPDX-License-Identifier: Apache-2.0
/*
 * loader_host.c - a host that runs the module beside the libvespin found first
 * on its library path, built three ways: linked to libzendra the ordinary way;
 * linked to a libzendra of plain ZENDRA and run with today's; and
 * (ZENDRA_LOADER_DLOPEN) loading the libzendra named by its argument at run
 * time, where ZENDRA is found both by its version node, F, and by its plain
 * name, as the same procedure.
 *
 * It runs one loan, 24 % a year by period over a 15-day period of a 15-day
 * payroll type, and prints each queue entry as "CONCEPT VALUE": on a balance
 * of 10000, "INT 100". Anything that goes wrong is one line on stderr and
 * status 1.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zendra/host.h>

#ifdef ZENDRA_LOADER_DLOPEN
#include <dlfcn.h> /* dlvsym: the build defines _GNU_SOURCE */
#endif

/* Stores TEXT and a NUL at OFFSET of the record SYMBOL. */
static void put_text(const char *symbol, size_t offset, const char *text) {
  memcpy(kordat_buffer(symbol) + offset, text, strlen(text) + 1);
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

typedef void (*procedure)(void);

/* The module's procedure, or NULL after a line on stderr. */
static procedure find_zendra(int argc, char **argv) {
#ifdef ZENDRA_LOADER_DLOPEN
  void *module;
  procedure by_version;
  procedure by_name;
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBZENDRA\n", argv[0]);
    return NULL;
  }
  module = dlopen(argv[1], RTLD_NOW);
  if (module == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return NULL;
  }
  /* A data pointer to a function pointer: what POSIX asks of dlsym's result. */
  *(void **)&by_version = dlvsym(module, "ZENDRA", "F");
  *(void **)&by_name = dlsym(module, "ZENDRA");
  if (by_version == NULL || by_version != by_name) {
    fprintf(stderr, "ZENDRA@F is %p and ZENDRA %p\n", *(void **)&by_version, *(void **)&by_name);
    return NULL;
  }
  return by_version;
#else
  (void)argc;
  (void)argv;
  return ZENDRA;
#endif
}

int main(int argc, char **argv) {
  size_t i;
  procedure zendra = find_zendra(argc, argv);
  if (zendra == NULL) return 1;

  put_text(KORDAT_MSP_RECORD, ZENDRA_MSP_EMPLEADO_OFFSET, "E1");
  put_text(KORDAT_MSP_RECORD, ZENDRA_MSP_PRESTAMO_OFFSET, "L1");
  put_text(KORDAT_MSP_RECORD, ZENDRA_MSP_Pag_Interes_OFFSET, "A");
  put_real(KORDAT_MSP_RECORD, ZENDRA_MSP_I_OFFSET, 24);
  put_text(KORDAT_CMP_RECORD, ZENDRA_CMP_CODIGO_OFFSET, "K1");
  put_text(KORDAT_CMP_RECORD, ZENDRA_CMP_Cpt_Int_OFFSET, "INT");
  put_date(KORDAT_CPR_RECORD, ZENDRA_CPR_F_Ini_OFFSET, 2026, 6, 1);
  put_date(KORDAT_CPR_RECORD, ZENDRA_CPR_F_Fin_OFFSET, 2026, 6, 15);
  put_real(KORDAT_TNM_RECORD, ZENDRA_TNM_Dias_P_OFFSET, 15);

  zendra();

  for (i = 0; i < kordat_queue_count(); ++i) {
    const unsigned char *entry = kordat_queue_entry(i);
    printf("%.4s %.15g\n", (const char *)entry, get_real(entry + ZENDRA_TAB_N_Valor_OFFSET));
  }
  return 0;
}
