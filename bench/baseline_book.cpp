// SPDX-License-Identifier: Apache-2.0
// The workbench's baseline: what SQLite alone needs to read a loan book's
// rows and write a stored run's rows, with nothing computed.
//
//   baseline_book BOOK --deductions D --trace-lines T --filled F [--text-length L]
//
// It opens the book as the workbench does (WAL journal, foreign keys on, no
// allocation statistics) and, in one write transaction with prepared
// statements: reads the periods, payroll types, loan classes and concept
// variables; makes the run's row;
// streams every loan in book order, reading each of its columns; and writes
// the loan's even share of D deduction rows, T trace rows of L characters and
// F filled-in loans (the loan's UPDATE and its filled_fields row), so that the
// totals come out exactly D, T and F. The shares follow the stream, so memory
// stays flat whatever the book's size. On success it prints what it read and
// wrote and its peak resident memory, and exits 0; on any failure it prints
// one line and exits 2.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/sqlite_handles.h"

namespace {

using zendra::bench::Database;
using zendra::bench::Statement;

struct Options {
  std::string book;
  std::int64_t deductions = -1;
  std::int64_t trace_lines = -1;
  std::int64_t filled = -1;
  std::int64_t text_length = 100;
};

// The whole number TEXT, at least 0; throws on anything else.
std::int64_t count_of(std::string_view name, const char* text) {
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || n < 0) throw std::runtime_error(std::string(name) + ": not a count: " + text);
  return n;
}

// The options of ARGV; throws on a missing or unknown one.
Options options_of(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--deductions" && has_value) {
      o.deductions = count_of(arg, argv[++i]);
    } else if (arg == "--trace-lines" && has_value) {
      o.trace_lines = count_of(arg, argv[++i]);
    } else if (arg == "--filled" && has_value) {
      o.filled = count_of(arg, argv[++i]);
    } else if (arg == "--text-length" && has_value) {
      o.text_length = count_of(arg, argv[++i]);
    } else if (o.book.empty() && !arg.empty() && arg[0] != '-') {
      o.book = arg;
    } else {
      throw std::runtime_error("unknown or incomplete argument: " + std::string(arg));
    }
  }
  if (o.book.empty() || o.deductions < 0 || o.trace_lines < 0 || o.filled < 0) {
    throw std::runtime_error("usage: baseline_book BOOK --deductions D --trace-lines T --filled F [--text-length L]");
  }
  return o;
}

// Share I (0-based) of TOTAL spread evenly over N: the shares of 0 to N - 1
// add up to TOTAL exactly.
std::int64_t share(std::int64_t i, std::int64_t total, std::int64_t n) { return (i + 1) * total / n - i * total / n; }

// Peak resident memory of this process in KiB (VmHWM), or -1.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

struct Totals {
  std::int64_t loans = 0, deductions = 0, trace_lines = 0, filled = 0, bytes_read = 0;
};

