// SPDX-License-Identifier: Apache-2.0
// The PostgreSQL engine: the connection, its statements, the dialect and the
// schema of a book in a database.
#include "workbench/book/postgres_engine.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "workbench/book/schema.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// The type ids of the values the book binds and reads (pg_type.oid).
constexpr Oid kBoolOid = 16;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

// The comment that marks a schema as a loan book, then its version.
constexpr std::string_view kBookMark = "zendra loan book, schema version ";

// The rows a deferred copy holds before it goes to the server: the more go
// by one COPY, the faster the server stores them (a run of 1,000,000 loans
// took 7-8 s with 1 MiB a COPY, 9-10 s with 256 KiB, 6-8 s with 4 MiB).
constexpr std::size_t kCopyBytes = std::size_t{1} << 22;

// The rows an ordered read inside a transaction takes from its cursor at a
// time.
constexpr int kFetchRows = 4096;

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// SQL with each whole word FROM put as TO (outside quotes: the book's SQL
// quotes no such word).
std::string replace_word(std::string sql, std::string_view from, std::string_view to) {
  for (std::size_t at = sql.find(from); at != std::string::npos; at = sql.find(from, at)) {
    const bool starts = at == 0 || !word_char(sql[at - 1]);
    const std::size_t after = at + from.size();
    const bool ends = !word_char(from.back()) || after >= sql.size() || !word_char(sql[after]);
    if (!starts || !ends) {
      at += from.size();
      continue;
    }
    sql.replace(at, from.size(), to);
    at += to.size();
  }
  return sql;
}

// The book's column names that PostgreSQL keeps as words of its own: quoted
// wherever they stand.
constexpr std::array<std::string_view, 1> kReservedColumns = {"user"};

// SQL with each of the reserved column names quoted.
std::string quote_reserved(std::string sql) {
  for (const std::string_view name : kReservedColumns) sql = replace_word(sql, name, "\"" + std::string(name) + "\"");
  return sql;
}

// NAME as PostgreSQL folds an unquoted identifier.
std::string folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The PostgreSQL type of a SQLite column type.
std::string pg_type(std::string_view type) {
  if (type == "INTEGER") return "bigint";
  if (type == "REAL") return "double precision";
  return "text";
}

std::string pg_glob(const std::string& check);

// A column's CHECK, written for SQLite, in PostgreSQL's words: every value
// is of its column's type already, a text's bytes are its octet_length, and
// a GLOB of character classes is a SIMILAR TO.

std::string pg_check(std::string check) {
  for (std::size_t at = check.find("typeof("); at != std::string::npos; at = check.find("typeof(")) {
    const std::size_t end = check.find(" AND ", at);
    check.erase(at, end + 5 - at);
  }
  for (std::size_t at = check.find("length(CAST("); at != std::string::npos; at = check.find("length(CAST(")) {
    const std::size_t end = check.find(" AS BLOB))", at);
    const std::string name = check.substr(at + 12, end - at - 12);
    check.replace(at, end + 10 - at, "octet_length(" + name + ")");
  }
  return pg_glob(check);
}

// SQL that tests a value by a GLOB, in PostgreSQL's words. A GLOB of digits
// ("[0-9]") and plain characters: the value with each digit made a 9 is the
// pattern so made, which the server tests without a pattern matcher on every
// row; any other GLOB is a SIMILAR TO.
std::string pg_glob(const std::string& check) {
  const std::size_t glob = check.find(" GLOB '");
  if (glob != std::string::npos) {
    std::size_t start = check.rfind(' ', glob - 1);
    start = start == std::string::npos ? 0 : start + 1;
    const std::string value = check.substr(start, glob - start);
    const std::size_t open = glob + 7;
    const std::size_t close = check.find('\'', open);
    std::string pattern = check.substr(open, close - open);
    std::string made;
    bool plain = true;
    for (std::size_t at = 0; plain && at < pattern.size();) {
      if (pattern.compare(at, 5, "[0-9]") == 0) {
        made += '9';
        at += 5;
        continue;
      }
      plain = std::strchr("9*?[]", pattern[at]) == nullptr;
      made += pattern[at++];
    }
    pattern = made;
    if (plain) {
      return check.substr(0, start) + "translate(" + value + ", '0123456789', '9999999999') = '" + pattern + "'" +
             check.substr(close + 1);
    }
  }
  return replace_word(check, "GLOB", "SIMILAR TO");
}

// The tables whose rows a run changes one at a time by their key (the loans
// whose fields it fills in): those changes wait as a COPY too, and go in by
// one UPDATE ... FROM.
constexpr std::array<std::string_view, 1> kCopiedUpdateTables = {"loans"};

// Whether the server holds the references and the rules of the values of
// TABLE itself: every table's but those of a run's rows (the tables that
// hang off runs), where the server's check of each row's run and loan, a
// query and a row lock apiece, would take three times as long as the run,
// and the rules of its values (the dates' shapes, the rooms) a fifth of the
// time the server takes to store the rows. The run writes those rows for its
// own run and the loans it has just read, each value held to its rule before
// (as on a book in a file, whose run writes them without its engine's
// checks), in the one transaction that holds its lock, and check finds any
// reference or value a hand edit broke.
bool server_holds(const SchemaTable& table) {
  return std::none_of(table.columns.begin(), table.columns.end(),
                      [](const SchemaColumn& c) { return c.references.rfind("runs ", 0) == 0; });
}

// Every reference of the book's tables: table, column, parent table, parent
// column, numbered from 0 in each table.
struct Reference {
  std::string table, column, parent, parent_column;
  int number;
};
const std::vector<Reference>& references() {
  static const std::vector<Reference> all = [] {
    std::vector<Reference> made;
    for (const auto& t : book_tables()) {
      int number = 0;
      for (const auto& c : t.columns) {
        if (c.references.empty()) continue;
        const std::size_t open = c.references.find(" (");
        made.push_back({t.name, c.name, c.references.substr(0, open),
                        c.references.substr(open + 2, c.references.size() - open - 3), number++});
      }
    }
    return made;
  }();
  return all;
}

// The engine's check of every reference, as SQLite's foreign_key_check
// answers: table, rowid, parent table and the reference's number, of each
// row whose reference names no row.
std::string reference_check_sql() {
  std::string sql;
  for (const Reference& r : references()) {
    sql += sql.empty() ? "" : " UNION ALL ";
    sql += "SELECT '" + r.table + "'::text, c.rowid, '" + r.parent + "'::text, " + std::to_string(r.number) +
           "::bigint FROM " + r.table + " c WHERE c." + r.column + " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " +
           r.parent + " p WHERE p." + r.parent_column + " = c." + r.column + ")";
  }
  return sql + " ORDER BY 1, 2, 4";
}

// Each table's references, as SQLite's pragma_foreign_key_list answers:
// their numbers and columns, of the table the parameter names.
std::string reference_list_sql() {
  std::string rows;
  for (const Reference& r : references()) {
    rows +=
        (rows.empty() ? "(" : ", (") + std::to_string(r.number) + "::bigint, '" + r.table + "', '" + r.column + "')";
  }
  return "SELECT id, \"from\" FROM (VALUES " + rows + ") AS f(id, tbl, \"from\") WHERE tbl = $1";
}

// Whether TABLE has a column of its own for the row id.
const SchemaColumn* rowid_column(const SchemaTable& table) {
  for (const auto& c : table.columns) {
    if (c.rowid) return &c;
  }
  return nullptr;
}

// TABLE's primary key columns, comma-separated.
std::string primary_key(const SchemaTable& table) {
  for (const auto& k : table.constraints) {
    if (k.rfind("PRIMARY KEY (", 0) == 0) return k.substr(13, k.size() - 14);
  }
  for (const auto& c : table.columns) {
    if (c.key == "PRIMARY KEY") return c.name;
  }
  return {};
}

