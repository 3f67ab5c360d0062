// SPDX-License-Identifier: Apache-2.0
// The loan book: a SQLite file (or a schema on a PostgreSQL server) holding
// periods, payroll types, loan classes, concept variables, loans (each with
// the balance the balance service answers) and the stored runs.
//
// The schema is one table of tables (schema.h), and is versioned: the file's
// application id marks it as a loan book and its user version is the schema
// version. A book of another version, or a file that is not a loan book, is
// refused with one clear line. Foreign keys are on; every statement takes its
// values as parameters. Books are in WAL mode, and a writer takes the write
// lock at the start of its one transaction (BEGIN IMMEDIATE), waiting a
// bounded time for another writer to finish.
//
// Rows come out in book order: the order in which they went in.
//
// A book is opened as a plain path (a name starting "file:" is a file of
// that name) and only when it is a regular file; a FIFO, a device or a
// folder is refused before SQLite reads a byte. Its schema must be exactly
// the one this version makes (no trigger, view or anything else added);
// the connection is defensive, trusts nothing in the schema and loads no
// extension. A connection that stored nothing never folds the log into the
// book on close, so a refused command leaves the book's bytes and its log as
// they were.
//
// Every row is checked as it is read against its schema rule (storage type,
// 32-bit whole numbers, texts within their rooms, finite reals, dates): a
// value outside it is never changed silently. It is a refusal naming the row
// and the field, or, while findings are collected (check), a finding.
//
// The interface is the engine's neither in its types nor in its words: rows
// in and rows out (here, in runs.h and run_writer.h), a read snapshot and a
// write transaction, the locks of a run and of the journal, the lock's busy
// timeout and the book's identity. Two engines lie behind it: SQLite (a
// file) and PostgreSQL (a schema in a database, postgres_engine.h), each in
// Book's engine part and behind the prepared statement of statement.h
// (engine.h), which only the book's own sources include.
#ifndef ZENDRA_WORKBENCH_BOOK_BOOK_H
#define ZENDRA_WORKBENCH_BOOK_BOOK_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/book/columns.h"
#include "workbench/files/file_id.h"

namespace zendra::workbench {

// "ZNDR": marks a SQLite file as a loan book.
inline constexpr int kApplicationId = 0x5A4E4452;
inline constexpr int kDefaultBusyTimeoutMs = 5000;

// Sets up the book engine for this process; called once, before any book is
// opened.
void start_books();

// A book is a SQLite file, or a schema in a PostgreSQL database when its
// name is a connection URI ("postgresql://..." or "postgres://...", the
// password from PGPASSFILE, ~/.pgpass or PGPASSWORD). Its schema is
// kDefaultBookSchema unless use_book_schema() names another, for every book
// the process opens on a server.
inline constexpr const char* kDefaultBookSchema = "zendra";
void use_book_schema(const std::string& name);

// What is wrong with NAME as a schema's name, as a message; empty when
// nothing. A name is 1 to 63 of a-z, 0-9 and _, not starting with a digit,
// and not one the server keeps for itself (pg_..., information_schema).
std::string schema_name_problem(std::string_view name);

// What is wrong with NAME as a book's name, as a message (a server's URI
// that holds a password); empty when nothing.
std::string book_name_problem(std::string_view name);

// Whether NAME is a book on a server rather than a file.
bool book_on_server(std::string_view name);

// Whether the file at PATH holds a loan book (the SQLite header and the
// loan book's application id).
bool holds_loan_book(const std::string& path);

// The files the engine keeps beside a book, each named by the book's name and
// one of these: the log, the log's shared-memory index, the rollback journal.
// They are part of the book: whatever holds one holds the book's writes.
inline constexpr std::array<const char*, 3> kBookSideSuffixes = {"-wal", "-shm", "-journal"};

// Whether the file at PATH holds one of the files the engine keeps beside a
// database (a log, its index or a journal, known by their headers), of a
// loan book or of any other.
bool holds_side_file(const std::string& path);

// The schema of a new book, as SQL statements (docs/schema.md shows it).
const std::string& book_schema();

// ---- rows -------------------------------------------------------------------
// Period, PayrollType, LoanClass and Loan are in columns.h, made from the
// field tables. Dates are day numbers, 0 for no date.

struct ConceptVariable {
  std::string concept_code;
  std::string key;
  std::string value;
};

class Statement;  // the engine's prepared statement: only the book sees it
struct EngineFailure;

// The ids a command takes: a period, a payroll type, a loan (PRESTAMO), an
// employee (EMPLEADO).
enum class IdKind { kPeriod, kPayrollType, kLoan, kEmployee };

// ---- the book ---------------------------------------------------------------

// How a book is opened: to read it; to write it (a book of an older schema
// version is refused, naming the upgrade); or to upgrade it (write access to
// a book of any version this one reads).
enum class Access { kRead, kWrite, kUpgrade };

// How a write transaction holds the rows it writes to their references.
enum class Writes {
  // Each row's references are looked up by the engine as it goes in.
  kChecked,
  // A bulk write whose rows name only rows read under the same write lock
  // (a run's rows: its loans, its own run), so that every reference holds by
  // how the rows are made; the engine looks none of them up row by row, and
  // the book's log is folded into the book when the book is closed, after
  // the command's output, rather than inside the commit. `check` still holds
  // every stored row to its references. Its values too are held to their
  // rules as they are made (copies of rows read under the lock, dates and
  // kinds written by the book itself), so the engine tests no CHECK of them
  // either.
  kBulk,
};

// A row value outside its schema rule, as a finding: "loan P-1", and what.
struct RowFinding {
  std::string kind;  // "period", "payroll type", "class", "concept", "loan"
  std::string name;
  std::string what;
};

// The period a command runs on, and the note that says how it was taken
// when the user named none (empty when there is nothing to say): one line,
// for the user, without the command's name.
struct PeriodChoice {
  Period period;
  std::string note;
};

class Book {
 public:
  // Creates a new, empty loan book at PATH. Fails when PATH exists.
  // SHOWN_AS: the name its messages give it (empty: PATH), for a book made
  // under a temporary name.
  static void create(const std::string& path, const std::string& shown_as = {});
  // Takes back the book create() made at PATH, a book on a server, when
  // nothing was stored in it since: true when it is gone.
  static bool take_back_new(const std::string& path);

