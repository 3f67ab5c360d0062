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

#include "zendra/rules.hpp"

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
  s.since = c.since;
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

// What each column of the input tables means to a clerk, in plain words:
// table, column, meaning. Every input column has one (a test holds them to
// the table of tables).
struct ColumnMeaning {
  std::string_view table;
  std::string_view column;
  std::string_view meaning;
};
constexpr ColumnMeaning kMeanings[] = {
    {"periods", "id", "The period's name, as commands take it with --period (for example 2026-01)."},
    {"periods", "F_Ini", "The period's first day. A loan whose end date (closed) lies before it is not run in it."},
    {"periods", "F_Fin",
     "The period's last day: interest by dates is counted to it, and the premium's days are those from F_Ini to "
     "it."},
    {"payroll_types", "id", "The payroll type's name, as commands take it with --type (for example M for monthly)."},
    {"payroll_types", "Dias_P",
     "The most days a period of this type counts: a longer period counts this many (its whole part). Calendar "
     "\"C\" counts exactly this many by period."},
    {"payroll_types", "Fac_Seg_N",
     "The insurance factor that multiplies: a period's premium is Tasa_Seg / 100 x base x days x Fac_Seg_N / "
     "(Fac_Seg_D x 1000). 1 for a plain premium; 0 charges none."},
    {"payroll_types", "Fac_Seg_D",
     "The insurance factor that divides (see Fac_Seg_N). 1 for a plain premium; 0 charges none."},
    {"loan_classes", "CODIGO", "The class's code, which each of its loans names in its own CODIGO."},
    {"loan_classes", "Cpt_Int",
     "The payroll concept code the interest is posted under (its first 4 characters). Empty: the class's loans pay "
     "no interest."},
    {"loan_classes", "Vlr_I_Exc", "The part of the balance on which no interest runs: interest runs on the rest."},
    {"loan_classes", "Cpt_Seg",
     "The payroll concept code the insurance premium is posted under. Empty: the class's loans pay no insurance."},
    {"loan_classes", "Vlr_Min_Seg", "Only a loan whose value (VALOR) lies above this pays insurance."},
    {"concept_variables", "concept", "The payroll concept code the setting belongs to: a class's Cpt_Int or Cpt_Seg."},
    {"concept_variables", "key", "Which setting it is: one of the keys below."},
    {"concept_variables", "value", "The setting, as a text: what it does is said with each key below."},
    {"loans", "id", "The loan's place in the book, given by the book: the order loans run in."},
    {"loans", "EMPLEADO", "The employee's code in the payroll, as commands take it with --employee."},
    {"loans", "PRESTAMO", "The loan's number: its id, as commands take it with --loan."},
    {"loans", "CODIGO", "The loan's class: a CODIGO of loan_classes."},
    {"loans", "F_Ini_Int",
     "The day the loan's interest starts: interest by dates counts from it while F_Ult_Int is empty."},
    {"loans", "VALOR",
     "The loan's value (the amount lent): the premium's base unless Seguro says the balance; with payment mode "
     "\"V\" it also reduces the interest."},
    {"loans", "Pag_Interes",
     "The interest payment mode: \"A\" or \"V\", in capitals, pays interest (\"V\" with the reduction on the "
     "loan's value); anything else, empty or in lower case, pays none."},
    {"loans", "I", "The yearly interest rate, in percent: 24 is 24 % a year."},
    {"loans", "Per_I",
     "The interest period in days: interest by dates falls due once F_Ult_Int plus this many days is reached. A run "
     "by dates fills in 0 with the period's days (as Dias_P caps them)."},
    {"loans", "F_Ult_Int",
     "The last day interest was charged to: interest by dates counts from it. A run by dates fills it in from "
     "F_Ini_Int when empty; closing a run moves it on, reopening puts it back."},
    {"loans", "Tasa_Seg", "The insurance rate, in percent (see Fac_Seg_N). 0: no insurance."},
    {"loans", "Calendar",
     "\"J\": actual days over a year of 365.25 days. Anything else, empty included: years of 360 days and, by "
     "dates, 30-day months; \"C\" (either case) also counts, by period, the payroll type's Dias_P."},
    {"loans", "balance", "The loan's outstanding balance, as the payroll's balance service answers it for the run."},
    {"loans", "name",
     "The employee's name, shown beside EMPLEADO in reports and statements. The book's own: the module never sees "
     "it."},
    {"loans", "closed",
     "The day the loan ended; empty while it runs. It is run in every period that starts on or before this day (so "
     "in the one its end falls in) and in none after; its stored runs stay. The book's own."},
    {"period_states", "period", "The period of a run that was closed."},
    {"period_states", "type", "The payroll type of that run."},
    {"period_states", "state", R"("closed": the run is history and is not run again; "open": it was reopened.)"},
    {"period_states", "since", "When it was closed or reopened (UTC, YYYY-MM-DDTHH:MM:SSZ)."},
    {"period_states", "reason", "Why it was reopened, as given to zendra reopen; empty for a closing."},
};

