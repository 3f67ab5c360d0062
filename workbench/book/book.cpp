// SPDX-License-Identifier: Apache-2.0
// The loan book's access: opening, checking and creating a book, its
// transactions, and reading and inserting its input rows.
#include "workbench/book/book.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <type_traits>

#include "workbench/book/postgres_engine.h"
#include "workbench/book/schema.h"
#include "workbench/book/sqlite_engine.h"
#include "workbench/book/statement.h"
#include "workbench/text/error.h"
#include "workbench/text/messages.h"
#include "workbench/text/nearest.h"
#include "workbench/text/values.h"
#include "workbench/text/width.h"

namespace zendra::workbench {

// The SQLite side of an open book.
struct Book::Engine {
  sqlite3* db = nullptr;
  // The read-only fallback: the book read as it lies on disk, without
  // locks; checked on end_read() against the file as it was when opened.
  bool as_laid_out = false;
  bool log_at_open = false;  // a log with frames lay beside the book when opened
  bool moved = false;        // the file at the path is no longer the one opened
  std::int64_t size = 0, mtime_ns = 0, ctime_ns = 0;
  int last_rc = 0;             // the SQLite result of the last failure
  bool bulk = false;           // a bulk write is open (Writes::kBulk)
  bool fold_on_close = false;  // a bulk write ended: its log is folded in on close
  std::optional<Statement> insert_period, insert_type, insert_class, insert_variable, insert_loan;
  std::unique_ptr<PgConnection> pg;  // a book on a server: no SQLite connection then
};

namespace {

// The engine's own size of log, in pages, past which a commit folds the log
// into the book.
constexpr int kLogPagesBeforeFold = 1000;

// The page of a new book. A run writes in one transaction, through the
// log; the log's index, in memory, grows with the pages that transaction
// writes. Pages of 16 KiB keep it a quarter of what 4 KiB pages make (a run
// of 3,000,000 loans peaked 1.9 MiB above a run of 100,000 with 4 KiB
// pages, 0.3 MiB with 16 KiB), at the same speed. A book made before keeps
// its own.
constexpr int kPageBytes = 16384;

std::string& book_schema_name() {
  static std::string name = kDefaultBookSchema;
  return name;
}

// PATH as a SQLite URI: "file:" and the path with every byte but letters,
// digits, "/", "-", "_", "." and "~" percent-encoded.
std::string uri_of(const std::string& path) {
  std::string uri = "file:";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::strchr("/-_.~", c)) {
      uri += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      uri += escape;
    }
  }
  return uri;
}

// Reads one row's columns, each held to its schema rule. A value outside its
// rule goes to Book::row_problem (a refusal, or a finding while check
// collects them) and reads as 0, no date or the empty text.
class RowRead {
 public:
  // KIND names the row ("loan") by the text of column NAME_COLUMN.
  RowRead(Book& book, const Statement& s, const char* kind, int name_column)
      : book_(book), s_(s), kind_(kind), name_column_(name_column) {}

  // A text within ROOM bytes (0: any length).
  std::string_view text(int column, const char* field, std::size_t room = 0) {
    const int type = s_.type(column);
    if (type != SQLITE_TEXT) return wrong(field, type, "a text"), std::string_view();
    const std::string_view t = s_.text(column);
    if (room && t.size() > room) {
      problem(field, "holds " + std::to_string(t.size()) + " bytes, at most " + std::to_string(room) + " fit");
      return {};
    }
    // A text is UTF-8 with no NUL: any other bytes would come out of an
    // output changed, or cut.
    if (const std::string fault = text_fault(t); !fault.empty()) return problem(field, "holds " + fault), t;
    return t;
  }
  // A finite real (a whole number is a real too).
  double real(int column, const char* field) {
    const int type = s_.type(column);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return wrong(field, type, "a number"), 0.0;
    const double v = s_.real(column);
    if (!std::isfinite(v)) return problem(field, "holds " + exact_real(v) + ", which is no finite number"), 0.0;
    return v;
  }
  // A whole number of 32 bits.
  std::int32_t whole(int column, const char* field) {
    const int type = s_.type(column);
    if (type != SQLITE_INTEGER) return wrong(field, type, "a whole number"), 0;
    const std::int64_t v = s_.whole(column);
    if (v < INT32_MIN || v > INT32_MAX) {
      return problem(field, "holds " + std::to_string(v) + ", which does not fit 32 bits"), 0;
    }
    return static_cast<std::int32_t>(v);
  }
  // A date YYYY-MM-DD as a day number, or NULL for none (0).
  std::int32_t date(int column, const char* field) {
    const int type = s_.type(column);
    if (type == SQLITE_NULL) return 0;
    if (type != SQLITE_TEXT) return wrong(field, type, "a date"), 0;
    const std::string_view t = s_.text(column);
    const auto day = parse_iso_date(t);
    if (!day) return problem(field, "holds " + in_quotes(t) + ", which is no date"), 0;
    return *day;
  }

 private:
  void problem(const char* field, const std::string& what) {
    book_.row_problem(kind_, s_.text(name_column_), std::string(field) + " " + what);
  }
  void wrong(const char* field, int type, const char* expected) {
    problem(field, std::string("holds ") + storage_name(type) + ", not " + expected);
  }

  Book& book_;
  const Statement& s_;
  const char* kind_;
  int name_column_;
};

