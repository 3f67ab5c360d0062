// SPDX-License-Identifier: Apache-2.0
// The SQLite engine's statements and failures, for the book's own sources.
#ifndef ZENDRA_WORKBENCH_BOOK_SQLITE_ENGINE_H
#define ZENDRA_WORKBENCH_BOOK_SQLITE_ENGINE_H

#include <memory>
#include <string_view>

#include "workbench/book/engine.h"

struct sqlite3;

namespace zendra::workbench {

// SQL prepared on DB; nothing, with RC set to SQLite's result code, when it
// cannot be.
std::unique_ptr<EngineStatement> sqlite_statement(sqlite3* db, std::string_view sql, int& rc);

// SQLite's result code RC on DB as a failure.
EngineFailure sqlite_failure(sqlite3* db, int rc);

}  // namespace zendra::workbench

#endif
