// SPDX-License-Identifier: Apache-2.0
/*
 * zendra/host.h - the C API of the loan deduction module and of the two host
 * modules it runs beside.
 *
 * Three shared libraries meet here:
 *
 *   libzendra  the module. Its one entry, ZENDRA, computes the period's loan
 *              interest and loan-insurance premium for the loan the host has
 *              made current and appends each positive amount to the deduction
 *              queue.
 *   libkordat  the host data module: the per-thread record buffers, the
 *              per-thread trace file and the process-wide deduction queue.
 *   libvespin  the payroll function library: the loan balance and the
 *              concept-variable services.
 *
 * The libkordat and libvespin shipped with the module are stand-ins that keep
 * everything in memory; a host replaces them with libraries of the same ABI.
 * The module reaches the host through the functions below only.
 *
 * Threads: every record buffer and trace file exists once per host thread (a
 * thread sees its own, zero-filled when it first touches it); the queue and its
 * entry buffer exist once per process. ZENDRA takes no lock: a host that calls
 * it on several threads at once serialises the calls.
 *
 * Plain C99; usable from C++ and from any language's C FFI.
 */
#ifndef ZENDRA_HOST_H
#define ZENDRA_HOST_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZENDRA_API __attribute__((visibility("default")))
#else
#define ZENDRA_API
#endif

/* ---- libzendra -------------------------------------------------------- */

/* Computes and posts the deductions of the loan in the calling thread's
 * record buffers. Takes nothing, returns nothing, never fails and never lets
 * an exception or a signal of its own escape. */
ZENDRA_API void ZENDRA(void);

/* ---- libkordat: record buffers ------------------------------------------ */

/* Symbols of the items the host data module exports. */
#define KORDAT_MSP_RECORD "MSP$MSP:RECORD" /* loan, per thread, 256 bytes */
#define KORDAT_CMP_RECORD "CMP$CMP:RECORD" /* loan class, per thread, 128 bytes */
#define KORDAT_CPR_RECORD "CPR$CPR:RECORD" /* payroll period, per thread, 256 bytes */
#define KORDAT_TNM_RECORD "TNM$TNM:RECORD" /* payroll type, per thread, 64 bytes */
#define KORDAT_RRU_RECORD "RRU$RRU:RECORD" /* trace record, per thread, 1500 bytes */
#define KORDAT_QUEUE_ENTRY "$GLO:TAB_N"    /* queue entry buffer, per process, 21 bytes */

/* ---- libkordat: record layouts ------------------------------------------ */

/* Every record is a plain area of bytes. Fields sit at fixed byte offsets,
 * packed with no alignment (a real may start at an odd offset), numbers
 * little-endian; the bytes between the fields below are the host's and the
 * module never touches them. A field's form is one of:
 *
 *   TEXT   NUL-terminated within its room, so at most ROOM - 1 characters;
 *          a room with no NUL reads as all of its bytes
 *   FIXED  a fixed text padded with spaces to its room
 *   REAL   8 bytes, IEEE double
 *   WHOLE  4 bytes, signed 32-bit
 *   DATE   4 bytes: day of month, month, 16-bit year; four zero bytes for no
 *          date
 *
 * and its access, what the module does with it:
 *
 *   READ    read only
 *   FILLED  read, and written by the module when empty (0 or no date)
 *   WRITTEN written by the module
 *
 * Each record's fields are declared once, as a table of
 * X(RECORD, FIELD, FORM, OFFSET, ROOM, ACCESS) lines in offset order, that a
 * host expands with a macro X of its own (a column list, a reader, a
 * check). The constants below are made from the same tables. */