// The CREATE statements of TABLE. Every table has a column rowid, as a
// SQLite table has its row id: the id column's value, or a number of its
// own in the order rows go in.
std::string pg_table_sql(const SchemaTable& table) {
  std::vector<std::string> lines;
  const SchemaColumn* id = rowid_column(table);
  for (const auto& c : table.columns) {
    std::string line = c.name + " ";
    if (c.rowid) {
      line += "bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    } else {
      line += pg_type(c.type);
      if (c.not_null) line += " NOT NULL";
      if (!c.key.empty()) line += " " + c.key;
      if (!c.fallback.empty()) line += " DEFAULT " + c.fallback;
      if (!c.references.empty() && server_holds(table)) line += " REFERENCES " + c.references;
      if (!c.check.empty() && server_holds(table)) line += " CHECK (" + pg_check(c.check) + ")";
    }
    lines.push_back(std::move(line));
  }
  lines.push_back(id ? "rowid bigint GENERATED ALWAYS AS (" + id->name + ") STORED"
                     : std::string("rowid bigint GENERATED ALWAYS AS IDENTITY (CACHE 1000)"));
  lines.insert(lines.end(), table.constraints.begin(), table.constraints.end());
  std::string sql = "CREATE TABLE " + table.name + " (";
  for (std::size_t i = 0; i < lines.size(); ++i) sql += (i ? ", " : "") + quote_reserved(lines[i]);
  sql += ")";
  // A table whose rows a run changes (the loans it fills in) keeps room on
  // each page, so that the server changes a row in place, its indexes as
  // they were.
  if (std::find(kCopiedUpdateTables.begin(), kCopiedUpdateTables.end(), table.name) != kCopiedUpdateTables.end())
    sql += " WITH (fillfactor = 90)";
  sql += ";\n";
  for (const auto& index : table.indexes) {
    sql += "CREATE INDEX " + index.name + " ON " + table.name + " (" + index.columns + ");\n";
  }
  return sql;
}

// The type a column NAME of the book has, for a temporary table that names
// it without one.
std::string type_of_book_column(std::string_view name) {
  for (const auto& t : book_tables()) {
    for (const auto& c : t.columns) {
      if (c.name == name) return pg_type(c.type);
    }
  }
  return "text";
}

// "CREATE TEMP TABLE name (definitions)" with a type given to each column
// that declares none.
std::string typed_temp_table(const std::string& sql) {
  const std::size_t open = sql.find('(');
  const std::size_t close = sql.rfind(')');
  std::string out = sql.substr(0, open + 1);
  std::size_t start = open + 1;
  bool first = true;
  while (start < close) {
    std::size_t end = sql.find(',', start);
    if (end == std::string::npos || end > close) end = close;
    std::string def = sql.substr(start, end - start);
    while (!def.empty() && def.front() == ' ') def.erase(0, 1);
    const std::size_t space = def.find(' ');
    const std::string name = def.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : def.substr(space + 1);
    std::string typed = name + " ";
    if (rest.rfind("INTEGER", 0) == 0 || rest.rfind("TEXT", 0) == 0 || rest.rfind("REAL", 0) == 0) {
      const std::size_t word = rest.find(' ');
      typed += pg_type(rest.substr(0, word)) + (word == std::string::npos ? "" : rest.substr(word));
    } else {
      typed += type_of_book_column(name) + (rest.empty() ? "" : " " + rest);
    }
    out += (first ? "" : ", ") + typed;
    first = false;
    start = end + 1;
  }
  return out + sql.substr(close);
}

// "INSERT OR REPLACE INTO table (columns) ..." as an insert that updates
// the row its primary key already names.
std::string upsert(const std::string& sql) {
  std::string out = "INSERT INTO " + sql.substr(std::strlen("INSERT OR REPLACE INTO "));
  const std::size_t name_end = out.find_first_of(" (", 12);
  const std::string table = out.substr(12, name_end - 12);
  const SchemaTable& t = book_table(table);
  const std::string key = primary_key(t);
  std::string set;
  for (const auto& c : t.columns) {
    if (c.rowid || (", " + key + ",").find(", " + c.name + ",") != std::string::npos) continue;
    set += (set.empty() ? "" : ", ") + c.name + " = EXCLUDED." + c.name;
  }
  return out + " ON CONFLICT (" + key + ") DO " + (set.empty() ? "NOTHING" : "UPDATE SET " + set);
}

// typeof(X) as SQLite names the storage class of X's value.
std::string storage_class_of(const std::string& x) {
  return "(CASE WHEN " + x + " IS NULL THEN 'null' WHEN pg_typeof(" + x +
         ")::text IN ('bigint', 'integer', 'smallint', 'boolean') THEN 'integer' WHEN pg_typeof(" + x +
         ")::text IN ('double precision', 'real', 'numeric') THEN 'real' ELSE 'text' END)";
}

// SQL's placeholders ("?" and "?N") as "$N", outside quotes.
std::string numbered_placeholders(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + sql.size() / 4);
  int highest = 0;
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    if (c != '?') {
      out += c;
      continue;
    }
    int n = 0;
    std::size_t j = i + 1;
    while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) n = n * 10 + (sql[j++] - '0');
    if (j == i + 1) n = highest + 1;
    highest = std::max(highest, n);
    out += '$' + std::to_string(n);
    i = j - 1;
  }
  return out;
}

// The tables whose rows a run stores by the many (and a new book's loans,
// and the loans an import stages): their inserts wait as a COPY; those that
// replace a row go through a temporary table of the same columns.
constexpr std::array<std::string_view, 5> kCopiedTables = {"deductions", "trace_lines", "run_inputs", "loans",
                                                           "temp.import_loans"};
constexpr std::array<std::string_view, 2> kCopiedReplacedTables = {"run_inputs", "filled_fields"};

// Whether SQL (as the book writes it) is "INSERT [OR REPLACE] INTO table
// (columns) VALUES (?, ...)[, (...)]" into one of those tables: rows a COPY
// can carry. Their table and columns go to COPY.
bool copyable_insert(const std::string& sql, PgCopy& copy) {
  constexpr std::string_view plain = "INSERT INTO ", replace = "INSERT OR REPLACE INTO ";
  copy.replaces = sql.rfind(replace, 0) == 0;
  if (!copy.replaces && sql.rfind(plain, 0) != 0) return false;
  const std::size_t start = copy.replaces ? replace.size() : plain.size();
  const std::size_t open = sql.find(" (", start);
  const std::size_t values = open == std::string::npos ? open : sql.find(") VALUES (", open);
  if (values == std::string::npos) return false;
  copy.table = sql.substr(start, open - start);
  const auto& tables = copy.replaces
                           ? std::vector<std::string_view>(kCopiedReplacedTables.begin(), kCopiedReplacedTables.end())
                           : std::vector<std::string_view>(kCopiedTables.begin(), kCopiedTables.end());
  if (std::find(tables.begin(), tables.end(), copy.table) == tables.end()) return false;
  // A temporary table as the server names it, and as the SQL that reads it
  // back names it.
  if (copy.table.rfind("temp.", 0) == 0) copy.table.insert(0, "pg_");
  copy.columns = quote_reserved(sql.substr(open + 2, values - open - 2));
  return sql.find_first_not_of("?, ()", values + 10) == std::string::npos;
}