// The statement SQL of BOOK kept in SLOT, made on first use, ready to run.
Statement& cached(Book& book, std::optional<Statement>& slot, std::string_view sql) {
  if (!slot) slot.emplace(book, sql);
  slot->reset();
  return *slot;
}

// Reads ROW's COLUMNS from a statement that selected them in their order;
// KIND names the row by column NAME_COLUMN.
template <class Row, std::size_t N>
void read_row(Book& book, const Statement& s, const char* kind, const std::array<Column<Row>, N>& columns, Row& row) {
  int name_column = 0;
  while (columns[name_column].role != Role::kKey && columns[name_column].role != Role::kUnique) ++name_column;
  RowRead r(book, s, kind, name_column);
  for (int i = 0; i < static_cast<int>(N); ++i) {
    const Column<Row>& c = columns[i];
    const char* name = c.name.data();  // each name is a whole literal
    if (c.role == Role::kRowid) {
      if constexpr (std::is_same_v<Row, Loan>) row.id = s.whole(i);
      continue;
    }
    switch (c.form) {
      case Form::kText:
      case Form::kFixed: (row.*c.text).assign(r.text(i, name, c.max_chars)); break;
      case Form::kReal: row.*c.real = r.real(i, name); break;
      case Form::kWhole: row.*c.whole = r.whole(i, name); break;
      case Form::kDate: row.*c.whole = r.date(i, name); break;
    }
  }
}

// ROW as read by read_row().
template <class Row, std::size_t N>
Row read_row(Book& book, const Statement& s, const char* kind, const std::array<Column<Row>, N>& columns) {
  Row row;
  read_row(book, s, kind, columns, row);
  return row;
}

// Binds ROW's COLUMNS but the row id to S, from 1 on.
template <class Row, std::size_t N>
void bind_row(Statement& s, const std::array<Column<Row>, N>& columns, const Row& row) {
  int index = 1;
  for (const Column<Row>& c : columns) {
    if (c.role == Role::kRowid) continue;  // the book gives it
    switch (c.form) {
      case Form::kText:
      case Form::kFixed: s.bind(index, std::string_view(row.*c.text)); break;
      case Form::kReal: s.bind(index, row.*c.real); break;
      case Form::kWhole: s.bind(index, row.*c.whole); break;
      case Form::kDate: s.bind_date(index, row.*c.whole); break;
    }
    ++index;
  }
}

// Each input row type's table: its name in the book, the word a message
// names one of its rows by, and its columns.
template <class Row>
struct RowTable;
template <>
struct RowTable<Period> {
  static constexpr const char* table = "periods";
  static constexpr const char* kind = "period";
  static constexpr const auto& columns = kPeriodColumns;
};
template <>
struct RowTable<PayrollType> {
  static constexpr const char* table = "payroll_types";
  static constexpr const char* kind = "payroll type";
  static constexpr const auto& columns = kPayrollTypeColumns;
};
template <>
struct RowTable<LoanClass> {
  static constexpr const char* table = "loan_classes";
  static constexpr const char* kind = "class";
  static constexpr const auto& columns = kClassColumns;
};
template <>
struct RowTable<Loan> {
  static constexpr const char* table = "loans";
  static constexpr const char* kind = "loan";
  static constexpr const auto& columns = kLoanColumns;
};

// The name of ROW's key column: its key or its unique column.
template <class Row>
std::string key_column() {
  for (const auto& c : RowTable<Row>::columns) {
    if (c.role == Role::kKey || c.role == Role::kUnique) return std::string(c.name);
  }
  return {};
}

// Every ROW of BOOK, in book order.
template <class Row>
std::vector<Row> all_rows(Book& book) {
  using T = RowTable<Row>;
  static const std::string sql = select_sql(book_table(T::table), "ORDER BY rowid");
  static const std::string old_sql = select_sql(book_table(T::table), "ORDER BY rowid", kOldestSchemaVersion);
  Statement s(book, book.version() < kSchemaVersion ? old_sql : sql);
  std::vector<Row> out;
  while (s.step()) out.push_back(read_row(book, s, T::kind, T::columns));
  return out;
}

// The ROW of BOOK whose key is KEY; nothing when there is none.
template <class Row>
std::optional<Row> find_row(Book& book, std::string_view key) {
  using T = RowTable<Row>;
  static const std::string sql = select_sql(book_table(T::table), "WHERE " + key_column<Row>() + " = ?");
  static const std::string old_sql =
      select_sql(book_table(T::table), "WHERE " + key_column<Row>() + " = ?", kOldestSchemaVersion);
  Statement s(book, book.version() < kSchemaVersion ? old_sql : sql);
  s.bind(1, key);
  if (!s.step()) return std::nullopt;
  return read_row(book, s, T::kind, T::columns);
}

// Inserts ROW into BOOK by the statement kept in SLOT.
template <class Row>
void insert_row(Book& book, std::optional<Statement>& slot, const Row& row) {
  using T = RowTable<Row>;
  static const std::string sql = insert_sql(book_table(T::table));
  Statement& s = cached(book, slot, sql);
  bind_row(s, T::columns, row);
  s.run();
}

const SchemaTable& variables_table() { return book_table("concept_variables"); }

// A concept variable from a statement that selected its columns in their
// order, each held to its column's rule; named by its concept.
ConceptVariable read_concept_variable(Book& book, const Statement& s) {
  RowRead r(book, s, "concept", 0);
  const auto& columns = variables_table().columns;
  const auto text = [&](int i) { return std::string(r.text(i, columns[i].name.c_str(), columns[i].room)); };
  return {text(0), text(1), text(2)};
}