  // Opens the loan book at PATH. Fails (bad input) when there is no such
  // file, when it is not a loan book or of another schema version; with
  // Access::kWrite also (failed) when it is read-only.
  Book(const std::string& path, Access access, int busy_timeout_ms = kDefaultBusyTimeoutMs);
  ~Book();
  // A second connection to the book WRITER has open, for reading beside it.
  // A Failure when the file at its path is no longer the one WRITER opened.
  static std::unique_ptr<Book> reader_beside(const Book& writer);
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  const std::string& path() const noexcept { return path_; }
  // The book's schema version: kSchemaVersion, or an older one this version
  // reads.
  int version() const noexcept { return version_; }
  // The book's file: never written over by an output.
  const FileId& file_id() const noexcept { return file_id_; }

  // Copies the book, as this connection sees it, into a new file at PATH
  // (claimed first: a file already there is never touched) by the engine's
  // backup. A Failure when PATH exists or cannot be written; what was
  // written of it is then removed.
  void copy_to(const std::string& path);

  // The write transaction: takes the write lock now, waiting at most the busy
  // timeout, or fails saying the book is locked. WRITES says how its rows
  // are held to their references.
  void begin_write(Writes writes = Writes::kChecked);
  // Commits the write transaction; a Failure, storing nothing, when the file
  // at the path is no longer the one opened (moved away or replaced).
  void commit();
  // Undoes the open transaction, if any. Never fails.
  void rollback() noexcept;
  // Whether what this connection writes and rolls back leaves the book's
  // files byte for byte as they were, however much it wrote: a file opened
  // with no log beside it (a log there would keep what the engine wrote to
  // it before the rollback).
  bool rollback_leaves_files_alone() const;

  // Within the write transaction: holds the run of PERIOD and TYPE for this
  // one until it ends, waiting at most the busy timeout for another writer
  // of the same run, or fails saying the book is locked. (A file's write
  // lock holds the whole book already.)
  void hold_run(std::string_view period, std::string_view type);
  // Within the write transaction: holds the journal's end until it ends, so
  // that one writer at a time appends to its chain.
  void hold_journal();

  // A read: BEGIN, so everything read until end_read() is one snapshot.
  void begin_read();
  // Ends the read. A book read as it lies on disk (the read-only fallback)
  // that changed meanwhile is a Failure: what was read may be torn.
  void end_read();

  // While INTO is set, rows that break their schema rules are added to it
  // instead of refused.
  void collect_row_findings(std::vector<RowFinding>* into) noexcept { row_findings_ = into; }
  // A value of the row KIND NAME outside its rule (WHAT names the field): a
  // refusal, or a finding while findings are collected.
  void row_problem(std::string_view kind, std::string_view name, const std::string& what);

  // ---- reading ----
  std::vector<Period> periods();
  std::vector<PayrollType> payroll_types();
  std::vector<LoanClass> loan_classes();
  std::vector<ConceptVariable> concept_variables();
  std::optional<Period> find_period(std::string_view id);
  std::optional<PayrollType> find_payroll_type(std::string_view id);
  std::optional<LoanClass> find_loan_class(std::string_view codigo);
  std::optional<Loan> find_loan(std::string_view prestamo);
  bool has_concept_variable(std::string_view concept_code, std::string_view key);
  std::int64_t loan_count();