// The columns of TERMS, "a = ?" each, SEPARATOR between them, as the list
// "a, b"; empty when a term is not of that form.
std::string bound_columns(std::string_view terms, std::string_view separator) {
  constexpr std::string_view placeholder = " = ?";
  std::string columns;
  for (std::size_t from = 0; from <= terms.size();) {
    std::size_t end = terms.find(separator, from);
    if (end == std::string_view::npos) end = terms.size();
    const std::string_view term = terms.substr(from, end - from);
    if (term.size() <= placeholder.size() || !term.ends_with(placeholder)) return {};
    const std::string_view name = term.substr(0, term.size() - placeholder.size());
    if (!std::all_of(name.begin(), name.end(), word_char)) return {};
    columns.append(columns.empty() ? "" : ", ").append(name);
    from = end + separator.size();
  }
  return columns;
}

// Whether SQL (as the book writes it) is "UPDATE table SET a = ?, b = ? WHERE
// key = ?" of one of those tables: its values go to COPY as the columns
// "a, b, key", the key last.
bool copyable_update(const std::string& sql, PgCopy& copy) {
  constexpr std::string_view update = "UPDATE ", set = " SET ", where = " WHERE ";
  if (sql.rfind(update, 0) != 0) return false;
  const std::size_t set_at = sql.find(set);
  const std::size_t where_at = set_at == std::string::npos ? set_at : sql.find(where, set_at);
  if (where_at == std::string::npos) return false;
  const std::string table = sql.substr(update.size(), set_at - update.size());
  if (std::find(kCopiedUpdateTables.begin(), kCopiedUpdateTables.end(), table) == kCopiedUpdateTables.end())
    return false;
  const std::string_view text(sql);
  const std::string columns = bound_columns(text.substr(set_at + set.size(), where_at - set_at - set.size()), ", ");
  const std::string key = bound_columns(text.substr(where_at + where.size()), ", ");
  if (columns.empty() || key.empty() || key.find(',') != std::string::npos) return false;
  copy.table = table;
  copy.replaces = false;
  copy.updates = true;
  copy.columns = quote_reserved(columns + ", " + key);
  copy.key = quote_reserved(key);
  return true;
}

// The tables a run takes a loan's rows away from, by run and loan, before it
// stores them anew: those deletes wait as a COPY of the keys too, and go by
// one DELETE ... USING, before the rows waiting for the same table (which
// hold no key of theirs: a delete that would touch one sends them first).
constexpr std::array<std::string_view, 3> kCopiedDeleteTables = {"deductions", "trace_lines", "run_inputs"};

// Whether SQL (as the book writes it) is "DELETE FROM table WHERE a = ? AND
// b = ?" of one of those tables: its values go to COPY as the columns "a, b".
bool copyable_delete(const std::string& sql, PgCopy& copy) {
  constexpr std::string_view start = "DELETE FROM ", where = " WHERE ";
  if (sql.rfind(start, 0) != 0) return false;
  const std::size_t where_at = sql.find(where);
  if (where_at == std::string::npos) return false;
  const std::string table = sql.substr(start.size(), where_at - start.size());
  if (std::find(kCopiedDeleteTables.begin(), kCopiedDeleteTables.end(), table) == kCopiedDeleteTables.end())
    return false;
  const std::string columns = bound_columns(std::string_view(sql).substr(where_at + where.size()), " AND ");
  if (columns.empty()) return false;
  copy.table = table;
  copy.replaces = false;
  copy.deletes = true;
  copy.columns = quote_reserved(columns);
  return true;
}

// The names in COLUMNS, a list "a, b, c".
std::vector<std::string> column_names(std::string_view columns) {
  std::vector<std::string> out;
  for (std::size_t from = 0; from < columns.size();) {
    std::size_t end = columns.find(", ", from);
    if (end == std::string_view::npos) end = columns.size();
    out.emplace_back(columns.substr(from, end - from));
    from = end + 2;
  }
  return out;
}

// "table.a = s.a AND table.b = s.b" for the COLUMNS "a, b" of TABLE: a row
// of TABLE matched by its COLUMNS to a row s.
std::string same_columns(const std::string& table, std::string_view columns) {
  std::string same;
  for (const std::string& column : column_names(columns))
    same.append(same.empty() ? "" : " AND ").append(table).append(".").append(column).append(" = s.").append(column);
  return same;
}

// The key of a row: the values at AT of VALUES (a row's bound values, or its
// fields in COPY's text form: the keys are numbers, written the same in both),
// joined by tabs.
template <class Values>
std::string key_of(const Values& values, const std::vector<std::size_t>& at) {
  std::string key;
  for (const std::size_t i : at) key.append(values[i]).push_back('\t');
  return key;
}

// OUT made V's text as the server reads it: a whole number, or a double
// exactly (the shortest text that reads back as it).
template <class Number>
void assign_chars(std::string& out, Number v) {
  char buffer[32];
  const auto made = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.assign(buffer, made.ptr);
}

// TEXT in COPY's text form: a backslash, tab, newline and carriage return
// escaped, the runs between them as they are.
void append_copy_text(std::string& out, std::string_view text) {
  constexpr std::string_view special = "\\\t\n\r";
  std::size_t from = 0;
  for (std::size_t at = text.find_first_of(special); at != std::string_view::npos;
       at = text.find_first_of(special, from)) {
    out.append(text.substr(from, at - from));
    switch (text[at]) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      default: out += "\\r"; break;
    }
    from = at + 1;
  }
  out.append(text.substr(from));
}

// The failure of RESULT (null: none came) on CONN.
EngineFailure failure_of(PGconn* conn, const PGresult* result) {
  EngineFailure f;
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string why = primary ? primary : PQerrorMessage(conn);
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  if (const std::size_t line = why.find('\n'); line != std::string::npos) why.resize(line);
  f.why = why;
  const std::string code = state ? state : "";
  if (PQstatus(conn) == CONNECTION_BAD || code.rfind("08", 0) == 0 || code.rfind("57P0", 0) == 0) {
    f.fault = Fault::kLost;
  } else if (code == "55P03" || code == "40P01") {
    f.fault = Fault::kBusy;
  } else if (code == "25006" || code == "42501") {
    f.fault = Fault::kReadOnly;
  } else if (code == "53100") {
    f.fault = Fault::kFull;
  }
  return f;
}

}  // namespace

// ---- names ------------------------------------------------------------------

bool names_server(std::string_view name) {
  return name.rfind("postgresql://", 0) == 0 || name.rfind("postgres://", 0) == 0;
}

std::string masked_name(std::string_view name) {
  std::string out(name);
  const std::size_t scheme = out.find("://");
  if (scheme == std::string::npos) return out;
  const std::size_t start = scheme + 3;
  const std::size_t end = std::min(out.find_first_of("/?", start), out.size());
  const std::size_t at = out.rfind('@', end);
  if (at != std::string::npos && at >= start) {
    const std::size_t colon = out.find(':', start);
    if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
  }
  for (std::size_t p = out.find("password="); p != std::string::npos; p = out.find("password=", p + 1)) {
    if (p > 0 && out[p - 1] != '?' && out[p - 1] != '&') continue;
    const std::size_t value = p + 9;
    const std::size_t stop = std::min(out.find('&', value), out.size());
    out.replace(value, stop - value, "***");
  }
  return out;
}

std::string server_name_problem(std::string_view name) {
  if (!names_server(name)) return {};
  const std::string uri(name);
  char* why = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &why);
  if (!options) {
    std::string problem = name_of(masked_name(name)) + " is no connection URI";
    if (why) {
      std::string text = why;
      while (!text.empty() && text.back() == '\n') text.pop_back();
      problem += ": " + text;
      PQfreemem(why);
    }
    return problem;
  }
  bool password = false;
  for (const PQconninfoOption* o = options; o->keyword; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) password = true;
  }
  PQconninfoFree(options);
  if (!password) return {};
  return name_of(masked_name(name)) +
         " holds a password; a password never goes on the command line: put it in the password file "
         "(PGPASSFILE or ~/.pgpass) or in PGPASSWORD";
}