// The schema rows this version makes (type, name, table, SQL), by name:
// made once in a database in memory, as SQLite stores them.
using SchemaRows = std::map<std::string, std::tuple<std::string, std::string, std::string>>;

// Reads sqlite_schema of DB into ROWS, in the order SQLite keeps it;
// SQLite's result code.
int read_schema(sqlite3* db, SchemaRows& rows, std::vector<std::string>* order) {
  sqlite3_stmt* stmt = nullptr;
  int rc =
      sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY rowid", -1, &stmt, nullptr);
  const auto text = [&](int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return std::string(t ? t : "");
  };
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    rows[text(1)] = {text(0), text(2), text(3)};
    if (order) order->push_back(text(1));
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE || rc == SQLITE_OK ? SQLITE_OK : rc;
}

// The schema rows of VERSION (kOldestSchemaVersion to kSchemaVersion).
const SchemaRows& reference_schema(int version) {
  static const std::vector<SchemaRows> all = [] {
    std::vector<SchemaRows> made(kSchemaVersion + 1);
    for (int v = kOldestSchemaVersion; v <= kSchemaVersion; ++v) {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
          sqlite3_exec(db, schema_sql(v).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        read_schema(db, made[static_cast<std::size_t>(v)], nullptr);
      }
      sqlite3_close(db);
    }
    return made;
  }();
  return all[static_cast<std::size_t>(version)];
}

// T in nanoseconds.
std::int64_t nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// Whether a log with frames lies beside the book at PATH.
bool has_log(const std::string& path) {
  struct stat log;
  return ::stat((path + kBookSideSuffixes[0]).c_str(), &log) == 0 && log.st_size > 0;
}

// PATH as SQLite takes it as a plain file name: a name that starts "file:"
// would be read as a URI, so it is taken from the current folder.
std::string plain_file_name(const std::string& path) { return path.rfind("file:", 0) == 0 ? "./" + path : path; }

// The ids of ROWS (periods or payroll types), for a message: the first
// few, quoted.
template <class Row>
std::string some_ids(const std::vector<Row>& rows) {
  std::string out;
  for (std::size_t i = 0; i < rows.size() && i < 8; ++i) out += (i ? ", " : "") + name_of(rows[i].id);
  if (rows.size() > 8) out += ", ...";
  return out;
}

}  // namespace

void start_books() {
  // SQLite keeps no memory statistics for us: without them each of its
  // allocations takes no lock. Order matters: before SQLite starts.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // A sort of more rows than memory holds goes to a temporary file in
  // parts of at least this many pages: 64 of a book's 16 KiB pages is the
  // 1 MiB of the engine's own 250 of 4 KiB, so that a sort's memory stays
  // the same at any size of book.
  sqlite3_config(SQLITE_CONFIG_PMASZ, 64);
}

void use_book_schema(const std::string& name) { book_schema_name() = name; }

