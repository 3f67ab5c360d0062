// SPDX-License-Identifier: Apache-2.0
// A prepared SQLite statement behind the engine interface.
#include "workbench/book/sqlite_engine.h"

#include <sqlite3.h>

namespace zendra::workbench {
namespace {

// Runs prepared SQL on a SQLite connection and turns the library's result codes into the steps and
// faults of the engine interface. sqlite_statement compiles the SQL and hands the handle to a
// SqliteStatement, which finalizes it at its end. A failed step keeps its code, and failure()
// later passes it with the connection to sqlite_failure. The numbers asserted here must equal
// SQLite's because type() returns them unconverted.
static_assert(kStoredWhole == SQLITE_INTEGER && kStoredReal == SQLITE_FLOAT && kStoredText == SQLITE_TEXT &&
              kStoredBlob == SQLITE_BLOB && kStoredNull == SQLITE_NULL);

class SqliteStatement final : public EngineStatement {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void bind_text(int index, std::string_view text, bool copy) override {
    // With SQLITE_STATIC SQLite keeps only the pointer, so the bytes must outlive the steps that
    // read them.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                      copy ? SQLITE_TRANSIENT : SQLITE_STATIC);
  }
  void bind_real(int index, double value) override { sqlite3_bind_double(stmt_, index, value); }
  void bind_whole(int index, std::int64_t value) override { sqlite3_bind_int64(stmt_, index, value); }
  void bind_null(int index) override { sqlite3_bind_null(stmt_, index); }

  Step step(bool unless_duplicate) override {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return Step::kRow;
    if (rc == SQLITE_DONE) return Step::kDone;
    sqlite3_reset(stmt_);
    // Both are extended codes, so the connection must have extended result codes on: the plain
    // SQLITE_CONSTRAINT matches neither and ends as kFailed.
    if (unless_duplicate && (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)) {
      return Step::kDuplicate;
    }
    last_rc_ = rc;
    return Step::kFailed;
  }
  EngineFailure failure() const override { return sqlite_failure(db_, last_rc_); }
  void reset() override { sqlite3_reset(stmt_); }
  int columns() const override { return sqlite3_column_count(stmt_); }
  int type(int column) const override { return sqlite3_column_type(stmt_, column); }
  std::string_view text(int column) const override {
    // The text is fetched before its length, since this call may convert the value; the view holds
    // only until the next step or reset.
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!chars) return {};
    return {chars, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
  }
  double real(int column) const override { return sqlite3_column_double(stmt_, column); }
  std::int64_t whole(int column) const override { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  int last_rc_ = SQLITE_OK;
};

}  // namespace

std::unique_ptr<EngineStatement> sqlite_statement(sqlite3* db, std::string_view sql, int& rc) {
  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return nullptr;
  return std::make_unique<SqliteStatement>(db, stmt);
}

EngineFailure sqlite_failure(sqlite3* db, int rc) {
  EngineFailure f{Fault::kOther, sqlite3_errmsg(db), rc};
  // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 5, SQLITE_BUSY. The failure
  // still carries the whole code.
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: f.fault = Fault::kBusy; break;
    case SQLITE_READONLY: f.fault = Fault::kReadOnly; break;
    case SQLITE_FULL: f.fault = Fault::kFull; break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: f.fault = Fault::kNotABook; break;
    default: break;
  }
  return f;
}

}  // namespace zendra::workbench