/* Loan record KORDAT_MSP_RECORD. */
#define ZENDRA_MSP_FIELDS(X)              \
  X(MSP, EMPLEADO, TEXT, 0, 21, READ)     \
  X(MSP, PRESTAMO, TEXT, 21, 57, READ)    \
  X(MSP, F_Ini_Int, DATE, 78, 4, READ)    \
  X(MSP, VALOR, REAL, 82, 8, READ)        \
  X(MSP, Pag_Interes, TEXT, 127, 2, READ) \
  X(MSP, I, REAL, 129, 8, READ)           \
  X(MSP, Per_I, WHOLE, 145, 4, FILLED)    \
  X(MSP, F_Ult_Int, DATE, 161, 4, FILLED) \
  X(MSP, Tasa_Seg, REAL, 175, 8, READ)    \
  X(MSP, Calendar, TEXT, 185, 71, READ)

/* Loan-class record KORDAT_CMP_RECORD. */
#define ZENDRA_CMP_FIELDS(X)           \
  X(CMP, CODIGO, TEXT, 36, 10, READ)   \
  X(CMP, Cpt_Int, TEXT, 46, 5, READ)   \
  X(CMP, Vlr_I_Exc, REAL, 51, 8, READ) \
  X(CMP, Cpt_Seg, TEXT, 69, 13, READ)  \
  X(CMP, Vlr_Min_Seg, REAL, 82, 8, READ)

/* Payroll period record KORDAT_CPR_RECORD. */
#define ZENDRA_CPR_FIELDS(X)        \
  X(CPR, F_Ini, DATE, 203, 4, READ) \
  X(CPR, F_Fin, DATE, 207, 4, READ)

/* Payroll type record KORDAT_TNM_RECORD. */
#define ZENDRA_TNM_FIELDS(X)           \
  X(TNM, Fac_Seg_D, REAL, 36, 8, READ) \
  X(TNM, Fac_Seg_N, REAL, 44, 8, READ) \
  X(TNM, Dias_P, REAL, 52, 8, READ)

/* Trace record KORDAT_RRU_RECORD. */
#define ZENDRA_RRU_FIELDS(X) X(RRU, Texto, FIXED, 0, 1500, WRITTEN)

/* Queue entry buffer KORDAT_QUEUE_ENTRY; bytes 5 to 12 are the host's. */
#define ZENDRA_TAB_N_FIELDS(X)            \
  X(TAB_N, Concepto, TEXT, 0, 5, WRITTEN) \
  X(TAB_N, Valor, REAL, 13, 8, WRITTEN)

/* The forms and accesses as values, for a host that keeps the tables as
 * data: ZENDRA_FORM_##FORM and ZENDRA_ACCESS_##ACCESS of a table line. */
enum zendra_form { ZENDRA_FORM_TEXT, ZENDRA_FORM_FIXED, ZENDRA_FORM_REAL, ZENDRA_FORM_WHOLE, ZENDRA_FORM_DATE };
enum zendra_access { ZENDRA_ACCESS_READ, ZENDRA_ACCESS_FILLED, ZENDRA_ACCESS_WRITTEN };

/* The size in bytes of each record. */
#define ZENDRA_MSP_SIZE 256
#define ZENDRA_CMP_SIZE 128
#define ZENDRA_CPR_SIZE 256
#define ZENDRA_TNM_SIZE 64
#define ZENDRA_RRU_SIZE 1500
#define ZENDRA_TAB_N_SIZE 21

/* ZENDRA_<RECORD>_<FIELD>_OFFSET and ZENDRA_<RECORD>_<FIELD>_ROOM of every
 * field above, e.g. ZENDRA_MSP_PRESTAMO_OFFSET (21) and
 * ZENDRA_MSP_PRESTAMO_ROOM (57). */
#define ZENDRA_FIELD_CONSTANTS(record, field, form, offset, room, access) \
  ZENDRA_##record##_##field##_OFFSET = (offset), ZENDRA_##record##_##field##_ROOM = (room),
enum {
  ZENDRA_MSP_FIELDS(ZENDRA_FIELD_CONSTANTS) ZENDRA_CMP_FIELDS(ZENDRA_FIELD_CONSTANTS)
      ZENDRA_CPR_FIELDS(ZENDRA_FIELD_CONSTANTS) ZENDRA_TNM_FIELDS(ZENDRA_FIELD_CONSTANTS)
          ZENDRA_RRU_FIELDS(ZENDRA_FIELD_CONSTANTS) ZENDRA_TAB_N_FIELDS(ZENDRA_FIELD_CONSTANTS)
};
#undef ZENDRA_FIELD_CONSTANTS