std::string schema_name_problem(std::string_view name) {
  const bool fits = !name.empty() && name.size() <= 63 && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                    std::all_of(name.begin(), name.end(),
                                [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
  const bool kept = name.rfind("pg_", 0) == 0 || name == "information_schema" || name == "public";
  if (fits && !kept) return {};
  return "--schema " + in_quotes(name) +
         " is no schema name for a book: 1 to 63 of a-z, 0-9 and _, not starting with a digit, and none of "
         "public, information_schema or pg_...";
}

std::string book_name_problem(std::string_view name) { return server_name_problem(name); }

bool book_on_server(std::string_view name) { return names_server(name); }

bool holds_loan_book(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  unsigned char header[72];
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool read = regular && ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  ::close(fd);
  if (!read || std::memcmp(header, "SQLite format 3", 16) != 0) return false;
  // The application id: 4 bytes, big-endian, at offset 68.
  const std::uint32_t id = (std::uint32_t{header[68]} << 24) | (std::uint32_t{header[69]} << 16) |
                           (std::uint32_t{header[70]} << 8) | std::uint32_t{header[71]};
  return id == static_cast<std::uint32_t>(kApplicationId);
}

bool holds_side_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  unsigned char header[52];
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t got = regular ? ::pread(fd, header, sizeof header, 0) : -1;
  ::close(fd);
  if (got < 8) return false;
  // A log starts with its magic number, big-endian; a journal with its own
  // eight bytes; a log's index with its version twice, in this machine's
  // order, at 0 and 48 (the two copies of its header).
  const std::uint32_t first = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                              (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
  if (first == 0x377f0682 || first == 0x377f0683) return true;
  constexpr unsigned char kJournal[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  if (std::memcmp(header, kJournal, sizeof kJournal) == 0) return true;
  constexpr std::uint32_t kIndexVersion = 3007000;
  std::uint32_t at0 = 0;
  std::uint32_t at48 = 0;
  if (got < static_cast<ssize_t>(sizeof header)) return false;
  std::memcpy(&at0, header, sizeof at0);
  std::memcpy(&at48, header + 48, sizeof at48);
  return at0 == kIndexVersion && at48 == kIndexVersion;
}

const std::string& book_schema() {
  static const std::string sql = schema_sql().substr(1);
  return sql;
}

const char* storage_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "a whole number";
    case SQLITE_FLOAT: return "a real";
    case SQLITE_TEXT: return "a text";
    case SQLITE_BLOB: return "a blob";
    default: return "NULL";
  }
}

// ---- Statement --------------------------------------------------------------

Statement::Statement(Book& book, std::string_view sql) : book_(book) {
  if (book.engine_->pg) {
    stmt_ = book.engine_->pg->prepare(sql);
    return;
  }
  int rc = SQLITE_OK;
  stmt_ = sqlite_statement(book.engine_->db, sql, rc);
  if (!stmt_) book_.fail(rc, "reading the book");
}

Statement::~Statement() = default;

Statement& Statement::bind(int index, std::string_view text) {
  stmt_->bind_text(index, text, true);
  return *this;
}
Statement& Statement::bind_static(int index, std::string_view text) {
  stmt_->bind_text(index, text, false);
  return *this;
}
Statement& Statement::bind(int index, double value) {
  stmt_->bind_real(index, value);
  return *this;
}
Statement& Statement::bind(int index, std::int64_t value) {
  stmt_->bind_whole(index, value);
  return *this;
}
Statement& Statement::bind_null(int index) {
  stmt_->bind_null(index);
  return *this;
}
Statement& Statement::bind_date(int index, std::int32_t day_number) {
  if (day_number < 1) return bind_null(index);
  return bind(index, std::string_view(iso_date(day_number)));
}

bool Statement::step() {
  switch (stmt_->step(false)) {
    case EngineStatement::Step::kRow: return true;
    case EngineStatement::Step::kDone:
    case EngineStatement::Step::kDuplicate: return false;
    case EngineStatement::Step::kFailed: break;
  }
  book_.fail(stmt_->failure(), "");
}

bool Statement::step_unless_duplicate() {
  switch (stmt_->step(true)) {
    case EngineStatement::Step::kRow:
    case EngineStatement::Step::kDone: return true;
    case EngineStatement::Step::kDuplicate: return false;
    case EngineStatement::Step::kFailed: break;
  }
  book_.fail(stmt_->failure(), "");
}

void Statement::reset() { stmt_->reset(); }

int Statement::columns() const { return stmt_->columns(); }

bool Statement::is_null(int column) const { return stmt_->type(column) == kStoredNull; }

std::string_view Statement::text(int column) const { return stmt_->text(column); }

int Statement::type(int column) const { return stmt_->type(column); }

double Statement::real(int column) const { return stmt_->real(column); }

std::int64_t Statement::whole(int column) const { return stmt_->whole(column); }

std::int32_t Statement::date(int column, std::string_view what) const {
  if (is_null(column)) return 0;
  const std::string_view t = text(column);
  const auto day = parse_iso_date(t);
  if (!day)
    bad_input(name_of(book_.path()) + ": " + std::string(what) + " holds " + in_quotes(t) + ", which is no date");
  return *day;
}

// ---- Book -------------------------------------------------------------------

bool Book::take_back_new(const std::string& path) {
  try {
    return PgConnection(path, name_of(masked_name(path)), book_schema_name(), kDefaultBusyTimeoutMs)
        .drop_unfilled_book();
  } catch (const std::exception&) {
    return false;  // the server is out of reach: the empty book stays
  }
}

void Book::create(const std::string& path, const std::string& shown_as) {
  if (names_server(path)) {
    const std::string& schema = book_schema_name();
    if (const std::string problem = schema_name_problem(schema); !problem.empty()) bad_input(problem);
    PgConnection(path, name_of(masked_name(path)), schema, kDefaultBusyTimeoutMs).create_book();
    return;
  }
  const std::string shown = name_of(shown_as.empty() ? path : shown_as);
  // Claim the name first, so that a file made meanwhile is never overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) bad_input(already_exists_message(shown));
    failed(shown + ": cannot create: " + errno_text(errno));
  }
  ::close(fd);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(plain_file_name(path).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  char* message = nullptr;
  if (rc == SQLITE_OK) {
    const std::string setup = "PRAGMA page_size = " + std::to_string(kPageBytes) +
                              "; PRAGMA journal_mode = WAL; BEGIN; " + schema_sql() +
                              "PRAGMA application_id = " + std::to_string(kApplicationId) +
                              "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + "; COMMIT;";
    rc = sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &message);
  }
  const std::string why = message ? message : (db ? sqlite3_errmsg(db) : "out of memory");
  sqlite3_free(message);
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    ::unlink(path.c_str());
    failed(shown + ": cannot create the book: " + why);
  }
}