// ---- dialect ----------------------------------------------------------------

std::string pg_sql(std::string_view text) {
  std::string sql(text);
  if (sql == "PRAGMA foreign_key_check") return reference_check_sql();
  if (sql.find("FROM pragma_foreign_key_list(?)") != std::string::npos) return reference_list_sql();
  if (sql.rfind("CREATE TEMP TABLE ", 0) == 0) return typed_temp_table(sql);
  if (sql.rfind("INSERT OR REPLACE INTO ", 0) == 0) sql = upsert(sql);
  if (sql.find(" GLOB '") != std::string::npos) sql = pg_glob(sql);  // a rule held by check, not by the table
  sql = replace_word(sql, "last_insert_rowid()", "lastval()");
  sql = replace_word(sql, "instr(", "strpos(");
  sql = replace_word(sql, "temp.", "pg_temp.");
  sql = replace_word(sql, "main.", "");
  sql = quote_reserved(sql);
  for (std::size_t at = sql.find("typeof("); at != std::string::npos; at = sql.find("typeof(", at + 1)) {
    if (at > 0 && word_char(sql[at - 1])) continue;
    const std::size_t end = sql.find(')', at);
    const std::string x = sql.substr(at + 7, end - at - 7);
    const std::string made = storage_class_of(x);
    sql.replace(at, end + 1 - at, made);
    at += made.size() - 1;
  }
  // A text's bytes: SQLite's CAST(x AS BLOB) is its UTF-8.
  for (std::size_t at = sql.find("CAST("); at != std::string::npos; at = sql.find("CAST(", at + 1)) {
    const std::size_t as = sql.find(" AS BLOB)", at);
    if (as == std::string::npos || sql.find(')', at) < as) continue;
    const std::string x = sql.substr(at + 5, as - at - 5);
    const std::string made = "convert_to(" + x + ", 'UTF8')";
    sql.replace(at, as + 9 - at, made);
  }
  sql = numbered_placeholders(sql);
  // A negative LIMIT is none, as in SQLite.
  for (std::size_t at = sql.find("LIMIT $"); at != std::string::npos; at = sql.find("LIMIT $", at + 1)) {
    std::size_t end = at + 7;
    while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end]))) ++end;
    const std::string n = sql.substr(at + 6, end - at - 6);
    std::string made = "LIMIT (CASE WHEN " + n;
    made.append(" < 0 THEN NULL ELSE ").append(n).append(" END)");
    sql.replace(at, end - at, made);
    at += made.size() - 1;
  }
  return sql;
}

std::string pg_schema_sql() {
  std::string sql;
  for (const auto& t : book_tables()) sql += pg_table_sql(t);
  return sql;
}

// ---- statements -------------------------------------------------------------

// A statement run by the server: each step() after a reset runs it anew. A
// SELECT's rows come one at a time as the server sends them (the loans of a
// run are read as they are worked on); should the connection be wanted for
// another statement meanwhile, the rest of them are taken in first. A
// statement run again with the same kinds of values is prepared once.
// Inserts of many rows into the run tables and the loans wait as a COPY
// until the connection runs anything on their tables.
class PgStatement final : public EngineStatement {
 public:
  PgStatement(PgConnection& c, std::string_view sql) : c_(c), sql_(pg_sql(sql)) {
    copy_ = copyable_insert(std::string(sql), target_) || copyable_update(std::string(sql), target_) ||
            copyable_delete(std::string(sql), target_);
    if (copy_)
      copy_width_ = static_cast<std::size_t>(std::count(target_.columns.begin(), target_.columns.end(), ',')) + 1;
    rows_out_ = sql_.rfind("SELECT ", 0) == 0;
    // An ordered read of a table, unless limited, is the kind whose rows are
    // many and read beside other statements (the loans of a run beside the
    // rows it stored before): inside a transaction it reads by a cursor, a
    // batch at a time, so that no other statement has to take in its rest.
    by_cursor_ = rows_out_ && sql_.find(" ORDER BY ") != std::string::npos && sql_.find(" LIMIT ") == std::string::npos;
    // The rows the connection's last statement changed, as SQLite's
    // changes() says: known here, from what the server answered.
    changes_ = sql == "SELECT changes()";
  }
  ~PgStatement() override {
    discard();
    if (!prepared_.empty() && PQstatus(c_.conn_) == CONNECTION_OK) {
      c_.take_connection(this);
      if (PQtransactionStatus(c_.conn_) != PQTRANS_INERROR)
        PQclear(PQexec(c_.conn_, ("DEALLOCATE " + prepared_).c_str()));
    }
  }
  PgStatement(const PgStatement&) = delete;
  PgStatement& operator=(const PgStatement&) = delete;

  void bind_text(int index, std::string_view text, bool /*copy*/) override {
    slot(index).assign(text.data(), text.size());
    null_[static_cast<std::size_t>(index - 1)] = false;
    types_[static_cast<std::size_t>(index - 1)] = kTextOid;
  }
  void bind_real(int index, double value) override {
    assign_chars(slot(index), value);
    null_[static_cast<std::size_t>(index - 1)] = false;
    types_[static_cast<std::size_t>(index - 1)] = kFloat8Oid;
  }
  void bind_whole(int index, std::int64_t value) override {
    assign_chars(slot(index), value);
    null_[static_cast<std::size_t>(index - 1)] = false;
    types_[static_cast<std::size_t>(index - 1)] = kInt8Oid;
  }
  void bind_null(int index) override {
    slot(index).clear();
    null_[static_cast<std::size_t>(index - 1)] = true;
    // A NULL keeps the type of the value bound there before, so a statement
    // prepared for it still fits.
  }