// The meaning of COLUMN of TABLE; empty when it has none.
std::string_view meaning_of(std::string_view table, std::string_view column) {
  for (const ColumnMeaning& m : kMeanings) {
    if (m.table == table && m.column == column) return m.meaning;
  }
  return {};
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
    for (SchemaTable& t : made) {
      if (!t.input) continue;
      for (SchemaColumn& c : t.columns) c.meaning = std::string(meaning_of(t.name, c.name));
    }
    return made;
  }();
  return tables;
}

const std::vector<KeyMeaning>& concept_key_meanings() {
  static const std::vector<KeyMeaning> keys = {
      {rules::kKeyTpCalcInt, "the interest concept",
       "The interest method. \"N\" (either case, spaces after it allowed; only the first 4 characters count): by "
       "period, over the period's days. Anything else, empty or missing included: by dates, from F_Ult_Int to the "
       "period's last interest day."},
      {rules::kKeyDebugInt, "the interest concept",
       "The calculation trace. \"1\": each run writes the interest's steps as trace lines; \"0\", empty or "
       "missing: none. It is read as a whole number of which only the low 8 bits count, so \"256\" is off."},
      {rules::kKeySeguro, "the insurance concept",
       "The premium's base. \"S\" (either case): the balance. Anything else, empty or missing included: the loan's "
       "value (VALOR)."},
  };
  return keys;
}

std::string fields_page() {
  std::string page =
      "# The loan book's fields\n\n"
      "What every field of a loan book's input tables means to a clerk, table by table, and what the values of\n"
      "the concept variables do. The fields in capitals and mixed case are the payroll's own (the host records\n"
      "the module reads); those in lower case are the book's. A sheet for import names them in its header, or\n"
      "maps its own names to them with `--columns`. This page is made from the book's table of tables\n"
      "(`workbench/book/schema.cpp`); a test holds it to it. The SQL is in [schema.md](schema.md).\n";
  for (const SchemaTable& t : book_tables()) {
    if (!t.input) continue;
    page += "\n## " + t.name + "\n\n| Field | Meaning |\n|---|---|\n";
    for (const SchemaColumn& c : t.columns) page += "| `" + c.name + "` | " + c.meaning + " |\n";
  }
  page += "\n## The concept variables' keys\n\n| Key | Of | Its values |\n|---|---|---|\n";
  for (const KeyMeaning& k : concept_key_meanings()) {
    page += "| `" + std::string(k.key) + "` | " + std::string(k.of) + " | " + std::string(k.meaning) + " |\n";
  }
  return page;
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

std::string select_sql(const SchemaTable& table, std::string_view tail, int version) {
  std::string out;
  for (const auto& c : table.columns) {
    if (!out.empty()) out += ", ";
    // A column the book's version lacks reads as the value an upgrade gives it.
    if (c.since > version) {
      out += (c.fallback.empty() ? std::string("NULL") : c.fallback) + " AS " + c.name;
    } else {
      out += c.name;
    }
  }
  return "SELECT " + out + " FROM " + table.name + " " + std::string(tail);
}

std::string insert_sql(const SchemaTable& table) {
  std::string marks;
  for (const auto& c : table.columns) {
    if (!c.rowid) marks += marks.empty() ? "?" : ", ?";
  }
  return "INSERT INTO " + table.name + " (" + column_list(table) + ") VALUES (" + marks + ")";
}

}  // namespace zendra::workbench