/* The item exported under SYMBOL: the calling thread's instance of a record
 * buffer, or the process's queue entry buffer. NULL for any other symbol. */
ZENDRA_API unsigned char *kordat_buffer(const char *symbol);

/* The size in bytes of the item exported under SYMBOL; 0 for an unknown one. */
ZENDRA_API size_t kordat_buffer_size(const char *symbol);

/* ---- libkordat: deduction queue "TCB$GLO:TAB_N" (per process) ----------- */

/* Appends a copy of the entry buffer's current bytes as the new last entry. */
ZENDRA_API void kordat_queue_append(void);
/* The number of entries in the queue. */
ZENDRA_API size_t kordat_queue_count(void);
/* Entry I (21 bytes), or NULL past the end. Valid until the next append or
 * clear. */
ZENDRA_API const unsigned char *kordat_queue_entry(size_t i);
/* Removes every entry; the entry buffer keeps its bytes. */
ZENDRA_API void kordat_queue_clear(void);

/* ---- libkordat: trace file "$RRU" (per thread) -------------------------- */

/* Appends a copy of the calling thread's trace record (1500 bytes) to the
 * calling thread's trace file. */
ZENDRA_API void kordat_trace_append(void);
/* The number of records in the calling thread's trace file. */
ZENDRA_API size_t kordat_trace_count(void);
/* Record I (1500 bytes) of the calling thread's trace file, or NULL past the
 * end. Valid until the thread's next append or clear. */
ZENDRA_API const unsigned char *kordat_trace_record(size_t i);
/* Empties the calling thread's trace file. */
ZENDRA_API void kordat_trace_clear(void);

/* ---- libvespin: services ------------------------------------------------ */

/* The balance of loan PRESTAMO of loan class CODIGO. The three optional
 * one-byte values are logged and otherwise unused. */
ZENDRA_API double O_SLDMSP(const char *codigo, const char *prestamo, unsigned char opt1, unsigned char opt2,
                           unsigned char opt3);

/* The value of the concept variable KEY of concept CONCEPT_CODE ("" when none is
 * set). A and B are logged and otherwise unused. The text stays valid until
 * the calling thread's next VARCPTGEN call. */
ZENDRA_API const char *VARCPTGEN(const char *key, const char *a, const char *b, const char *concept_code,
                                 unsigned char opt);

/* ---- libvespin: configuration and call log (process-wide) --------------- */

/* Sets the balance that O_SLDMSP answers for (CODIGO, PRESTAMO). */
ZENDRA_API void vespin_set_balance(const char *codigo, const char *prestamo, double balance);
/* Sets the text that VARCPTGEN answers for (CONCEPT_CODE, KEY). */
ZENDRA_API void vespin_set_variable(const char *concept_code, const char *key, const char *value);
/* Forgets every balance, every variable and the call log, and logs calls
 * again. */
ZENDRA_API void vespin_reset(void);
/* Forgets the call log only. */
ZENDRA_API void vespin_clear_calls(void);
/* Forgets every balance; the variables and the call log stay. */
ZENDRA_API void vespin_clear_balances(void);
/* Logs service calls (ON not 0, the default) or stops logging them (ON 0),
 * for a host that runs many loans and reads no log. vespin_reset turns the
 * log back on. */
ZENDRA_API void vespin_log_calls(int on);

/* The number of service calls logged since the last reset. */
ZENDRA_API size_t vespin_call_count(void);
/* Call I as its name and arguments joined by "|", optional bytes in decimal
 * ("O_SLDMSP|K1|L1|0|0|1", "VARCPTGEN|MSP:TpCalcInt|No|No|INT|0"); NULL past
 * the end. Valid until the next service call, reset or clear. */
ZENDRA_API const char *vespin_call(size_t i);

#ifdef __cplusplus
}
#endif

#endif /* ZENDRA_HOST_H */