Book::Book(const std::string& path, Access access, int busy_timeout_ms)
    : path_(path), engine_(std::make_unique<Engine>()), busy_timeout_ms_(busy_timeout_ms) {
  if (names_server(path)) {
    open_on_server(access);
    return;
  }
  const std::string shown = name_of(path);
  // Looked at before SQLite touches it, without waiting: opening a FIFO for
  // reading with O_NONBLOCK returns at once, and nothing but a regular file
  // goes further.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) bad_input(shown + ": no such book (create one with: zendra init " + shown + ")");
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) bad_input(shown + " is a folder, not a loan book");
    failed(shown + ": cannot open: " + errno_text(error));
  }
  const bool got = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!got) failed(shown + ": cannot open: " + errno_text(errno));
  if (S_ISDIR(st.st_mode)) bad_input(shown + " is a folder, not a loan book");
  if (!S_ISREG(st.st_mode)) bad_input(shown + " is not a regular file, so not a loan book");
  file_id_ = {st.st_dev, st.st_ino};
  engine_->size = st.st_size;
  engine_->mtime_ns = nanoseconds(st.st_mtim);
  engine_->ctime_ns = nanoseconds(st.st_ctim);
  engine_->log_at_open = has_log(path);
  // One connection per thread, so SQLite need not lock it on every call.
  const bool writes = access != Access::kRead;
  const int flags = (writes ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  try {
    connect(plain_file_name(path), flags);
  } catch (const Error&) {
    // A book in a folder we may not write to cannot get the shared-memory
    // file a WAL reader needs. With no log of writes pending beside it, it is
    // read as it lies on disk, and end_read() checks it did not change
    // meanwhile; a book to be written is so opened too, to be known for a
    // loan book first and then refused as read-only below.
    const int primary = engine_->last_rc & 0xFF;
    if (!(primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) || has_log(path)) throw;
    const int read_only = (flags & ~SQLITE_OPEN_READWRITE) | SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    engine_->as_laid_out = true;
    connect(uri_of(path) + "?immutable=1", read_only);
  }
  // An older book is read as it is, and written only once upgraded.
  if (access == Access::kWrite && version_ < kSchemaVersion) {
    sqlite3_close(engine_->db);
    engine_->db = nullptr;
    bad_input(older_book_message(shown, version_));
  }
  if (writes && sqlite3_db_readonly(engine_->db, "main") == 1) {
    sqlite3_close(engine_->db);
    engine_->db = nullptr;
    read_only(shown);
  }
  // Another file put at the path between the look above and the engine's
  // open: the engine may hold either.
  if (!still_at_path()) fail_moved();
}

void Book::open_on_server(Access access) {
  const std::string& schema = book_schema_name();
  if (const std::string problem = schema_name_problem(schema); !problem.empty()) bad_input(problem);
  engine_->pg = std::make_unique<PgConnection>(path_, name_of(masked_name(path_)), schema, busy_timeout_ms_);
  version_ = engine_->pg->check_book();
  // A reader stores nothing, whatever the server would let it write.
  if (access == Access::kRead) exec("SET default_transaction_read_only = on");
}

std::unique_ptr<Book> Book::reader_beside(const Book& writer) {
  auto reader = std::make_unique<Book>(writer.path(), Access::kRead, kDefaultBusyTimeoutMs);
  // The same file, not another put in its place since it was opened.
  if (!(reader->file_id() == writer.file_id())) writer.fail_moved();
  return reader;
}

bool Book::still_at_path() const {
  if (engine_->pg) return true;  // a schema on a server, reached by its name
  struct stat st;
  return ::stat(path_.c_str(), &st) == 0 && FileId{st.st_dev, st.st_ino} == file_id_;
}

void Book::fail_moved() const {
  // The files beside the path belong to whatever lies there now: nothing is
  // folded into them or taken away on close.
  engine_->moved = true;
  failed(name_of(path_) + " was moved or replaced while this command worked on it; nothing was stored");
}