Totals run(const Options& o) {
  const Database db(o.book);
  db.exec("PRAGMA journal_mode = WAL");
  db.exec("PRAGMA foreign_keys = ON");
  db.exec("BEGIN IMMEDIATE");
  Totals t;

  for (const char* sql : {"SELECT id, F_Ini, F_Fin FROM periods ORDER BY rowid",
                          "SELECT id, Dias_P, Fac_Seg_N, Fac_Seg_D FROM payroll_types ORDER BY rowid",
                          "SELECT CODIGO, Cpt_Int, Vlr_I_Exc, Cpt_Seg, Vlr_Min_Seg FROM loan_classes ORDER BY rowid",
                          "SELECT concept, key, value FROM concept_variables ORDER BY rowid"}) {
    Statement s(db, sql);
    while (s.step()) t.bytes_read += s.read_row();
  }
  Statement count(db, "SELECT count(*) FROM loans");
  count.step();
  const std::int64_t n = sqlite3_column_int64(count.get(), 0);

  db.exec(
      "INSERT INTO runs (period, type, ran_at) "
      "SELECT (SELECT id FROM periods ORDER BY rowid LIMIT 1), (SELECT id FROM payroll_types ORDER BY rowid LIMIT 1), "
      "'2026-01-01T00:00:00Z'");
  const std::int64_t run_id = sqlite3_last_insert_rowid(db.get());

  Statement insert_deduction(db, "INSERT INTO deductions (run, loan, Concepto, Valor, kind) VALUES (?, ?, ?, ?, ?)");
  Statement insert_trace(db, "INSERT INTO trace_lines (run, loan, Texto) VALUES (?, ?, ?)");
  Statement update_loan(db, "UPDATE loans SET F_Ult_Int = ?, Per_I = ? WHERE id = ?");
  Statement insert_fill(db, "INSERT OR REPLACE INTO filled_fields (run, loan, F_Ult_Int, Per_I) VALUES (?, ?, ?, ?)");
  const std::string texto(static_cast<std::size_t>(o.text_length), 'x');

  // The workbench's loan columns, in its order: id, EMPLEADO, PRESTAMO,
  // CODIGO, F_Ini_Int, VALOR, Pag_Interes, I, Per_I, F_Ult_Int, Tasa_Seg,
  // Calendar, balance.
  Statement loans(db,
                  "SELECT id, EMPLEADO, PRESTAMO, CODIGO, F_Ini_Int, VALOR, Pag_Interes, I, Per_I, F_Ult_Int, "
                  "Tasa_Seg, Calendar, balance FROM loans ORDER BY id");
  while (loans.step()) {
    t.bytes_read += loans.read_row();
    const std::int64_t loan = sqlite3_column_int64(loans.get(), 0);
    const double valor = sqlite3_column_double(loans.get(), 5);
    for (std::int64_t k = share(t.loans, o.deductions, n); k > 0; --k, ++t.deductions) {
      sqlite3_stmt* s = insert_deduction.get();
      sqlite3_bind_int64(s, 1, run_id);
      sqlite3_bind_int64(s, 2, loan);
      sqlite3_bind_text(s, 3, k % 2 ? "INT" : "SEG", 3, SQLITE_STATIC);
      sqlite3_bind_double(s, 4, valor);
      sqlite3_bind_text(s, 5, k % 2 ? "interest" : "insurance", -1, SQLITE_STATIC);
      insert_deduction.run();
    }
    for (std::int64_t k = share(t.loans, o.trace_lines, n); k > 0; --k, ++t.trace_lines) {
      sqlite3_stmt* s = insert_trace.get();
      sqlite3_bind_int64(s, 1, run_id);
      sqlite3_bind_int64(s, 2, loan);
      sqlite3_bind_text(s, 3, texto.data(), static_cast<int>(texto.size()), SQLITE_STATIC);
      insert_trace.run();
    }
    if (share(t.loans, o.filled, n) > 0) {
      // The loan's own F_Ini_Int and Per_I stand for the filled-in values.
      sqlite3_stmt* u = update_loan.get();
      sqlite3_bind_value(u, 1, sqlite3_column_value(loans.get(), 4));
      sqlite3_bind_int64(u, 2, sqlite3_column_int64(loans.get(), 8));
      sqlite3_bind_int64(u, 3, loan);
      update_loan.run();
      sqlite3_stmt* f = insert_fill.get();
      sqlite3_bind_int64(f, 1, run_id);
      sqlite3_bind_int64(f, 2, loan);
      sqlite3_bind_value(f, 3, sqlite3_column_value(loans.get(), 4));
      sqlite3_bind_int64(f, 4, sqlite3_column_int64(loans.get(), 8));
      insert_fill.run();
      ++t.filled;
    }
    ++t.loans;
  }
  db.exec("COMMIT");
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = options_of(argc, argv);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // as the workbench: no allocation statistics to keep
    const Totals t = run(o);
    std::printf(
        "loans %lld read (%lld bytes); wrote deductions %lld, trace lines %lld, filled %lld; peak RSS %ld KiB\n",
        static_cast<long long>(t.loans), static_cast<long long>(t.bytes_read), static_cast<long long>(t.deductions),
        static_cast<long long>(t.trace_lines), static_cast<long long>(t.filled), peak_rss_kib());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "baseline_book: %s\n", e.what());
    return 2;
  }
}
