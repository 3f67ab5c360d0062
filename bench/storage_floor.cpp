// SPDX-License-Identifier: Apache-2.0
// What SQLite itself needs to store a loan's run and to read it back: the
// floor under any workbench built on it, whatever that workbench does around
// it (no checks, no output, nothing computed).
//
//   storage_floor store BOOK LAYOUT OUT   stores every stored run of BOOK anew in a new database OUT (a new path)
//   storage_floor read-loans BOOK         reads every loan's columns, in book order
//   storage_floor read-runs BOOK          reads every run's inputs and deductions, in loan order, as compare does
//   storage_floor read-rows OUT           reads every run's rows of a database stored with LAYOUT row
//
// LAYOUT is one of:
//   book    the book's own tables of a run (run_inputs, deductions,
//           trace_lines, filled_fields), made as BOOK made them
//   row     one row a loan and run, keyed by one row id ((run << 32) | loan):
//           its inputs, both deductions, its trace lines as one text, its
//           fields filled in (a WITHOUT ROWID table keyed by run and loan
//           took some 9% more instructions to fill with the same rows,
//           appended in key order)
//   packed  one row a loan and run, WITHOUT ROWID: all of that as one value,
//           which no query could read; the least a row of it can cost
//
// Everything is read from BOOK before; only the storing (as many rows an
// INSERT as the run writer puts in one, one transaction, WAL, BOOK's page
// size, no reference checks, as the workbench writes a run) or the reading
// runs inside measured(), which callgrind counts on its own
// (--toggle-collect=measured). Prints the count to divide by: the loans'
// runs stored, the loans read, or the loans whose runs were read (a loan
// counts once however many runs it has); on any failure prints one line and
// exits 2.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/sqlite_handles.h"
#include "workbench/book/run_writer.h"
#include "workbench/book/schema.h"

using zendra::bench::Database;
using zendra::bench::Statement;

// The work callgrind counts: F, and nothing around it.
extern "C" __attribute__((noinline)) void measured(const std::function<void()>& f) { f(); }

namespace {

// Rows in each multi-row INSERT: as many as the workbench's run writer puts in one.
constexpr std::size_t kRowsPerInsert = zendra::workbench::RunWriter::kRowsPerInsert;

// A value copied out of a statement's row; NULL when none.
class Value {
 public:
  explicit Value(sqlite3_value* v) : v_(sqlite3_value_dup(v)) {
    if (!v_) throw std::runtime_error("out of memory");
  }
  ~Value() { sqlite3_value_free(v_); }
  Value(Value&& o) noexcept : v_(std::exchange(o.v_, nullptr)) {}
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  Value& operator=(Value&& o) noexcept {
    std::swap(v_, o.v_);
    return *this;
  }

  sqlite3_value* get() const noexcept { return v_; }
  // The value's bytes as a text (empty for NULL), for the packed layout.
  std::string_view bytes() const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v_));
    return t ? std::string_view(t, static_cast<std::size_t>(sqlite3_value_bytes(v_))) : std::string_view();
  }

 private:
  sqlite3_value* v_;
};

using Row = std::vector<Value>;

// Every column of S's current row.
Row row_of(const Statement& s) {
  Row row;
  for (int c = 0, n = sqlite3_column_count(s.get()); c < n; ++c) row.emplace_back(sqlite3_column_value(s.get(), c));
  return row;
}

// One loan's stored run: its inputs row (run and loan first), its deductions
// (Concepto, Valor, kind), its trace lines' texts and its fields filled in.
struct LoanRun {
  Row inputs;
  std::vector<Row> deductions;
  std::vector<Row> trace_lines;
  std::vector<Row> fills;
  std::string trace;  // the trace lines' texts, each ended by a newline
};

// The run and loan of S's current row, its first two columns.
std::pair<std::int64_t, std::int64_t> key_of(const Statement& s) {
  return {sqlite3_column_int64(s.get(), 0), sqlite3_column_int64(s.get(), 1)};
}