void Book::connect(const std::string& filename, int flags) {
  const int rc = sqlite3_open_v2(filename.c_str(), &engine_->db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string why = engine_->db ? sqlite3_errmsg(engine_->db) : "out of memory";
    sqlite3_close(engine_->db);
    engine_->db = nullptr;
    engine_->last_rc = rc;
    failed(name_of(path_) + ": cannot open: " + why);
  }
  sqlite3_extended_result_codes(engine_->db, 1);
  sqlite3_busy_timeout(engine_->db, busy_timeout_ms_);
  // The book's own SQL is never trusted: no writes to the schema or to
  // shadow tables, no functions with side effects called from the schema,
  // no extensions; and nothing folded into the book on close until this
  // connection has stored something (commit()).
  sqlite3_db_config(engine_->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(engine_->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(engine_->db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(engine_->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  try {
    check_identity();
    check_schema();
    exec("PRAGMA foreign_keys = ON");
  } catch (...) {
    sqlite3_close(engine_->db);
    engine_->db = nullptr;
    throw;
  }
}

void Book::check_schema() {
  SchemaRows rows;
  std::vector<std::string> order;
  const int rc = read_schema(engine_->db, rows, &order);
  if (rc != SQLITE_OK) fail(rc, "reading its schema");
  const SchemaRows& reference = reference_schema(version_);
  // The first difference, in the book's order, then what it lacks.
  std::string difference;
  for (const std::string& name : order) {
    const auto& row = rows[name];
    const auto expected = reference.find(name);
    if (expected == reference.end() || row != expected->second) {
      difference = std::get<0>(row);
      difference += ' ';
      difference += in_quotes(name);
      if (expected == reference.end()) difference.insert(0, "unexpected ");
      if (expected != reference.end()) difference += " is not as this version makes it";
      break;
    }
  }
  for (const auto& [name, row] : reference) {
    if (!difference.empty()) break;
    if (!rows.count(name)) difference = "no " + std::get<0>(row) + " " + in_quotes(name);
  }
  if (!difference.empty()) {
    bad_input(name_of(path_) + ": not a loan book of version " + std::to_string(version_) + ": " + difference);
  }
}

bool Book::rollback_leaves_files_alone() const { return !engine_->pg && !engine_->log_at_open; }

bool Book::unchanged_on_disk() const {
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) return false;
  return FileId{st.st_dev, st.st_ino} == file_id_ && st.st_size == engine_->size &&
         nanoseconds(st.st_mtim) == engine_->mtime_ns && nanoseconds(st.st_ctim) == engine_->ctime_ns &&
         !has_log(path_);
}

void Book::begin_read() {
  // One snapshot for the whole read, as a file's reader has.
  exec(engine_->pg ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY" : "BEGIN");
}

void Book::end_read() {
  rollback();
  if (engine_->pg) return;
  if (engine_->as_laid_out && !unchanged_on_disk()) {
    failed(name_of(path_) + " changed while it was read (it is read as it lies on disk, without locks); try again");
  }
}

void Book::row_problem(std::string_view kind, std::string_view name, const std::string& what) {
  if (row_findings_) {
    row_findings_->push_back({std::string(kind), std::string(name), what});
    return;
  }
  bad_input(name_of(path_) + ": " + std::string(kind) + " " + name_of(name) + ": " + what +
            "; zendra check lists every value that breaks its rule");
}

Book::~Book() {
  rollback();
  engine_->insert_period.reset();
  engine_->insert_type.reset();
  engine_->insert_class.reset();
  engine_->insert_variable.reset();
  engine_->insert_loan.reset();
  if (engine_->pg) {
    engine_->pg.reset();
    return;
  }
  // With no log of writes beside the book when it was opened, the log may go
  // as usual on close: what this connection wrote and rolled back is never
  // folded in, so the book keeps its bytes. A log that was there stays as
  // it is.
  if (engine_->db && !engine_->log_at_open && !engine_->moved)
    sqlite3_db_config(engine_->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  // A bulk write's log, which no commit folded in: folded in now as far as
  // other readers allow (the last connection to close folds in the rest).
  if (engine_->db && engine_->fold_on_close && !engine_->moved)
    sqlite3_wal_checkpoint_v2(engine_->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  sqlite3_close(engine_->db);
}

void Book::check_identity() {
  sqlite3_stmt* stmt = nullptr;
  auto pragma = [&](const char* sql) -> std::int64_t {
    int rc = sqlite3_prepare_v2(engine_->db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) {
      const int primary = rc & 0xFF;
      if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        bad_input(name_of(path_) + " is not a loan book (not a SQLite database)");
      }
      fail(rc, "opening the book");
    }
    return value;
  };
  if (pragma("PRAGMA application_id") != kApplicationId) bad_input(name_of(path_) + " is not a loan book");
  const std::int64_t version = pragma("PRAGMA user_version");
  if (version > kSchemaVersion) bad_input(newer_book_message(name_of(path_), version, kSchemaVersion));
  if (version < kOldestSchemaVersion) {
    bad_input(name_of(path_) + " is a loan book of schema version " + std::to_string(version) +
              "; this zendra reads versions " + std::to_string(kOldestSchemaVersion) + " to " +
              std::to_string(kSchemaVersion));
  }
  version_ = static_cast<int>(version);
}

void Book::exec(const char* sql) {
  if (engine_->pg) {
    if (const auto f = engine_->pg->exec(pg_sql(sql))) fail(*f, "");
    return;
  }
  const int rc = sqlite3_exec(engine_->db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(rc, "");
}

void Book::copy_to(const std::string& path) {
  const std::string shown = name_of(path);
  if (engine_->pg) bad_input(name_of(path_) + ": a book on a server is copied by the server's own backup, not here");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) bad_input(shown + " exists; move it away first (it is never written over)");
    failed(cannot_write_message(shown, error));
  }
  ::close(fd);
  sqlite3* copy = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::string why;
  if (rc == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", engine_->db, "main");
    if (backup) {
      rc = sqlite3_backup_step(backup, -1);
      sqlite3_backup_finish(backup);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    } else {
      rc = sqlite3_errcode(copy);
    }
    // The copy is a book of its own: its log folded in, nothing beside it.
    if (rc == SQLITE_OK) rc = sqlite3_exec(copy, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) why = copy ? sqlite3_errmsg(copy) : "out of memory";
  sqlite3_close(copy);
  if (rc != SQLITE_OK) {
    for (const char* side : {"", "-wal", "-shm", "-journal"}) ::unlink((path + side).c_str());
    failed(shown + ": cannot copy the book: " + why);
  }
}

void Book::begin_write(Writes writes) {
  // A server checks no reference of a run's rows row by row (check finds a
  // broken one) and keeps its own log: a bulk write is a plain one there.
  if (engine_->pg) {
    exec("BEGIN");
    return;
  }
  // The engine's reference checks can only be switched outside a
  // transaction: off for this one, on again when it ends; its CHECKs with
  // them (a statement prepared without them is prepared anew once they are
  // back on).
  engine_->bulk = writes == Writes::kBulk;
  if (engine_->bulk) {
    exec("PRAGMA foreign_keys = OFF");
    exec("PRAGMA ignore_check_constraints = ON");
    sqlite3_wal_autocheckpoint(engine_->db, 0);
  }
  try {
    exec("BEGIN IMMEDIATE");
  } catch (...) {
    end_bulk(false);
    throw;
  }
}

void Book::end_bulk(bool committed) noexcept {
  if (!engine_->bulk) return;
  engine_->bulk = false;
  sqlite3_exec(engine_->db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  sqlite3_exec(engine_->db, "PRAGMA ignore_check_constraints = OFF", nullptr, nullptr, nullptr);
  sqlite3_wal_autocheckpoint(engine_->db, kLogPagesBeforeFold);
  // What a bulk write stored is folded in on close (~Book), after the output.
  if (committed) engine_->fold_on_close = true;
}

void Book::hold_run(std::string_view period, std::string_view type) {
  if (!engine_->pg) return;
  if (const auto f = engine_->pg->lock_run(period, type)) fail(*f, "");
}

void Book::hold_journal() {
  if (!engine_->pg) return;
  if (const auto f = engine_->pg->lock_journal()) fail(*f, "");
}

void Book::commit() {
  if (engine_->pg) {
    exec("COMMIT");
    return;
  }
  // A book moved away or replaced since it was opened: its log now lies
  // beside another file, or beside none; what this command wrote is dropped.
  if (!still_at_path()) {
    rollback();
    fail_moved();
  }
  exec("COMMIT");
  end_bulk(true);
  // Stored: the log may now be folded into the book on close, as usual.
  sqlite3_db_config(engine_->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
}

void Book::rollback() noexcept {
  if (engine_->pg) {
    if (engine_->pg->in_transaction() || engine_->pg->in_transaction_aborted()) {
      try {
        engine_->pg->exec("ROLLBACK");
      } catch (...) {  // nothing to undo then: the server drops an open transaction itself
      }
    }
    return;
  }
  if (engine_->db && !sqlite3_get_autocommit(engine_->db))
    sqlite3_exec(engine_->db, "ROLLBACK", nullptr, nullptr, nullptr);
  if (engine_->db) end_bulk(false);
}

void Book::fail(int rc, std::string_view doing) const {
  engine_->last_rc = rc;
  fail(sqlite_failure(engine_->db, rc), doing);
}

void Book::fail(const EngineFailure& failure, std::string_view doing) const {
  const std::string& why = failure.why;
  const std::string suffix = doing.empty() ? std::string() : " (" + std::string(doing) + ")";
  switch (failure.fault) {
    case Fault::kBusy:
      failed(name_of(path_) + " is locked by another process (waited " + std::to_string(busy_timeout_ms_) +
             " ms); nothing was changed, try again when it is free");
    case Fault::kReadOnly: read_only(name_of(path_));
    case Fault::kFull: failed(cannot_write_message(name_of(path_), ENOSPC) + "; nothing was changed");
    case Fault::kNotABook: bad_input(name_of(path_) + " is not a loan book or is damaged: " + why);
    case Fault::kLost:
      failed(name_of(path_) + ": lost the connection to the server (" + why +
             "); what this command had not committed was not stored");
    case Fault::kOther: break;
  }
  failed(name_of(path_) + ": " + why + suffix);
}

void exec_sql(Book& book, const char* sql) { book.exec(sql); }

std::vector<Period> Book::periods() { return all_rows<Period>(*this); }

std::vector<PayrollType> Book::payroll_types() { return all_rows<PayrollType>(*this); }

std::vector<LoanClass> Book::loan_classes() { return all_rows<LoanClass>(*this); }

std::vector<ConceptVariable> Book::concept_variables() {
  static const std::string sql = select_sql(variables_table(), "ORDER BY rowid");
  Statement s(*this, sql);
  std::vector<ConceptVariable> out;
  while (s.step()) out.push_back(read_concept_variable(*this, s));
  return out;
}

std::optional<Period> Book::find_period(std::string_view id) { return find_row<Period>(*this, id); }

std::optional<PayrollType> Book::find_payroll_type(std::string_view id) { return find_row<PayrollType>(*this, id); }

std::optional<LoanClass> Book::find_loan_class(std::string_view codigo) { return find_row<LoanClass>(*this, codigo); }

std::optional<Loan> Book::find_loan(std::string_view prestamo) { return find_row<Loan>(*this, prestamo); }

bool Book::has_concept_variable(std::string_view concept_code, std::string_view key) {
  Statement s(*this, "SELECT 1 FROM concept_variables WHERE concept = ? AND key = ?");
  s.bind(1, concept_code).bind(2, key);
  return s.step();
}

std::int64_t Book::loan_count() {
  Statement s(*this, "SELECT count(*) FROM loans");
  s.step();
  return s.whole(0);
}

namespace {

// Where the ids of each kind lie, and the words a message names them by.
struct IdColumn {
  IdKind kind;
  const char* table;
  const char* column;
  const char* word;    // "loan"
  const char* plural;  // "loans"
};
constexpr std::array<IdColumn, 4> kIdColumns{{
    {IdKind::kPeriod, "periods", "id", "period", "periods"},
    {IdKind::kPayrollType, "payroll_types", "id", "payroll type", "payroll types"},
    {IdKind::kLoan, "loans", "PRESTAMO", "loan", "loans"},
    {IdKind::kEmployee, "loans", "EMPLEADO", "employee", "employees"},
}};

const IdColumn& id_column(IdKind kind) {
  return *std::find_if(kIdColumns.begin(), kIdColumns.end(), [&](const IdColumn& c) { return c.kind == kind; });
}

// The ids of C, each once in book order, that begin with ?1; at most ?2.
std::string ids_sql(const IdColumn& c) {
  const std::string col = c.column;
  return "SELECT " + col + " FROM " + c.table + " WHERE typeof(" + col + ") = 'text' AND substr(CAST(" + col +
         " AS BLOB), 1, length(CAST(?1 AS BLOB))) = CAST(?1 AS BLOB) GROUP BY " + col + " ORDER BY min(rowid) LIMIT ?2";
}

}  // namespace

std::vector<std::string> Book::ids_starting(IdKind kind, std::string_view prefix, std::size_t most) {
  Statement s(*this, ids_sql(id_column(kind)));
  s.bind(1, prefix.empty() ? std::string_view("") : prefix).bind(2, static_cast<std::int64_t>(most));
  std::vector<std::string> out;
  while (s.step()) out.emplace_back(s.text(0));
  return out;
}

void Book::refuse_unknown(IdKind kind, std::string_view id) {
  const IdColumn& c = id_column(kind);
  NearestNames nearest(id);
  Statement s(*this, ids_sql(c));
  s.bind(1, std::string_view("")).bind(2, std::int64_t{-1});
  while (s.step()) nearest.offer(s.text(0));
  std::vector<std::string> listed;
  if (kind == IdKind::kPeriod) listed = ids_starting(kind, {}, 9);
  bad_input(name_of(path_) + ": " + unknown_id_message(c.word, id, nearest.found(), c.plural, listed));
}

bool Book::has_loans_ended_before(std::int32_t day) {
  // A version 1 book has no end dates; a period with no first day ends no loan.
  if (version_ < 2 || day < 1) return false;
  Statement s(*this, "SELECT 1 FROM loans WHERE closed < ? LIMIT 1");
  s.bind(1, iso_date(day));
  return s.step();
}

std::vector<std::int64_t> Book::loans_running_on(std::int32_t day) {
  std::vector<std::int64_t> out;
  if (version_ < 2 || day < 1) {
    Statement s(*this, "SELECT id FROM loans ORDER BY id");
    while (s.step()) out.push_back(s.whole(0));
    return out;
  }
  Statement s(*this, "SELECT id FROM loans WHERE closed IS NULL OR closed >= ? ORDER BY id");
  s.bind(1, iso_date(day));
  while (s.step()) out.push_back(s.whole(0));
  return out;
}

PeriodChoice Book::select_period(std::string_view id) {
  if (!id.empty()) {
    auto period = find_period(id);
    if (!period) refuse_unknown(IdKind::kPeriod, id);
    return {std::move(*period), {}};
  }
  auto all = periods();
  if (all.size() == 1) return {std::move(all.front()), {}};
  if (all.empty()) bad_input(name_of(path_) + " holds no period; import one first");
  // Of several, the latest by its last day, then its first: the one a
  // payroll is usually run for. Two equally late ones leave it to the user.
  const auto later = [](const Period& a, const Period& b) {
    return a.F_Fin != b.F_Fin ? a.F_Fin < b.F_Fin : a.F_Ini < b.F_Ini;
  };
  const auto latest = std::max_element(all.begin(), all.end(), later);
  const bool tied = latest->F_Fin < 1 || std::count_if(all.begin(), all.end(), [&](const Period& p) {
                                           return !later(p, *latest) && !later(*latest, p);
                                         }) > 1;
  if (!tied) {
    std::string note = name_of(path_) + " holds " + std::to_string(all.size()) + " periods; taking the latest, " +
                       name_of(latest->id) + " (" + (latest->F_Ini > 0 ? iso_date(latest->F_Ini) : "no date") + " to " +
                       iso_date(latest->F_Fin) + "); name another with --period";
    return {std::move(*latest), std::move(note)};
  }
  bad_input(name_of(path_) + " holds " + std::to_string(all.size()) + " periods; name one with --period (" +
            some_ids(all) + ")");
}

PayrollType Book::select_payroll_type(std::string_view id) {
  if (!id.empty()) {
    auto type = find_payroll_type(id);
    if (!type) refuse_unknown(IdKind::kPayrollType, id);
    return *type;
  }
  auto all = payroll_types();
  if (all.size() == 1) return all.front();
  if (all.empty()) bad_input(name_of(path_) + " holds no payroll type; import one first");
  bad_input(name_of(path_) + " holds " + std::to_string(all.size()) + " payroll types; name one with --type (" +
            some_ids(all) + ")");
}

void Book::insert(const Period& row) { insert_row(*this, engine_->insert_period, row); }

void Book::insert(const PayrollType& row) { insert_row(*this, engine_->insert_type, row); }

void Book::insert(const LoanClass& row) { insert_row(*this, engine_->insert_class, row); }

void Book::insert(const ConceptVariable& row) {
  static const std::string sql = insert_sql(variables_table());
  Statement& s = cached(*this, engine_->insert_variable, sql);
  s.bind(1, std::string_view(row.concept_code)).bind(2, std::string_view(row.key)).bind(3, std::string_view(row.value));
  s.run();
}

void Book::insert(const Loan& row) { insert_row(*this, engine_->insert_loan, row); }

// ---- LoanReader -------------------------------------------------------------

LoanReader::LoanReader(Book& book)
    : book_(book),
      stmt_(std::make_unique<Statement>(book, select_sql(book_table("loans"), "ORDER BY id", book.version()))) {}

LoanReader::LoanReader(Book& book, std::vector<std::int64_t> ids)
    : book_(book),
      stmt_(std::make_unique<Statement>(book, select_sql(book_table("loans"), "WHERE id = ?", book.version()))),
      ids_(std::move(ids)), by_id_(true) {}

LoanReader::~LoanReader() = default;

bool LoanReader::next(Loan& loan) {
  if (by_id_) {
    while (next_id_ < ids_.size()) {
      stmt_->reset();
      stmt_->bind(1, ids_[next_id_++]);
      if (stmt_->step()) {
        read_row(book_, *stmt_, RowTable<Loan>::kind, kLoanColumns, loan);
        return true;
      }
    }
    return false;
  }
  if (!stmt_->step()) return false;
  read_row(book_, *stmt_, RowTable<Loan>::kind, kLoanColumns, loan);
  return true;
}

}  // namespace zendra::workbench
