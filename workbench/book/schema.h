// SPDX-License-Identifier: Apache-2.0
// The loan book's schema as one table of its tables and their columns.
//
// Each table lists its columns in book order (name, SQL type and
// constraints, the rule a read holds its values to, whether it is a field of
// a host record), its table constraints and its indexes. The input tables
// (periods, payroll types, loan classes, loans) are made from their column
// tables in columns.h; the concept variables and the run tables are written
// here. From this one table come the CREATE statements, the reference the
// schema check compares a book with, the statements that read and insert
// whole rows, the column lists of the run writer and the scenario's
// sections and keys.
#ifndef ZENDRA_WORKBENCH_BOOK_SCHEMA_H
#define ZENDRA_WORKBENCH_BOOK_SCHEMA_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/book/columns.h"
#include "zendra/rules.hpp"

namespace zendra::workbench {

// The schema version this code makes. A change of any table's columns (a
// new field in a record's table) changes the schema text and steps it. Books
// of the versions before it down to kOldestSchemaVersion are read as they
// are, and written only once upgraded.
inline constexpr int kSchemaVersion = 2;
inline constexpr int kOldestSchemaVersion = 1;

// What a stored deduction is: the interest or the insurance premium, as the
// module's rules tell them apart.
using DeductionKind = rules::Deduction;

// KIND as the book stores it: "interest" or "insurance".
constexpr std::string_view kind_name(DeductionKind kind) {
  return kind == DeductionKind::kInterest ? "interest" : "insurance";
}

// One column of a book table.
struct SchemaColumn {
  std::string name;
  std::string type;        // INTEGER, REAL or TEXT
  bool not_null = false;   // NOT NULL
  std::string key;         // "PRIMARY KEY", "UNIQUE" or none
  std::string fallback;    // the DEFAULT value, or none
  std::string references;  // "table (column)" or none
  std::string check;       // the CHECK expression, or none
  // The CHECK is held by `check` (damaged_rows) rather than on every write:
  // a column written by the million from values already held to it.
  bool checked_later = false;
  // The rule a read holds its value to: its form and the most bytes a text
  // holds (0: any).
  Form form = Form::kText;
  std::size_t room = 0;
  bool host_field = false;  // a field of a host record
  bool rowid = false;       // the row id: given by the book, never inserted
  int since = 1;            // the schema version that brought it
  std::string meaning;      // what it means to a clerk, in plain words (input tables)
};

struct SchemaIndex {
  std::string name;
  std::string columns;  // "run, loan"
};

struct SchemaTable {
  std::string name;
  bool input = false;  // one of the book's inputs: a section of a scenario
  std::vector<SchemaColumn> columns;
  std::vector<std::string> constraints;  // "PRIMARY KEY (concept, key)"
  std::vector<SchemaIndex> indexes;
  int since = 1;  // the schema version that brought it
};

// The book's tables in the order they are made.
const std::vector<SchemaTable>& book_tables();

// The table NAME of the book; it must be one.
const SchemaTable& book_table(std::string_view name);

// A concept variable's key the module reads, and what its values mean.
struct KeyMeaning {
  std::string_view key;
  std::string_view of;       // "the interest concept"
  std::string_view meaning;  // what its values do, in plain words
};

// The keys of the concept variables the module reads, in the order it reads
// them.
const std::vector<KeyMeaning>& concept_key_meanings();

// The page that says what every field of the book's input tables means to a
// clerk, and what the concept variables' values do (docs/fields.md): made
// from the meanings of the table of tables, so that it cannot drift from it.
std::string fields_page();

// The CREATE statements of the whole schema, one column a line, each table's
// column names padded to its longest; a line break before the first.
const std::string& schema_sql();

// The same for the schema of VERSION (from kOldestSchemaVersion to
// kSchemaVersion): the tables and columns it had.
std::string schema_sql(int version);

// The CREATE statement of TABLE as this version makes it, with its indexes.
std::string table_sql(const SchemaTable& table);

// TABLE's column names, comma-separated, without the row id unless
// WITH_ROWID.
std::string column_list(const SchemaTable& table, bool with_rowid = false);

// SELECT of every column of TABLE, row id included, then TAIL (a WHERE or
// an ORDER BY), from a book of VERSION: a column that came later reads as its
// default (NULL when it has none).
std::string select_sql(const SchemaTable& table, std::string_view tail, int version = kSchemaVersion);

// INSERT of every column of TABLE but the row id, each a parameter.
std::string insert_sql(const SchemaTable& table);

}  // namespace zendra::workbench

#endif