  Step step(bool unless_duplicate) override {
    if (ran_) return next_row();
    ran_ = true;
    if (copy_ && !unless_duplicate && c_.copies_may_wait()) return defer_copy();
    c_.take_connection(this);
    if (c_.late_failure_) {
      failure_ = *c_.late_failure_;
      c_.late_failure_.reset();
      return Step::kFailed;
    }
    std::string guarded;
    if (unless_duplicate) guarded = sql_ + " ON CONFLICT DO NOTHING";
    if (changes_) guarded = "SELECT " + std::to_string(c_.changes_) + "::bigint";
    const std::string& sql = unless_duplicate || changes_ ? guarded : sql_;
    if (c_.copies_wanted_by(sql) && !c_.flush_copies(&failure_)) return Step::kFailed;
    std::vector<const char*> values(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) values[i] = null_[i] ? nullptr : values_[i].c_str();
    const int n = static_cast<int>(values_.size());
    if (by_cursor_ && !unless_duplicate && PQtransactionStatus(c_.conn_) == PQTRANS_INTRANS) {
      return open_cursor(values);
    }
    if (!unless_duplicate && !changes_ && !prepare_if_run_before()) return Step::kFailed;
    const bool prepared = !unless_duplicate && !changes_ && !prepared_.empty();
    if (rows_out_ && !unless_duplicate) {
      const int sent =
          prepared ? PQsendQueryPrepared(c_.conn_, prepared_.c_str(), n, values.data(), nullptr, nullptr, 0)
                   : PQsendQueryParams(c_.conn_, sql.c_str(), n, types_.data(), values.data(), nullptr, nullptr, 0);
      if (!sent) {
        failure_ = failure_of(c_.conn_, nullptr);
        return Step::kFailed;
      }
      PQsetSingleRowMode(c_.conn_);
      streaming_ = true;
      c_.streaming_ = this;
      return next_row();
    }
    result_ = prepared ? PQexecPrepared(c_.conn_, prepared_.c_str(), n, values.data(), nullptr, nullptr, 0)
                       : PQexecParams(c_.conn_, sql.c_str(), n, types_.data(), values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = result_ ? PQresultStatus(result_) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      failure_ = failure_of(c_.conn_, result_);
      clear();
      return Step::kFailed;
    }
    rows_ = status == PGRES_TUPLES_OK ? PQntuples(result_) : 0;
    row_ = 0;
    if (status == PGRES_COMMAND_OK) c_.changes_ = std::strtoll(PQcmdTuples(result_), nullptr, 10);
    if (unless_duplicate && std::strcmp(PQcmdTuples(result_), "0") == 0) return Step::kDuplicate;
    return rows_ > 0 ? Step::kRow : Step::kDone;
  }
  EngineFailure failure() const override { return failure_; }
  void reset() override {
    discard();
    ran_ = false;
  }
  int columns() const override { return result_ ? PQnfields(result_) : 0; }
  int type(int column) const override {
    if (PQgetisnull(result_, row_, column)) return kStoredNull;
    switch (PQftype(result_, column)) {
      case kBoolOid:
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid: return kStoredWhole;
      case kFloat4Oid:
      case kFloat8Oid:
      case kNumericOid: return kStoredReal;
      default: return kStoredText;
    }
  }
  std::string_view text(int column) const override {
    if (PQgetisnull(result_, row_, column)) return {};
    return {PQgetvalue(result_, row_, column), static_cast<std::size_t>(PQgetlength(result_, row_, column))};
  }
  double real(int column) const override {
    if (PQgetisnull(result_, row_, column)) return 0;
    return std::strtod(PQgetvalue(result_, row_, column), nullptr);
  }
  std::int64_t whole(int column) const override {
    if (PQgetisnull(result_, row_, column)) return 0;
    const char* v = PQgetvalue(result_, row_, column);
    if (PQftype(result_, column) == kBoolOid) return *v == 't' ? 1 : 0;
    if (PQftype(result_, column) == kFloat8Oid || PQftype(result_, column) == kNumericOid) {
      return static_cast<std::int64_t>(std::strtod(v, nullptr));
    }
    std::int64_t out = 0;
    std::from_chars(v, v + PQgetlength(result_, row_, column), out);
    return out;
  }

  // Takes in the rest of the rows the server is sending, so that the
  // connection may run another statement.
  void take_in_rest() {
    if (ahead_) held_ = receive_ahead();
    if (!streaming_) return;
    streaming_ = false;
    c_.streaming_ = nullptr;
    while (PGresult* r = PQgetResult(c_.conn_)) rest_.push_back(r);
  }

 private:
  std::string& slot(int index) {
    const auto i = static_cast<std::size_t>(index);
    if (values_.size() < i) {
      values_.resize(i);
      null_.resize(i, true);
      types_.resize(i, 0);
    }
    return values_[i - 1];
  }

  // Prepares the statement when it runs a second time with the same kinds
  // of values; false, with the failure kept, when the server refuses.
  bool prepare_if_run_before() {
    const std::string signature(reinterpret_cast<const char*>(types_.data()), types_.size() * sizeof(Oid));
    if (!prepared_.empty() && signature != signature_) {
      // Prepared for other kinds of values: made anew when run again so.
      PQclear(PQexec(c_.conn_, ("DEALLOCATE " + prepared_).c_str()));
      prepared_.clear();
    }
    const bool again = runs_++ > 0 && signature == signature_;
    signature_ = signature;
    if (!again || !prepared_.empty()) return true;
    const std::string name = "zs" + std::to_string(++c_.statements_);
    PGresult* made = PQprepare(c_.conn_, name.c_str(), sql_.c_str(), static_cast<int>(types_.size()), types_.data());
    const bool good = made && PQresultStatus(made) == PGRES_COMMAND_OK;
    if (good) prepared_ = name;
    if (!good) failure_ = failure_of(c_.conn_, made);
    PQclear(made);
    return good;
  }

  // Opens a cursor for the SELECT with VALUES bound, and takes its first
  // batch of rows.
  Step open_cursor(const std::vector<const char*>& values) {
    cursor_ = "zc" + std::to_string(++c_.cursors_);
    const std::string declare = "DECLARE " + cursor_ + " NO SCROLL CURSOR FOR " + sql_;
    PGresult* made = PQexecParams(c_.conn_, declare.c_str(), static_cast<int>(values.size()), types_.data(),
                                  values.data(), nullptr, nullptr, 0);
    const bool good = made && PQresultStatus(made) == PGRES_COMMAND_OK;
    if (!good) failure_ = failure_of(c_.conn_, made);
    PQclear(made);
    if (!good) {
      cursor_.clear();
      return Step::kFailed;
    }
    return fetch();
  }

  // The cursor's next batch of rows; once fewer than a batch come, the
  // cursor is spent and closed, the server's answer heard later. After a
  // full batch the next is asked for at once, so that the server makes it
  // while these rows are worked on.
  Step fetch() {
    PGresult* got = nullptr;
    if (held_) {
      got = std::exchange(held_, nullptr);
    } else if (ahead_) {
      got = receive_ahead();
    } else {
      c_.take_connection(this);
      got = PQexec(c_.conn_, fetch_sql().c_str());
    }
    clear();
    result_ = got;
    if (!result_ || PQresultStatus(result_) != PGRES_TUPLES_OK) {
      failure_ = failure_of(c_.conn_, result_);
      clear();
      cursor_.clear();
      return Step::kFailed;
    }
    rows_ = PQntuples(result_);
    row_ = 0;
    if (rows_ < kFetchRows) {
      close_cursor();
    } else {
      send_ahead();
    }
    return rows_ > 0 ? Step::kRow : Step::kDone;
  }

  std::string fetch_sql() const { return "FETCH " + std::to_string(kFetchRows) + " FROM " + cursor_; }

  // Asks for the cursor's next batch without waiting for it: the
  // connection is this statement's until it comes (another statement that
  // wants it takes the batch in first).
  void send_ahead() {
    c_.take_connection(this);
    if (PQtransactionStatus(c_.conn_) != PQTRANS_INTRANS || !PQsendQuery(c_.conn_, fetch_sql().c_str())) return;
    ahead_ = true;
    c_.streaming_ = this;
  }

  // The batch asked for ahead (null when none came).
  PGresult* receive_ahead() {
    ahead_ = false;
    c_.streaming_ = nullptr;
    PGresult* got = PQgetResult(c_.conn_);
    while (PGresult* more = PQgetResult(c_.conn_)) PQclear(more);
    return got;
  }

  void close_cursor() {
    if (cursor_.empty()) return;
    c_.take_connection(this);
    if (PQtransactionStatus(c_.conn_) == PQTRANS_INTRANS) c_.send_owed("CLOSE " + cursor_);
    cursor_.clear();
  }

  // The next row of a SELECT, as the server sends them or as taken in.
  Step next_row() {
    if (!cursor_.empty()) {
      if (result_ && ++row_ < rows_) return Step::kRow;
      return fetch();
    }
    if (!streaming_ && rest_.empty()) {
      if (result_ && ++row_ < rows_) return Step::kRow;
      return Step::kDone;
    }
    PQclear(result_);
    result_ = nullptr;
    row_ = 0;
    PGresult* r = nullptr;
    if (streaming_) {
      r = PQgetResult(c_.conn_);
    } else {
      r = rest_.front();
      rest_.pop_front();
    }
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_TUPLES_OK;
    if (status == PGRES_SINGLE_TUPLE) {
      result_ = r;
      rows_ = 1;
      return Step::kRow;
    }
    // The end of the rows, or a failure: the server says no more.
    const bool failed = status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK;
    if (failed) failure_ = failure_of(c_.conn_, r);
    PQclear(r);
    discard();
    return failed ? Step::kFailed : Step::kDone;
  }