// Every loan's stored run of BOOK, in (run, loan) order.
std::vector<LoanRun> loan_runs_of(const Database& book) {
  std::vector<LoanRun> runs;
  Statement inputs(book, "SELECT * FROM run_inputs ORDER BY run, loan");
  std::vector<std::pair<std::int64_t, std::int64_t>> keys;
  while (inputs.step()) {
    keys.push_back(key_of(inputs));
    runs.push_back({row_of(inputs), {}, {}, {}, {}});
  }
  // The rows of TABLE (run and loan first, then the columns wanted) to each loan's run.
  const auto attach = [&](const char* sql, std::vector<Row> LoanRun::*part) {
    Statement s(book, sql);
    std::size_t at = 0;
    while (s.step()) {
      const auto key = key_of(s);
      while (at < keys.size() && keys[at] < key) ++at;
      if (at == keys.size() || keys[at] != key)
        throw std::runtime_error(std::string("a row without its inputs: ") + sql);
      Row row = row_of(s);
      row.erase(row.begin(), row.begin() + 2);
      (runs[at].*part).push_back(std::move(row));
    }
  };
  attach("SELECT run, loan, Concepto, Valor, kind FROM deductions ORDER BY run, loan, rowid", &LoanRun::deductions);
  attach("SELECT run, loan, Texto FROM trace_lines ORDER BY run, loan, rowid", &LoanRun::trace_lines);
  attach("SELECT run, loan, F_Ult_Int, Per_I FROM filled_fields ORDER BY run, loan", &LoanRun::fills);
  for (LoanRun& r : runs) {
    for (const Row& t : r.trace_lines) r.trace.append(t[0].bytes()) += '\n';
  }
  return runs;
}

// The database at PATH, opened to read as the workbench opens a book; a
// path that is no regular file (a FIFO would block the open) is refused.
Database open_book(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) throw std::runtime_error(path + " is not a regular file");
  return Database(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
}

// "INSERT INTO TABLE VALUES" and ROWS groups of COLUMNS parameters.
std::string insert_sql(const char* table, int columns, std::size_t rows) {
  std::string sql = std::string("INSERT INTO ") + table + " VALUES ";
  for (std::size_t r = 0; r < rows; ++r) {
    sql += r ? ",(" : "(";
    for (int c = 0; c < columns; ++c) sql += c ? ",?" : "?";
    sql += ')';
  }
  return sql;
}

// Rows of one table stored kRowsPerInsert at a time, the rest on finish();
// each row an ITEM whose values BIND binds from a statement's parameter on.
template <class Item>
class Inserts {
 public:
  using Bind = void (*)(sqlite3_stmt*, int first, const Item&);

  Inserts(const Database& db, const char* table, int columns, Bind bind)
      : db_(db), table_(table), columns_(columns), bind_(bind),
        full_(db, insert_sql(table, columns, kRowsPerInsert).c_str()) {}

  void add(const Item& item) {
    pending_.push_back(item);
    if (pending_.size() == kRowsPerInsert) store(full_);
  }
  void finish() {
    if (pending_.empty()) return;
    Statement rest(db_, insert_sql(table_, columns_, pending_.size()).c_str());
    store(rest);
  }

 private:
  void store(Statement& s) {
    for (std::size_t r = 0; r < pending_.size(); ++r) bind_(s.get(), static_cast<int>(r) * columns_ + 1, pending_[r]);
    s.run();
    pending_.clear();
  }

  const Database& db_;
  const char* table_;
  int columns_;
  Bind bind_;
  Statement full_;
  std::vector<Item> pending_;
};

// Binds V to parameter P as the workbench binds its values: a text as it
// lies (SQLITE_STATIC), not copied.
void bind(sqlite3_stmt* s, int p, const Value& v) {
  switch (sqlite3_value_type(v.get())) {
    case SQLITE_INTEGER: sqlite3_bind_int64(s, p, sqlite3_value_int64(v.get())); break;
    case SQLITE_FLOAT: sqlite3_bind_double(s, p, sqlite3_value_double(v.get())); break;
    case SQLITE_NULL: sqlite3_bind_null(s, p); break;
    default: {
      const std::string_view t = v.bytes();
      sqlite3_bind_text(s, p, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    }
  }
}

void bind_row(sqlite3_stmt* s, int first, const Row& row) {
  for (std::size_t c = 0; c < row.size(); ++c) bind(s, first + static_cast<int>(c), row[c]);
}

// The CREATE statements of the book's run tables and their indexes.
std::vector<std::string> book_tables_sql(const Database& book) {
  std::vector<std::string> sql;
  Statement s(book,
              "SELECT sql FROM sqlite_schema WHERE tbl_name IN ('run_inputs', 'deductions', 'trace_lines', "
              "'filled_fields') AND sql IS NOT NULL ORDER BY type = 'index', rowid");
  while (s.step()) sql.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
  return sql;
}

// The run_inputs columns' names and declared types, "name type, ...".
std::string input_columns_sql(const Database& book) {
  std::string sql;
  Statement s(book, "SELECT name, type FROM pragma_table_info('run_inputs') ORDER BY cid");
  while (s.step()) {
    if (!sql.empty()) sql += ", ";
    sql += '"' + std::string(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0))) + "\" " +
           reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1));
  }
  return sql;
}

