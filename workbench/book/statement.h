// SPDX-License-Identifier: Apache-2.0
// The book's SQL engine, for the book's own sources (and tests) only: a
// prepared statement of a book's connection, and SQL run as it is. Nothing
// outside book/ sees a statement, an engine result code or SQL.
#ifndef ZENDRA_WORKBENCH_BOOK_STATEMENT_H
#define ZENDRA_WORKBENCH_BOOK_STATEMENT_H

#include <cstdint>
#include <memory>
#include <string_view>

#include "workbench/book/book.h"
#include "workbench/book/engine.h"

namespace zendra::workbench {

// Runs SQL that takes no values (schema, pragmas, transactions) on BOOK.
void exec_sql(Book& book, const char* sql);

// The kind of value the engine holds as storage type TYPE, for a message:
// "a whole number", "a real", "a text", "a blob" or "NULL".
const char* storage_name(int type);

// One prepared statement of the book's engine, reset and reused. Binding
// and reading columns count from 1 and 0 as SQLite does; the SQL is written
// for SQLite, and each other engine reads it in its own dialect.

class Statement {
 public:
  Statement(Book& book, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  // Binds TEXT without copying it: TEXT must stay as it is until the
  // statement has run.
  Statement& bind_static(int index, std::string_view text);
  Statement& bind(int index, double value);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::int32_t value) { return bind(index, std::int64_t{value}); }
  Statement& bind_null(int index);
  // Binds a day number as YYYY-MM-DD, or NULL for no date.
  Statement& bind_date(int index, std::int32_t day_number);

  // Steps once: true when a row is ready, false when the statement is done.
  bool step();
  // Steps a statement that returns no row.
  void run() { step(); }
  // Runs a statement that inserts a row: false when a UNIQUE or PRIMARY KEY
  // constraint refused it, a Failure on any other error.
  bool step_unless_duplicate();
  // Makes the statement ready to run again; every value is bound anew.
  void reset();

  // The number of columns a row has.
  int columns() const;
  bool is_null(int column) const;
  // The storage type the engine holds in COLUMN (kStoredWhole, ..., the
  // numbers of SQLite's SQLITE_INTEGER, ...).
  int type(int column) const;
  std::string_view text(int column) const;
  double real(int column) const;
  std::int64_t whole(int column) const;
  // Column COLUMN's date as a day number; 0 for NULL. A text that is no date
  // is a Failure naming WHAT.
  std::int32_t date(int column, std::string_view what) const;

 private:
  Book& book_;
  std::unique_ptr<EngineStatement> stmt_;
};

}  // namespace zendra::workbench

#endif