  void clear() {
    PQclear(result_);
    result_ = nullptr;
    rows_ = 0;
    row_ = 0;
  }

  // Drops whatever is left of the last run's rows.
  void discard() {
    if (ahead_) PQclear(receive_ahead());
    PQclear(std::exchange(held_, nullptr));
    close_cursor();
    clear();
    if (streaming_) {
      streaming_ = false;
      c_.streaming_ = nullptr;
      while (PGresult* r = PQgetResult(c_.conn_)) PQclear(r);
    }
    for (PGresult* r : rest_) PQclear(r);
    rest_.clear();
  }

  // Adds the bound rows to the connection's copy of the table.
  Step defer_copy() {
    if (target_.deletes && !c_.delete_may_wait(target_, values_) && !c_.flush_copies(&failure_, target_.table))
      return Step::kFailed;
    PgCopy& copy = c_.copy_of(target_);
    if (!copy.key_at.empty()) copy.keys.insert(key_of(values_, copy.key_at));
    std::string& data = copy.data;
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (null_[i]) {
        data += "\\N";
      } else {
        append_copy_text(data, values_[i]);
      }
      data += (i + 1) % copy_width_ == 0 ? '\n' : '\t';
    }
    rows_ = 0;
    if (data.size() >= kCopyBytes && !c_.flush_copies(&failure_, target_.table)) return Step::kFailed;
    return Step::kDone;
  }

  PgConnection& c_;
  std::string sql_;
  std::vector<std::string> values_;
  std::vector<bool> null_;
  std::vector<Oid> types_;
  std::string signature_;  // the types of the values of the last run
  std::string prepared_;   // the name it is prepared under; empty: not prepared
  int runs_ = 0;
  PGresult* result_ = nullptr;  // the rows at hand
  int rows_ = 0;
  int row_ = 0;
  bool ran_ = false;
  bool rows_out_ = false;       // a SELECT: its rows come one at a time
  bool by_cursor_ = false;      // inside a transaction, read by a cursor
  std::string cursor_;          // the name of the open cursor; empty: none
  bool ahead_ = false;          // its next batch is asked for, not yet taken in
  PGresult* held_ = nullptr;    // its next batch, taken in for another statement
  bool changes_ = false;        // asks how many rows the last statement changed
  bool streaming_ = false;      // the server is sending its rows
  std::deque<PGresult*> rest_;  // its rows taken in, each a result of one row, then the end
  bool copy_ = false;
  PgCopy target_;  // where its rows go, when they go by COPY
  std::size_t copy_width_ = 0;
  EngineFailure failure_;
};

void PgConnection::take_connection(const PgStatement* by) {
  if (streaming_ && streaming_ != by) streaming_->take_in_rest();
  if (answer_owed_) settle();
}

bool PgConnection::copies_may_wait() {
  // A COPY on its way is inside the transaction rows wait in.
  if (answer_owed_) return true;
  take_connection(nullptr);
  return PQtransactionStatus(conn_) == PQTRANS_INTRANS;
}

void PgConnection::send_owed(const std::string& sql) {
  if (PQsendQuery(conn_, sql.c_str())) {
    answer_owed_ = true;
  } else if (!late_failure_) {
    late_failure_ = failure_of(conn_, nullptr);
  }
}

void PgConnection::settle() {
  answer_owed_ = false;
  PGresult* done = PQgetResult(conn_);
  const bool good = done && PQresultStatus(done) == PGRES_COMMAND_OK;
  if (!good && !late_failure_) late_failure_ = failure_of(conn_, done);
  PQclear(done);
  while (PGresult* more = PQgetResult(conn_)) PQclear(more);
}

// ---- the connection ---------------------------------------------------------

PgConnection::PgConnection(const std::string& uri, std::string shown, std::string schema, int busy_timeout_ms)
    : shown_(std::move(shown)), schema_(std::move(schema)) {
  if (const std::string problem = server_name_problem(uri); !problem.empty()) bad_input(problem);
  conn_ = PQconnectdb(uri.c_str());
  if (!conn_) failed(shown_ + ": cannot connect: out of memory");
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string why = PQerrorMessage(conn_);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    // libpq says where it tried, then why: the last line is the reason.
    if (const std::size_t line = why.rfind('\n'); line != std::string::npos) why.erase(0, line + 1);
    const bool needs = PQconnectionNeedsPassword(conn_) != 0;
    const bool used = PQconnectionUsedPassword(conn_) != 0;
    PQfinish(conn_);
    conn_ = nullptr;
    if (needs) {
      failed(shown_ +
             ": the server asks for a password and none is given; put it in the password file "
             "(PGPASSFILE or ~/.pgpass) or in PGPASSWORD");
    }
    if (used) failed(shown_ + ": the server refused the password (from PGPASSFILE, ~/.pgpass or PGPASSWORD): " + why);
    failed(shown_ + ": cannot connect to the server: " + why);
  }
  const int version = PQserverVersion(conn_);
  if (version < kOldestServerVersion) {
    PQfinish(conn_);
    conn_ = nullptr;
    failed(shown_ + ": the server is PostgreSQL " + std::to_string(version / 10000) + "; a loan book needs " +
           std::to_string(kOldestServerVersion / 10000) + " or later");
  }
  // The server's notices are its own: the book says what matters itself.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  PQsetClientEncoding(conn_, "UTF8");
  // The schema name is an identifier checked before it comes here, and is
  // quoted; the busy timeout a number.
  const std::string setup = "SET search_path TO \"" + schema_ +
                            "\"; SET lock_timeout = " + std::to_string(busy_timeout_ms) +
                            "; SET application_name = 'zendra'; SET extra_float_digits = 3";
  if (const auto f = exec(setup)) {
    PQfinish(conn_);
    conn_ = nullptr;
    failed(shown_ + ": " + f->why);
  }
}

PgConnection::~PgConnection() {
  if (conn_) PQfinish(conn_);
}

bool PgConnection::in_transaction() {
  take_connection(nullptr);
  return PQtransactionStatus(conn_) == PQTRANS_INTRANS;
}

bool PgConnection::in_transaction_aborted() {
  take_connection(nullptr);
  return PQtransactionStatus(conn_) == PQTRANS_INERROR;
}

PgCopy& PgConnection::copy_of(const PgCopy& target) {
  for (PgCopy& c : copies_) {
    if (c.table == target.table && c.columns == target.columns && c.replaces == target.replaces &&
        c.updates == target.updates && c.deletes == target.deletes)
      return c;
  }
  copies_.push_back(target);
  copies_.back().data.clear();
  return copies_.back();
}

bool PgConnection::delete_may_wait(const PgCopy& del, const std::vector<std::string>& values) {
  const std::vector<std::string> names = column_names(del.columns);
  std::string key;
  for (const std::string& v : values) key.append(v).push_back('\t');
  for (PgCopy& c : copies_) {
    if (c.table != del.table || c.deletes) continue;
    if (c.replaces || c.updates) return false;
    if (c.key_at.empty()) {
      // The first delete beside these rows: their keys, from their text.
      const std::vector<std::string> columns = column_names(c.columns);
      for (const std::string& name : names) {
        const auto at = std::find(columns.begin(), columns.end(), name);
        if (at == columns.end()) return false;
        c.key_at.push_back(static_cast<std::size_t>(at - columns.begin()));
      }
      std::vector<std::string_view> fields;
      for (std::size_t line = 0; line < c.data.size();) {
        std::size_t end = c.data.find('\n', line);
        if (end == std::string::npos) end = c.data.size();
        fields.clear();
        for (std::size_t from = line; from <= end;) {
          std::size_t tab = c.data.find('\t', from);
          if (tab == std::string::npos || tab > end) tab = end;
          fields.emplace_back(c.data.data() + from, tab - from);
          from = tab + 1;
        }
        if (fields.size() == columns.size()) c.keys.insert(key_of(fields, c.key_at));
        line = end + 1;
      }
    }
    if (c.keys.contains(key)) return false;
  }
  return true;
}

