// SPDX-License-Identifier: Apache-2.0
/*
 * layout.c - prints the record layouts that zendra/host.h fixes: a line per
 * record (its symbol and size), then a line per field (name, form, offset,
 * room, access), and the values of the form and access enumerations.
 * scripts/abi.sh holds what it prints to abi/records.txt: the layouts are
 * constants of the header, which no exported function's type reaches, so
 * abidw does not see them.
 */
#include <stdio.h>
#include <zendra/host.h>

#define ZENDRA_PRINT_FIELD(record, field, form, offset, room, access) \
  printf("  %-12s %-5s %4d %4d %s\n", #field, #form, (int)(offset), (int)(room), #access);
#define ZENDRA_PRINT_RECORD(symbol, size, fields) \
  printf("%s %d\n", symbol, size);                \
  fields(ZENDRA_PRINT_FIELD)

int main(void) {
  ZENDRA_PRINT_RECORD(KORDAT_MSP_RECORD, ZENDRA_MSP_SIZE, ZENDRA_MSP_FIELDS)
  ZENDRA_PRINT_RECORD(KORDAT_CMP_RECORD, ZENDRA_CMP_SIZE, ZENDRA_CMP_FIELDS)
  ZENDRA_PRINT_RECORD(KORDAT_CPR_RECORD, ZENDRA_CPR_SIZE, ZENDRA_CPR_FIELDS)
  ZENDRA_PRINT_RECORD(KORDAT_TNM_RECORD, ZENDRA_TNM_SIZE, ZENDRA_TNM_FIELDS)
  ZENDRA_PRINT_RECORD(KORDAT_RRU_RECORD, ZENDRA_RRU_SIZE, ZENDRA_RRU_FIELDS)
  ZENDRA_PRINT_RECORD(KORDAT_QUEUE_ENTRY, ZENDRA_TAB_N_SIZE, ZENDRA_TAB_N_FIELDS)
  printf("forms TEXT %d FIXED %d REAL %d WHOLE %d DATE %d\n", ZENDRA_FORM_TEXT, ZENDRA_FORM_FIXED, ZENDRA_FORM_REAL,
         ZENDRA_FORM_WHOLE, ZENDRA_FORM_DATE);
  printf("accesses READ %d FILLED %d WRITTEN %d\n", ZENDRA_ACCESS_READ, ZENDRA_ACCESS_FILLED, ZENDRA_ACCESS_WRITTEN);
  return 0;
}
