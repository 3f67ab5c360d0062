// SPDX-License-Identifier: Apache-2.0
// The book's engines, for the book's own sources only: a prepared statement
// as each engine keeps it, behind one interface, and a failure as a value of
// one kind whatever engine raised it. A book is a SQLite file, or a schema in
// a PostgreSQL database (postgres_engine.h); nothing outside book/ knows
// which.
#ifndef ZENDRA_WORKBENCH_BOOK_ENGINE_H
#define ZENDRA_WORKBENCH_BOOK_ENGINE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zendra::workbench {

// The kind of value a column holds: the numbers of SQLite's storage classes,
// which every engine answers in.
inline constexpr int kStoredWhole = 1;
inline constexpr int kStoredReal = 2;
inline constexpr int kStoredText = 3;
inline constexpr int kStoredBlob = 4;
inline constexpr int kStoredNull = 5;

// What went wrong in an engine, as the book tells the user.
enum class Fault {
  kBusy,      // another writer holds the lock beyond the busy timeout
  kReadOnly,  // the book may not be written
  kFull,      // no room left
  kNotABook,  // damaged or no database of ours
  kLost,      // the connection to the server dropped
  kOther,     // anything else: the engine's own words say what
};

struct EngineFailure {
  Fault fault = Fault::kOther;
  std::string why;  // the engine's words, one line
  int code = 0;     // the engine's own result code (SQLite's), 0 for none
};

// One prepared statement of an engine. Binding counts from 1, columns from 0.
class EngineStatement {
 public:
  enum class Step { kRow, kDone, kDuplicate, kFailed };

  virtual ~EngineStatement() = default;
  // COPY: the engine keeps its own copy of TEXT; otherwise TEXT stays as it
  // is until the statement has run.
  virtual void bind_text(int index, std::string_view text, bool copy) = 0;
  virtual void bind_real(int index, double value) = 0;
  virtual void bind_whole(int index, std::int64_t value) = 0;
  virtual void bind_null(int index) = 0;
  // Steps once. UNLESS_DUPLICATE: an insert a UNIQUE or PRIMARY KEY refuses
  // is kDuplicate, not kFailed, and leaves the transaction as it was.
  virtual Step step(bool unless_duplicate) = 0;
  // The failure of the last step that answered kFailed.
  virtual EngineFailure failure() const = 0;
  virtual void reset() = 0;
  virtual int columns() const = 0;
  virtual int type(int column) const = 0;  // kStoredWhole ...
  virtual std::string_view text(int column) const = 0;
  virtual double real(int column) const = 0;
  virtual std::int64_t whole(int column) const = 0;
};

}  // namespace zendra::workbench

#endif
