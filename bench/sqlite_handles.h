// SPDX-License-Identifier: Apache-2.0
// The SQLite handles the benchmark programs share: a database and a prepared
// statement, each closed with its owner, each failure a thrown error.
#ifndef ZENDRA_BENCH_SQLITE_HANDLES_H_
#define ZENDRA_BENCH_SQLITE_HANDLES_H_

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zendra::bench {

// SQL as an error line shows it: its first 80 bytes, and "..." when cut (a
// multi-row INSERT runs to thousands).
inline std::string shown(const char* sql) {
  const std::string text(sql);
  return text.size() <= 80 ? text : text.substr(0, 80) + "...";
}

// A connection to the database at a path, opened with FLAGS; throws when it
// cannot be opened.
class Database {
 public:
  explicit Database(const std::string& path, int flags = SQLITE_OPEN_READWRITE) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error(path + ": cannot open: " + why);
    }
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* get() const noexcept { return db_; }

  // Runs SQL, which returns no rows; throws on failure.
  void exec(const char* sql) const {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string why = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw std::runtime_error(shown(sql) + ": " + why);
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

// A prepared statement, reset and rebound for every use.
class Statement {
 public:
  Statement(const Database& db, const char* sql) : db_(db.get()) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(shown(sql) + ": " + sqlite3_errmsg(db_));
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const noexcept { return stmt_; }

  // Steps once; returns whether a row came. Throws on failure.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("step: ") + sqlite3_errmsg(db_));
  }
  // Steps a statement that returns no row, then resets it for the next use.
  void run() {
    step();
    sqlite3_reset(stmt_);
  }
  // Reads every column of the current row, as a host would take it; returns
  // the number of bytes read, so that the reads cannot be left out.
  std::int64_t read_row() const {
    std::int64_t bytes = 0;
    for (int c = 0, n = sqlite3_column_count(stmt_); c < n; ++c) {
      switch (sqlite3_column_type(stmt_, c)) {
        case SQLITE_INTEGER: bytes += sqlite3_column_int64(stmt_, c) != 0 ? 8 : 0; break;
        case SQLITE_FLOAT: bytes += sqlite3_column_double(stmt_, c) != 0 ? 8 : 0; break;
        case SQLITE_TEXT: bytes += sqlite3_column_text(stmt_, c) ? sqlite3_column_bytes(stmt_, c) : 0; break;
        default: break;
      }
    }
    return bytes;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace zendra::bench

#endif  // ZENDRA_BENCH_SQLITE_HANDLES_H_
