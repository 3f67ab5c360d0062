// SPDX-License-Identifier: Apache-2.0
// The loan book's tables, and the SQL made from them.
//
// Every table is a rowid table, so rows keep the order in which they went in
// ("book order"). Dates are texts YYYY-MM-DD or NULL; the texts that go into
// host records are held to their rooms by CHECKs, so a book edited by hand
// cannot hold what a record cannot. The run tables hang off runs, one row
// per (period, payroll type): storing a run again replaces its deductions
// and trace lines.
#include "workbench/book/schema.h"

#include <algorithm>

namespace zendra::workbench {
namespace {

// A text column's CHECK that it holds a date YYYY-MM-DD or NULL.
std::string date_check(const std::string& n) {
  return n + " IS NULL OR " + n + " GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'";
}

// The schema column of C: its storage type, its rule for its form and room,
// and its part in the table.
template <class Row>
SchemaColumn schema_column(const Column<Row>& c) {
  SchemaColumn s;
  s.name = std::string(c.name);
  s.form = c.form;
  s.room = c.max_chars;
  s.host_field = c.room > 0;
  const std::string& n = s.name;
  const std::string bytes = "length(CAST(" + n + " AS BLOB))";
  const std::string room = std::to_string(c.max_chars);
  s.type = "TEXT";
  s.not_null = true;
  switch (c.role) {
    case Role::kRowid:
      s.type = "INTEGER";
      s.not_null = false;
      s.key = "PRIMARY KEY";
      s.rowid = true;
      return s;
    case Role::kClass: s.references = "loan_classes (CODIGO)"; return s;
    case Role::kKey:
    case Role::kUnique:
      s.key = c.role == Role::kKey ? "PRIMARY KEY" : "UNIQUE";
      s.check = "typeof(" + n + ") = 'text' AND " + (c.max_chars ? bytes + " BETWEEN 1 AND " + room : n + " <> ''");
      return s;
    case Role::kPlain: break;
  }
  switch (c.form) {
    case Form::kReal:
      s.type = "REAL";
      s.fallback = "0";
      return s;
    case Form::kWhole:
      s.type = "INTEGER";
      s.fallback = "0";
      s.check = n + " BETWEEN -2147483648 AND 2147483647";
      return s;
    case Form::kDate:
      s.not_null = false;
      s.check = date_check(n);
      return s;
    case Form::kText:
    case Form::kFixed: break;
  }
  s.fallback = "''";
  if (c.max_chars) s.check = bytes + " <= " + room;
  return s;
}

// The input table NAME made from its column table COLUMNS.
template <class Row, std::size_t N>
SchemaTable input_table(const char* name, const std::array<Column<Row>, N>& columns) {
  SchemaTable t{name, true, {}, {}, {}};
  for (const auto& c : columns) t.columns.push_back(schema_column(c));
  return t;
}

// A column written here: NAME of TYPE, NOT NULL unless NULLABLE.
SchemaColumn plain(const char* name, const char* type, Form form, bool nullable = false) {
  SchemaColumn c;
  c.name = name;
  c.type = type;
  c.not_null = !nullable;
  c.form = form;
  return c;
}

// A column NAME that names a row of TABLE by its column COLUMN.
SchemaColumn reference(const char* name, const char* type, const char* table, const char* column) {
  SchemaColumn c = plain(name, type, type == std::string_view("TEXT") ? Form::kText : Form::kWhole);
  c.references = std::string(table) + " (" + column + ")";
  return c;
}

// The concept variables: each concept's settings, by key.
SchemaTable concept_variables() {
  SchemaColumn code = plain("concept", "TEXT", Form::kText);
  code.room = kConceptChars;
  code.check = "length(CAST(concept AS BLOB)) <= " + std::to_string(kConceptChars);
  return {"concept_variables",
          true,
          {code, plain("key", "TEXT", Form::kText), plain("value", "TEXT", Form::kText)},
          {"PRIMARY KEY (concept, key)"},
          {}};
}

// A deduction's kind: the interest or the insurance premium.
SchemaColumn deduction_kind() {
  SchemaColumn c = plain("kind", "TEXT", Form::kText);
  c.check = "kind IN ('" + std::string(kind_name(DeductionKind::kInterest)) + "', '" +
            std::string(kind_name(DeductionKind::kInsurance)) + "')";
  c.since = 2;
  return c;
}

// The journal: one entry for each command that changed the book, each
// naming the digest of the one before it.
SchemaTable journal_table() {
  SchemaColumn id = plain("id", "INTEGER", Form::kWhole, true);
  id.key = "PRIMARY KEY";
  id.rowid = true;
  SchemaColumn hash = plain("hash", "TEXT", Form::kText);
  hash.key = "UNIQUE";
  SchemaTable t{
      "journal",
      false,
      {id, plain("at", "TEXT", Form::kText), plain("command", "TEXT", Form::kText), plain("user", "TEXT", Form::kText),
       plain("touched", "TEXT", Form::kText), plain("runs", "TEXT", Form::kText),
       plain("replaced", "TEXT", Form::kText), plain("previous", "TEXT", Form::kText), hash},
      {},
      {}};
  t.since = 2;
  return t;
}

// The state of each period and payroll type that was ever closed: closed or
// reopened, since when, and the reason given for reopening it.
SchemaTable period_states_table() {
  SchemaColumn state = plain("state", "TEXT", Form::kText);
  state.check = "state IN ('closed', 'open')";
  SchemaTable t{"period_states",
                true,
                {reference("period", "TEXT", "periods", "id"), reference("type", "TEXT", "payroll_types", "id"), state,
                 plain("since", "TEXT", Form::kText), plain("reason", "TEXT", Form::kText)},
                {"PRIMARY KEY (period, type)"},
                {}};
  t.since = 2;
  return t;
}

// What each loan of a run ran with: the loan's fields as it ran (its
// PRESTAMO is the loan's), the balance the service answered, when its
// interest by dates was posted the last interest day counted to, and what the
// concept-variable service answered for the class's concepts (NULL: no such
// variable). A run stored before the book kept these has no rows here.
SchemaTable run_inputs_table() {
  const SchemaColumn run = reference("run", "INTEGER", "runs", "id");
  const SchemaColumn loan = reference("loan", "INTEGER", "loans", "id");
  SchemaTable t{"run_inputs", false, {run, loan}, {"PRIMARY KEY (run, loan)"}, {}};
  // Each date is a loan's read under the run's lock, already held to its
  // rule, or one the run worked out: its rule, the costliest of a row's to
  // test, is held by `check`, not on every row a run writes.
  for (const auto& c : kLoanColumns) {
    if (c.role == Role::kRowid || c.role == Role::kUnique) continue;
    SchemaColumn field = schema_column(c);
    field.references.clear();  // the class as it was named, whatever became of it
    field.checked_later = c.form == Form::kDate;
    t.columns.push_back(field);
  }
  SchemaColumn end = plain("interest_end", "TEXT", Form::kDate, true);
  end.check = date_check("interest_end");
  end.checked_later = true;
  t.columns.push_back(end);
  for (const char* answer : {"TpCalcInt", "DebugInt", "Seguro"})
    t.columns.push_back(plain(answer, "TEXT", Form::kText, true));
  t.since = 2;
  return t;
}

// The last interest dates that closing a run moved on, to be put back when
// it is reopened.
SchemaTable closing_moves_table() {
  const SchemaColumn run = reference("run", "INTEGER", "runs", "id");
  const SchemaColumn loan = reference("loan", "INTEGER", "loans", "id");
  SchemaColumn before = plain("F_Ult_Int_before", "TEXT", Form::kDate, true);
  before.check = date_check("F_Ult_Int_before");
  SchemaColumn after = plain("F_Ult_Int_after", "TEXT", Form::kDate, true);
  after.check = date_check("F_Ult_Int_after");
  SchemaTable t{"closing_moves", false, {run, loan, before, after}, {"PRIMARY KEY (run, loan)"}, {}};
  t.since = 2;
  return t;
}

// The run tables: one run per (period, payroll type) and its rows.
std::vector<SchemaTable> run_tables() {
  SchemaColumn id = plain("id", "INTEGER", Form::kWhole, true);
  id.key = "PRIMARY KEY";
  id.rowid = true;
  const SchemaColumn run = reference("run", "INTEGER", "runs", "id");
  const SchemaColumn loan = reference("loan", "INTEGER", "loans", "id");
  return {
      {"runs",
       false,
       {id, reference("period", "TEXT", "periods", "id"), reference("type", "TEXT", "payroll_types", "id"),
        plain("ran_at", "TEXT", Form::kText)},
       {"UNIQUE (period, type)"},
       {}},
      {"deductions",
       false,
       {run, loan, plain("Concepto", "TEXT", Form::kText), plain("Valor", "REAL", Form::kReal), deduction_kind()},
       {},
       {{"deductions_of_run", "run, loan"}}},
      {"trace_lines",
       false,
       {run, loan, plain("Texto", "TEXT", Form::kText)},
       {},
       {{"trace_lines_of_run", "run, loan"}}},
      {"filled_fields",
       false,
       {run, loan, plain("F_Ult_Int", "TEXT", Form::kDate, true), plain("Per_I", "INTEGER", Form::kWhole)},
       {"PRIMARY KEY (run, loan)"},
       {}},
  };
}

// The SQL declaring C after its name.
std::string declaration(const SchemaColumn& c) {
  std::string sql = c.type;
  if (c.not_null) sql += " NOT NULL";
  if (!c.key.empty()) sql += " " + c.key;
  if (!c.fallback.empty()) sql += " DEFAULT " + c.fallback;
  if (!c.references.empty()) sql += " REFERENCES " + c.references;
  if (!c.check.empty() && !c.checked_later) sql += " CHECK (" + c.check + ")";
  return sql;
}

// CREATE TABLE of T as schema version VERSION had it, one column or
// constraint a line, the names padded to the longest; then its indexes.
std::string versioned_table_sql(const SchemaTable& t, int version) {
  std::size_t width = 0;
  for (const auto& c : t.columns) {
    if (c.since <= version) width = std::max(width, c.name.size());
  }
  std::vector<std::string> lines;
  for (const auto& c : t.columns) {
    if (c.since <= version) lines.push_back(c.name + std::string(width - c.name.size() + 1, ' ') + declaration(c));
  }
  lines.insert(lines.end(), t.constraints.begin(), t.constraints.end());
  std::string sql = "CREATE TABLE " + t.name + " (\n";
  for (std::size_t i = 0; i < lines.size(); ++i) sql += "  " + lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  sql += ");\n";
  for (const auto& index : t.indexes)
    sql += "CREATE INDEX " + index.name + " ON " + t.name + " (" + index.columns + ");\n";
  return sql;
}

}  // namespace

const std::vector<SchemaTable>& book_tables() {
  static const std::vector<SchemaTable> tables = [] {
    std::vector<SchemaTable> made{
        input_table("periods", kPeriodColumns), input_table("payroll_types", kPayrollTypeColumns),
        input_table("loan_classes", kClassColumns), concept_variables(), input_table("loans", kLoanColumns)};
    for (auto& t : run_tables()) made.push_back(std::move(t));
    made.push_back(run_inputs_table());
    made.push_back(period_states_table());
    made.push_back(closing_moves_table());
    made.push_back(journal_table());
    return made;
  }();
  return tables;
}

const SchemaTable& book_table(std::string_view name) {
  const auto& tables = book_tables();
  const auto found = std::find_if(tables.begin(), tables.end(), [&](const SchemaTable& t) { return t.name == name; });
  return *found;  // only ever asked for a table of the book
}

const std::string& schema_sql() {
  static const std::string sql = schema_sql(kSchemaVersion);
  return sql;
}

std::string schema_sql(int version) {
  std::string made = "\n";
  for (const auto& t : book_tables()) {
    if (t.since <= version) made += versioned_table_sql(t, version);
  }
  return made;
}

std::string table_sql(const SchemaTable& table) { return versioned_table_sql(table, kSchemaVersion); }

std::string column_list(const SchemaTable& table, bool with_rowid) {
  std::string out;
  for (const auto& c : table.columns) {
    if (c.rowid && !with_rowid) continue;
    if (!out.empty()) out += ", ";
    out += c.name;
  }
  return out;
}

std::string select_sql(const SchemaTable& table, std::string_view tail) {
  return "SELECT " + column_list(table, true) + " FROM " + table.name + " " + std::string(tail);
}

std::string insert_sql(const SchemaTable& table) {
  std::string marks;
  for (const auto& c : table.columns) {
    if (!c.rowid) marks += marks.empty() ? "?" : ", ?";
  }
  return "INSERT INTO " + table.name + " (" + column_list(table) + ") VALUES (" + marks + ")";
}

}  // namespace zendra::workbench