bool PgConnection::copies_wanted_by(const std::string& sql) const {
  for (const PgCopy& c : copies_) {
    for (std::size_t at = sql.find(c.table); at != std::string::npos; at = sql.find(c.table, at + 1)) {
      const std::size_t end = at + c.table.size();
      if ((at == 0 || !word_char(sql[at - 1])) && (end == sql.size() || !word_char(sql[end]))) return true;
    }
  }
  return false;
}

bool PgConnection::copy_in(const std::string& table, const PgCopy& c, EngineFailure* failure, bool* duplicate,
                           bool wait) {
  PGresult* started = PQexec(conn_, ("COPY " + table + " (" + c.columns + ") FROM STDIN").c_str());
  bool good = started && PQresultStatus(started) == PGRES_COPY_IN;
  if (!good) {
    if (failure) *failure = failure_of(conn_, started);
    PQclear(started);
    return false;
  }
  PQclear(started);
  good = PQputCopyData(conn_, c.data.data(), static_cast<int>(c.data.size())) == 1 && PQputCopyEnd(conn_, nullptr) == 1;
  if (good && !wait) {
    // The server takes the rows in while this side goes on; its answer is
    // heard when the connection is next wanted.
    answer_owed_ = true;
    return true;
  }
  PGresult* done = PQgetResult(conn_);
  good = good && done && PQresultStatus(done) == PGRES_COMMAND_OK;
  if (!good) {
    const char* state = done ? PQresultErrorField(done, PG_DIAG_SQLSTATE) : nullptr;
    if (duplicate) *duplicate = state && std::strcmp(state, "23505") == 0;
    if (failure) *failure = failure_of(conn_, done);
  }
  PQclear(done);
  while (PGresult* more = PQgetResult(conn_)) PQclear(more);
  return good;
}

bool PgConnection::flush_copies(EngineFailure* failure, std::string_view table) {
  // The COPY sent before, heard first: a refusal of its rows is this one's.
  const auto settled = [&] {
    take_connection(nullptr);
    if (!late_failure_) return true;
    if (failure) *failure = *late_failure_;
    late_failure_.reset();
    return false;
  };
  if (!settled()) return false;
  if (copies_.empty()) return true;
  std::vector<PgCopy> copies;
  if (table.empty()) {
    copies.swap(copies_);
  } else {
    // Only the rows of TABLE, in the order they waited in.
    std::vector<PgCopy> others;
    for (PgCopy& c : copies_) (c.table == table ? copies : others).push_back(std::move(c));
    copies_.swap(others);
  }
  const auto run = [&](const std::string& sql) {
    PGresult* result = PQexec(conn_, sql.c_str());
    const bool good = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!good && failure) *failure = failure_of(conn_, result);
    PQclear(result);
    return good;
  };
  // A table's deletes go before its rows: they touch none of them.
  std::stable_partition(copies.begin(), copies.end(), [](const PgCopy& c) { return c.deletes; });
  for (const PgCopy& c : copies) {
    if (!settled()) return false;
    if (c.deletes) {
      if (!delete_from_copy(c, run, failure)) return false;
      continue;
    }
    if (c.updates) {
      if (!update_from_copy(c, run, failure)) return false;
      continue;
    }
    if (!c.replaces) {
      if (!copy_in(c.table, c, failure, nullptr, false)) return false;
      continue;
    }
    // Rows that replace those of the same key: straight in when none is
    // there yet (a run stored for the first time); else through a temporary
    // table, from which the rows of their keys go and they come in, as
    // SQLite replaces a row.
    bool duplicate = false;
    if (!run("SAVEPOINT zendra_copy")) return false;
    if (copy_in(c.table, c, failure, &duplicate)) {
      if (!run("RELEASE SAVEPOINT zendra_copy")) return false;
      continue;
    }
    if (!duplicate || !run("ROLLBACK TO SAVEPOINT zendra_copy; RELEASE SAVEPOINT zendra_copy")) return false;
    const std::string stage = staged(c, "stage", run, failure);
    if (stage.empty()) return false;
    const std::string same = same_columns(c.table, primary_key(book_table(c.table)));
    // Its figures first, so that the rows of the keys are found by the key.
    std::string move = "ANALYZE " + stage;
    move.append("; DELETE FROM ").append(c.table).append(" USING ").append(stage).append(" s WHERE ").append(same);
    move.append("; INSERT INTO ").append(c.table).append(" (").append(c.columns).append(") SELECT ");
    move.append(c.columns).append(" FROM ").append(stage).append("; TRUNCATE ").append(stage);
    if (!run(move)) return false;
  }
  // All sent: the connection is free once the last is heard.
  return !table.empty() || settled();
}

template <class Run>
std::string PgConnection::staged(const PgCopy& c, std::string_view purpose, const Run& run, EngineFailure* failure) {
  const std::string name = "zendra_" + std::string(purpose) + "_" + c.table;
  std::string stage = "pg_temp." + name;
  if (!run("CREATE TEMP TABLE IF NOT EXISTS " + name + " AS SELECT " + c.columns + " FROM " + c.table +
           " WITH NO DATA; TRUNCATE " + stage) ||
      !copy_in(stage, c, failure, nullptr)) {
    return {};
  }
  return stage;
}

template <class Run>
bool PgConnection::update_from_copy(const PgCopy& c, const Run& run, EngineFailure* failure) {
  // The changes go into a temporary table of the same columns, then change
  // their rows by one statement. A key changed twice takes its last values:
  // the stage is filled by one COPY after a TRUNCATE, so its rows lie in the
  // order they came.
  const std::string stage = staged(c, "update", run, failure);
  if (stage.empty()) return false;
  std::string set;
  for (const std::string& column : column_names(c.columns))
    if (column != c.key) set.append(set.empty() ? "" : ", ").append(column).append(" = s.").append(column);
  return run("UPDATE " + c.table + " SET " + set + " FROM (SELECT DISTINCT ON (" + c.key + ") " + c.columns + " FROM " +
             stage + " ORDER BY " + c.key + ", ctid DESC) s WHERE " + c.table + "." + c.key + " = s." + c.key +
             "; TRUNCATE " + stage);
}

template <class Run>
bool PgConnection::delete_from_copy(const PgCopy& c, const Run& run, EngineFailure* failure) {
  const std::string stage = staged(c, "delete", run, failure);
  if (stage.empty()) return false;
  return run("DELETE FROM " + c.table + " USING " + stage + " s WHERE " + same_columns(c.table, c.columns) +
             "; TRUNCATE " + stage);
}

std::optional<EngineFailure> PgConnection::exec(const std::string& sql) {
  take_connection(nullptr);
  EngineFailure f;
  if (sql == "ROLLBACK") {
    // Undone anyway: the rows still waiting, and what the server refused.
    copies_.clear();
    late_failure_.reset();
  } else if (!flush_copies(&f)) {
    return f;
  }
  PGresult* result = PQexec(conn_, sql.c_str());
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  std::optional<EngineFailure> failure;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) failure = failure_of(conn_, result);
  // A COMMIT of a transaction a refusal ended stores nothing: the server
  // answers it with ROLLBACK, and that is no success.
  if (!failure && sql == "COMMIT" && result && std::strcmp(PQcmdStatus(result), "ROLLBACK") == 0) {
    failure = EngineFailure{};
    failure->why = "the transaction was ended by an earlier failure";
  }
  PQclear(result);
  return failure;
}