// Every run of BOOK stored anew at OUT in LAYOUT; returns the loans' runs stored.
std::int64_t store(const std::string& book_path, std::string_view layout, const std::string& out) {
  if (layout != "book" && layout != "row" && layout != "packed") {
    throw std::runtime_error("unknown layout " + std::string(layout) + " (book, row, packed)");
  }
  const Database book = open_book(book_path);
  const std::vector<LoanRun> runs = loan_runs_of(book);
  if (runs.empty()) throw std::runtime_error(book_path + " holds no stored run");
  const int input_columns = static_cast<int>(runs.front().inputs.size());
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (std::filesystem::exists(out + suffix)) throw std::runtime_error(out + suffix + " exists; give a new path");
  }
  const Database db(out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  // The book's own page size, which a new database takes before its first table.
  Statement page_size(book, "PRAGMA page_size");
  page_size.step();
  db.exec(("PRAGMA page_size = " + std::to_string(sqlite3_column_int64(page_size.get(), 0))).c_str());
  db.exec("PRAGMA journal_mode = WAL");
  db.exec("PRAGMA ignore_check_constraints = ON");

  // The packed layout's value of each loan's run, made before the count.
  std::vector<std::string> packed;
  if (layout == "book") {
    for (const std::string& sql : book_tables_sql(book)) db.exec(sql.c_str());
  } else {
    const std::string columns = layout == "row" ? "id INTEGER PRIMARY KEY, " + input_columns_sql(book) +
                                                      ", Cpt_Int TEXT, interest REAL, Cpt_Seg TEXT, insurance REAL, "
                                                      "Texto TEXT, filled_F_Ult_Int TEXT, filled_Per_I INTEGER"
                                                : "run INTEGER NOT NULL, loan INTEGER NOT NULL, packed BLOB NOT NULL";
    db.exec(("CREATE TABLE run_rows (" + columns + (layout == "row" ? ")" : ", PRIMARY KEY (run, loan)) WITHOUT ROWID"))
                .c_str());
    if (layout == "packed") {
      for (const LoanRun& r : runs) {
        std::string& p = packed.emplace_back();
        for (const auto* rows : {&r.deductions, &r.trace_lines, &r.fills}) {
          for (const Row& row : *rows) {
            for (const Value& v : row) p.append(v.bytes()) += '\x1f';
          }
        }
        for (std::size_t c = 2; c < r.inputs.size(); ++c) p.append(r.inputs[c].bytes()) += '\x1f';
      }
    }
  }

  measured([&] {
    db.exec("BEGIN IMMEDIATE");
    if (layout == "book") {
      // A row of deductions, trace_lines or filled_fields: the loan's run and loan, then ROW.
      struct Keyed {
        const Row* inputs;
        const Row* row;
      };
      const auto bind_keyed = [](sqlite3_stmt* s, int p, const Keyed& k) {
        bind(s, p, (*k.inputs)[0]);
        bind(s, p + 1, (*k.inputs)[1]);
        bind_row(s, p + 2, *k.row);
      };
      Inserts<const Row*> inputs(db, "run_inputs", input_columns,
                                 [](sqlite3_stmt* s, int p, const Row* const& row) { bind_row(s, p, *row); });
      Inserts<Keyed> deductions(db, "deductions", 5, bind_keyed), traces(db, "trace_lines", 3, bind_keyed),
          fills(db, "filled_fields", 4, bind_keyed);
      for (const LoanRun& r : runs) {
        inputs.add(&r.inputs);
        for (const Row& d : r.deductions) deductions.add({&r.inputs, &d});
        for (const Row& t : r.trace_lines) traces.add({&r.inputs, &t});
        for (const Row& f : r.fills) fills.add({&r.inputs, &f});
      }
      inputs.finish(), deductions.finish(), traces.finish(), fills.finish();
    } else if (layout == "row") {
      Inserts<const LoanRun*> rows(
          db, "run_rows", input_columns + 8, [](sqlite3_stmt* s, int p, const LoanRun* const& r) {
            sqlite3_bind_int64(s, p++,
                               sqlite3_value_int64(r->inputs[0].get()) << 32 | sqlite3_value_int64(r->inputs[1].get()));
            bind_row(s, p, r->inputs);
            p += static_cast<int>(r->inputs.size());
            // A statement keeps its parameters from one execution to the next: what this
            // loan's run lacks is bound NULL, not left as another loan's.
            for (int k = 0; k < 7; ++k) sqlite3_bind_null(s, p + k);
            for (const Row& d : r->deductions) {
              const int at =
                  d[2].bytes() == zendra::workbench::kind_name(zendra::workbench::DeductionKind::kInterest) ? 0 : 2;
              bind(s, p + at, d[0]);
              bind(s, p + at + 1, d[1]);
            }
            if (!r->trace_lines.empty()) {
              sqlite3_bind_text(s, p + 4, r->trace.data(), static_cast<int>(r->trace.size()), SQLITE_STATIC);
            }
            if (!r->fills.empty()) bind_row(s, p + 5, r->fills.front());
          });
      for (const LoanRun& r : runs) rows.add(&r);
      rows.finish();
    } else {
      // A loan's run and its packed value.
      struct Packed {
        const Row* inputs;
        const std::string* value;
      };
      Inserts<Packed> rows(db, "run_rows", 3, [](sqlite3_stmt* s, int p, const Packed& k) {
        bind(s, p, (*k.inputs)[0]);
        bind(s, p + 1, (*k.inputs)[1]);
        sqlite3_bind_blob(s, p + 2, k.value->data(), static_cast<int>(k.value->size()), SQLITE_STATIC);
      });
      for (std::size_t i = 0; i < runs.size(); ++i) rows.add({&runs[i].inputs, &packed[i]});
      rows.finish();
    }
    db.exec("COMMIT");
  });
  return static_cast<std::int64_t>(runs.size());
}

