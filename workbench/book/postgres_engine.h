// SPDX-License-Identifier: Apache-2.0
// The PostgreSQL engine, for the book's own sources: a book in a schema of a
// database, reached by a libpq connection URI ("postgresql://..." or
// "postgres://..."). The password comes from the password file (PGPASSFILE,
// ~/.pgpass) or PGPASSWORD only: a URI that holds one is refused, and every
// message names the book with any password masked.
//
// The book's SQL is written for SQLite; pg_sql() reads it in PostgreSQL's
// dialect (placeholders $n, upserts, the row id column every table has here,
// the temporary schema). Values are always bound parameters. The schema
// comes from the same table of tables as a SQLite book's (schema.h); the
// schema's comment marks it as a loan book of its version.
#ifndef ZENDRA_WORKBENCH_BOOK_POSTGRES_ENGINE_H
#define ZENDRA_WORKBENCH_BOOK_POSTGRES_ENGINE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "workbench/book/engine.h"

struct pg_conn;

namespace zendra::workbench {
class PgStatement;
}

namespace zendra::workbench {

// The oldest server a book runs on.
inline constexpr int kOldestServerVersion = 130000;

// Whether NAME is a book on a server, not a file.
bool names_server(std::string_view name);

// NAME with any password in it masked, for a message.
std::string masked_name(std::string_view name);

// What is wrong with NAME as a server's book (a password in it), as a
// message; empty when nothing.
std::string server_name_problem(std::string_view name);

// SQL, written for SQLite, in PostgreSQL's dialect.
std::string pg_sql(std::string_view sql);

// The CREATE statements of a book's tables in PostgreSQL's dialect.
std::string pg_schema_sql();

// Rows waiting to go into TABLE's COLUMNS by one COPY, in its text form;
// REPLACES: each replaces the row of its key. UPDATES: each row is the new
// values of the leading columns of the one row whose key (the last column,
// KEY) it holds. DELETES: each row is the values of COLUMNS of the rows to
// take away.
struct PgCopy {
  std::string table, columns;
  bool replaces = false;
  bool updates = false;
  bool deletes = false;
  std::string key;
  std::string data;
  // Of rows to insert, once a delete waits beside them: where in each row
  // the delete's columns are, and the values they hold in every row, so that
  // a delete is known to touch none of them.
  std::vector<std::size_t> key_at;
  std::unordered_set<std::string> keys;
};

// One connection to a book's server, its schema on the search path.
class PgConnection {
 public:
  // Connects to URI (SHOWN names it in messages). A Failure saying why in
  // one line: no server, a refused password, a server too old.
  PgConnection(const std::string& uri, std::string shown, std::string schema, int busy_timeout_ms);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  const std::string& schema() const noexcept { return schema_; }
  // The schema version of the loan book in the schema; a refusal when the
  // schema is none or no loan book, or its tables are not as this version
  // makes them.
  int check_book();
  // Makes the schema a new, empty loan book: refused when it holds anything.
  void create_book();
  // Drops the schema create_book made when none of its tables holds a row
  // (what went in after it was rolled back): true when dropped.
  bool drop_unfilled_book();

  std::unique_ptr<EngineStatement> prepare(std::string_view sql);
  // Runs SQL, in this engine's dialect already, that takes no values.
  std::optional<EngineFailure> exec(const std::string& sql);
  bool in_transaction();
  bool in_transaction_aborted();
  // Takes the lock of the run of PERIOD and TYPE until the transaction ends,
  // waiting at most the busy timeout.
  std::optional<EngineFailure> lock_run(std::string_view period, std::string_view type);
  // Takes the lock of the journal's end until the transaction ends.
  std::optional<EngineFailure> lock_journal();

  pg_conn* handle() const noexcept { return conn_; }
  const std::string& shown() const noexcept { return shown_; }

 private:
  // The rows waiting to go where TARGET says.
  PgCopy& copy_of(const PgCopy& target);
  // Sends the waiting copies (only those of TABLE when one is named: the
  // last of them may still be on its way then); false, with FAILURE set,
  // when the server refused one, or the one on its way before.
  bool flush_copies(EngineFailure* failure = nullptr, std::string_view table = {});
  // Sends C's rows into TABLE by one COPY; false, with FAILURE set, when the
  // server refused them, DUPLICATE telling whether for a key already there.
  // Unless WAIT, true once the rows are sent: settle() hears the answer.
  bool copy_in(const std::string& table, const PgCopy& c, EngineFailure* failure, bool* duplicate, bool wait = true);
  // Sends SQL (no values) without waiting for the answer: settle() hears it.
  void send_owed(const std::string& sql);
  // Hears the answer to the COPY or statement on its way: a refusal is kept
  // in late_failure_ for the next statement or flush to report.
  void settle();
  // Whether rows of an insert may wait for a COPY: inside a transaction.
  bool copies_may_wait();
  // Changes the rows C's keys name to C's values, through a temporary table;
  // false, with FAILURE set, when the server refused. RUN runs a statement.
  template <class Run>
  bool update_from_copy(const PgCopy& c, const Run& run, EngineFailure* failure);
  // A temporary table of C's columns (named for PURPOSE and C's table)
  // holding C's rows; empty, with FAILURE set, when the server refused. RUN
  // runs a statement.
  template <class Run>
  std::string staged(const PgCopy& c, std::string_view purpose, const Run& run, EngineFailure* failure);
  // Takes away the rows C names, through a temporary table; false, with
  // FAILURE set, when the server refused. RUN runs a statement.
  template <class Run>
  bool delete_from_copy(const PgCopy& c, const Run& run, EngineFailure* failure);
  // Whether the delete of the rows whose DEL.columns hold VALUES may wait
  // beside the rows waiting to go into its table: it touches none of them,
  // so it may go before them.
  bool delete_may_wait(const PgCopy& del, const std::vector<std::string>& values);
  // Whether SQL names a table whose rows wait to be sent: they go first.
  bool copies_wanted_by(const std::string& sql) const;

  // Makes the connection free for a statement (BY, or any when null): the
  // rows of another SELECT still coming are taken in first.
  void take_connection(const PgStatement* by);

  pg_conn* conn_ = nullptr;
  PgStatement* streaming_ = nullptr;  // the SELECT whose rows are coming
  std::vector<PgCopy> copies_;
  bool answer_owed_ = false;                   // a COPY or statement is on its way, its answer not heard yet
  std::optional<EngineFailure> late_failure_;  // what the server answered it, when a refusal
  std::string shown_;
  std::string schema_;
  int statements_ = 0;        // statements prepared so far: each a name of its own
  int cursors_ = 0;           // cursors opened so far: each a name of its own
  std::int64_t changes_ = 0;  // the rows the last statement run changed
  friend class PgStatement;
};

}  // namespace zendra::workbench

#endif