  // The period named ID; when ID is empty, the book's only period, or of
  // several the latest by its dates, with a note saying so. A Failure (bad
  // input) naming what is wrong otherwise: no such period, none at all, or
  // no one latest. The same for types, without the latest.
  PeriodChoice select_period(std::string_view id);
  PayrollType select_payroll_type(std::string_view id);

  // The ids of KIND that begin with PREFIX (byte for byte), each once, in
  // book order; at most MOST.
  std::vector<std::string> ids_starting(IdKind kind, std::string_view prefix, std::size_t most);
  // Refuses ID, an id of KIND the book does not hold (bad input), naming the
  // ids nearest to it (text/nearest.h), and for a period the book's periods.
  [[noreturn]] void refuse_unknown(IdKind kind, std::string_view id);

  // Whether any loan ended (closed) before DAY, a day number: such a loan
  // is not run in a period that starts on DAY.
  bool has_loans_ended_before(std::int32_t day);
  // The ids of the loans, in book order, that run in a period starting on
  // DAY: those with no end date or one on DAY or after it.
  std::vector<std::int64_t> loans_running_on(std::int32_t day);

  // ---- writing ----
  void insert(const Period& row);
  void insert(const PayrollType& row);
  void insert(const LoanClass& row);
  void insert(const ConceptVariable& row);
  void insert(const Loan& row);  // row.id is ignored: the loan goes last in book order

 private:
  // The engine's side of the book (its connection, its statements): known
  // only to the book's own sources.
  struct Engine;
  friend class Statement;
  friend void exec_sql(Book& book, const char* sql);
  // Runs SQL that takes no values (schema, pragmas, transactions).
  void exec(const char* sql);
  // Ends the engine settings of a bulk write, if one is open; COMMITTED: it
  // stored its rows.
  void end_bulk(bool committed) noexcept;
  // A Failure for the engine's result code RC, saying what was being done.
  [[noreturn]] void fail(int rc, std::string_view doing) const;
  [[noreturn]] void fail(const EngineFailure& failure, std::string_view doing) const;
  // Opens the book on a server.
  void open_on_server(Access access);
  // Opens FILENAME with FLAGS and checks it is a loan book of this version.
  void connect(const std::string& filename, int flags);
  void check_identity();
  void check_schema();
  // Whether the file still lies as it did when opened.
  bool unchanged_on_disk() const;
  // Whether the file at the book's path is still the one opened.
  bool still_at_path() const;
  // A Failure: the book was moved or replaced while open; nothing is stored
  // and nothing folded into the files now beside the path.
  [[noreturn]] void fail_moved() const;

  std::string path_;
  FileId file_id_;
  std::unique_ptr<Engine> engine_;
  std::vector<RowFinding>* row_findings_ = nullptr;
  int busy_timeout_ms_;
  int version_ = 0;
};

// Reads a book's loans in book order, one at a time: all of them, or those
// with the given ids.
class LoanReader {
 public:
  explicit LoanReader(Book& book);
  LoanReader(Book& book, std::vector<std::int64_t> ids);
  ~LoanReader();
  LoanReader(const LoanReader&) = delete;
  LoanReader& operator=(const LoanReader&) = delete;

  // Fills LOAN with the next loan; false when there is none. LOAN's texts
  // keep their storage from one loan to the next.
  bool next(Loan& loan);

 private:
  Book& book_;
  std::unique_ptr<Statement> stmt_;
  std::vector<std::int64_t> ids_;
  std::size_t next_id_ = 0;
  bool by_id_ = false;
};

// Holds a read open (one snapshot) and ends it; finish() checks the book
// did not change under a read as it lies on disk.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(Book& book) : book_(book) { book_.begin_read(); }
  ~ReadSnapshot() {
    if (!done_) book_.rollback();
  }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  void finish() {
    done_ = true;
    book_.end_read();
  }
  // Says the transaction was committed by the book (a read that went on to
  // write): nothing to roll back.
  void committed() { done_ = true; }

 private:
  Book& book_;
  bool done_ = false;
};

// Holds a write transaction open and rolls it back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(Book& book, Writes writes = Writes::kChecked) : book_(book) { book_.begin_write(writes); }
  ~WriteTransaction() {
    if (!done_) book_.rollback();
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void commit() {
    book_.commit();
    done_ = true;
  }

 private:
  Book& book_;
  bool done_ = false;
};

}  // namespace zendra::workbench

#endif