std::unique_ptr<EngineStatement> PgConnection::prepare(std::string_view sql) {
  return std::make_unique<PgStatement>(*this, sql);
}

std::optional<EngineFailure> PgConnection::lock_run(std::string_view period, std::string_view type) {
  // One lock for each schema, period and type: a second clerk on the same
  // run waits for the first one's transaction to end, at most the lock
  // timeout; any other run goes on beside it.
  PgStatement lock(*this, "SELECT pg_advisory_xact_lock(hashtext(?), hashtext(?))");
  std::string run(period);
  run += '\x1f';
  run += type;
  lock.bind_text(1, schema_, true);
  lock.bind_text(2, run, true);
  if (lock.step(false) == EngineStatement::Step::kFailed) return lock.failure();
  return std::nullopt;
}

std::optional<EngineFailure> PgConnection::lock_journal() {
  // The journal is a chain: each entry holds its predecessor's digest, so
  // one writer at a time reads its end and appends (a lock of one key, apart
  // from the runs' locks of two).
  PgStatement lock(*this, "SELECT pg_advisory_xact_lock(hashtext(?)::bigint)");
  lock.bind_text(1, schema_, true);
  if (lock.step(false) == EngineStatement::Step::kFailed) return lock.failure();
  return std::nullopt;
}

namespace {

// The columns of each table as this version makes it, or as the schema
// holds it: "table" to its "column type" list.
using TableColumns = std::map<std::string, std::vector<std::string>>;

TableColumns expected_columns() {
  TableColumns made;
  for (const auto& t : book_tables()) {
    auto& columns = made[t.name];
    for (const auto& c : t.columns) columns.push_back(folded(c.name) + " " + pg_type(c.type));
    columns.emplace_back("rowid bigint");
  }
  return made;
}

}  // namespace

int PgConnection::check_book() {
  PgStatement mark(*this, "SELECT obj_description(n.oid, 'pg_namespace') FROM pg_namespace n WHERE n.nspname = ?");
  mark.bind_text(1, schema_, true);
  const auto step = mark.step(false);
  if (step == EngineStatement::Step::kFailed) failed(shown_ + ": " + mark.failure().why);
  if (step != EngineStatement::Step::kRow) {
    bad_input(shown_ + ": no loan book in schema " + in_quotes(schema_) + " (create one with: zendra init " + shown_ +
              " --schema " + schema_ + ")");
  }
  const std::string comment(mark.text(0));
  if (comment.rfind(kBookMark, 0) != 0) {
    bad_input(shown_ + ": schema " + in_quotes(schema_) + " is not a loan book");
  }
  int version = 0;
  const std::string number = comment.substr(kBookMark.size());
  std::from_chars(number.data(), number.data() + number.size(), version);
  if (version != kSchemaVersion) {
    bad_input(shown_ + ": schema " + in_quotes(schema_) + " holds a loan book of schema version " +
              std::to_string(version) + "; this zendra makes and reads version " + std::to_string(kSchemaVersion) +
              " on a server");
  }
  // Its tables and columns as this version makes them, and nothing else:
  // no view, no trigger.
  // Read from the catalog, which shows every table whatever its owner lets
  // this user see.
  PgStatement columns(*this,
                      "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), c.relkind FROM pg_class c "
                      "JOIN pg_namespace n ON n.oid = c.relnamespace LEFT JOIN pg_attribute a ON a.attrelid = c.oid "
                      "AND a.attnum > 0 AND NOT a.attisdropped WHERE n.nspname = ? AND c.relkind IN "
                      "('r', 'v', 'm', 'f', 'p') ORDER BY c.relname, a.attnum");
  columns.bind_text(1, schema_, true);
  TableColumns found;
  std::string difference;
  for (auto s = columns.step(false); s == EngineStatement::Step::kRow; s = columns.step(false)) {
    if (columns.text(3) != "r" && difference.empty()) difference = "unexpected view " + in_quotes(columns.text(0));
    auto& list = found[std::string(columns.text(0))];
    if (columns.type(1) != kStoredNull)
      list.push_back(std::string(columns.text(1)) + " " + std::string(columns.text(2)));
  }
  const TableColumns expected = expected_columns();
  for (const auto& [table, list] : found) {
    if (!difference.empty()) break;
    const auto e = expected.find(table);
    if (e == expected.end())
      difference = "unexpected table " + in_quotes(table);
    else if (e->second != list)
      difference = "table " + in_quotes(table) + " is not as this version makes it";
  }
  for (const auto& [table, list] : expected) {
    if (!difference.empty()) break;
    if (!found.count(table)) difference = "no table " + in_quotes(table);
  }
  if (difference.empty()) {
    PgStatement triggers(*this,
                         "SELECT t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n "
                         "ON n.oid = c.relnamespace WHERE n.nspname = ? AND NOT t.tgisinternal");
    triggers.bind_text(1, schema_, true);
    if (triggers.step(false) == EngineStatement::Step::kRow) {
      difference = "unexpected trigger " + in_quotes(triggers.text(0));
    }
  }
  if (!difference.empty()) {
    bad_input(shown_ + ": not a loan book of version " + std::to_string(kSchemaVersion) + ": " + difference);
  }
  return version;
}

void PgConnection::create_book() {
  const auto fail = [&](const EngineFailure& f) {
    exec("ROLLBACK");
    if (f.fault == Fault::kLost) failed(shown_ + ": lost the connection to the server (" + f.why + ")");
    failed(shown_ + ": cannot create the book: " + f.why);
  };
  if (const auto f = exec("BEGIN")) fail(*f);
  // Anything in the schema: a table, a view, a sequence, a function, a type.
  PgStatement held(*this,
                   "SELECT (SELECT count(*) FROM pg_class c WHERE c.relnamespace = n.oid) + "
                   "(SELECT count(*) FROM pg_proc p WHERE p.pronamespace = n.oid) + "
                   "(SELECT count(*) FROM pg_type y WHERE y.typnamespace = n.oid) "
                   "FROM pg_namespace n WHERE n.nspname = ?");
  held.bind_text(1, schema_, true);
  const auto step = held.step(false);
  if (step == EngineStatement::Step::kFailed) fail(held.failure());
  const std::string quoted = "\"" + schema_ + "\"";
  if (step == EngineStatement::Step::kRow) {
    if (held.whole(0) > 0) {
      exec("ROLLBACK");
      bad_input(shown_ + ": schema " + in_quotes(schema_) +
                " already holds something; a new book needs a new or empty schema (name another with --schema)");
    }
  } else if (const auto f = exec("CREATE SCHEMA " + quoted)) {
    fail(*f);
  }
  const std::string made = pg_schema_sql() + "COMMENT ON SCHEMA " + quoted + " IS '" + std::string(kBookMark) +
                           std::to_string(kSchemaVersion) + "'";
  if (const auto f = exec(made)) fail(*f);
  if (const auto f = exec("COMMIT")) fail(*f);
}

bool PgConnection::drop_unfilled_book() {
  if (exec("BEGIN")) return false;
  std::string rows;
  for (const SchemaTable& table : book_tables())
    rows += (rows.empty() ? "SELECT " : " + ") + std::string("(SELECT count(*) FROM (SELECT 1 FROM \"") + schema_ +
            "\"." + table.name + " LIMIT 1) x)";
  PgStatement held(*this, rows);
  if (held.step(false) != EngineStatement::Step::kRow || held.whole(0) != 0 ||
      exec("DROP SCHEMA \"" + schema_ + "\" CASCADE") || exec("COMMIT")) {
    exec("ROLLBACK");
    return false;
  }
  return true;
}

}  // namespace zendra::workbench