// Reads every row of each of SQL's statements from the database at PATH,
// every column once; with BY_RUN, each statement takes a run as its
// parameter and is read for each of the book's runs. Returns the number of
// distinct loans, column LOAN_COLUMN of the first statement's rows.
std::int64_t read(const std::string& path, const std::vector<const char*>& sql, bool by_run, int loan_column) {
  const Database db = open_book(path);
  std::vector<std::int64_t> run_ids{0};
  if (by_run) {
    run_ids.clear();
    Statement s(db, "SELECT id FROM runs ORDER BY id");
    while (s.step()) run_ids.push_back(sqlite3_column_int64(s.get(), 0));
  }
  std::vector<std::unique_ptr<Statement>> statements;
  statements.reserve(sql.size());
  for (const char* q : sql) statements.push_back(std::make_unique<Statement>(db, q));
  std::int64_t bytes = 0;
  measured([&] {
    for (const std::int64_t run : run_ids) {
      for (auto& s : statements) {
        if (by_run) sqlite3_bind_int64(s->get(), 1, run);
        while (s->step()) bytes += s->read_row();
        sqlite3_reset(s->get());
      }
    }
  });
  if (bytes == 0) throw std::runtime_error(path + ": nothing to read");
  std::set<std::int64_t> loans;
  Statement& first = *statements.front();
  for (const std::int64_t run : run_ids) {
    if (by_run) sqlite3_bind_int64(first.get(), 1, run);
    while (first.step()) loans.insert(sqlite3_column_int64(first.get(), loan_column));
    sqlite3_reset(first.get());
  }
  return static_cast<std::int64_t>(loans.size());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // as the workbench: no allocation statistics to keep
    const std::string_view what = argc > 1 ? argv[1] : "";
    std::int64_t count = 0;
    if (what == "store" && argc == 5) {
      count = store(argv[2], argv[3], argv[4]);
    } else if (what == "read-loans" && argc == 3) {
      count = read(argv[2], {"SELECT * FROM loans ORDER BY id"}, false, 0);
    } else if (what == "read-runs" && argc == 3) {
      count = read(argv[2],
                   {"SELECT * FROM run_inputs WHERE run = ? ORDER BY loan",
                    "SELECT loan, Concepto, Valor, kind FROM deductions WHERE run = ? ORDER BY loan"},
                   true, 1);
    } else if (what == "read-rows" && argc == 3) {
      count = read(argv[2], {"SELECT * FROM run_rows ORDER BY id"}, false, 2);
    } else {
      throw std::runtime_error(
          "usage: storage_floor store BOOK LAYOUT OUT | read-loans BOOK | read-runs BOOK | read-rows OUT");
    }
    std::printf("%lld\n", static_cast<long long>(count));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "storage_floor: %s\n", e.what());
    return 2;
  }
}
