// SPDX-License-Identifier: Apache-2.0
// The upgrade of a book of an older schema version to this one.
//
// First a copy of the book as it is goes beside it (BOOK.v1-backup for a
// version 1 book), never over a file already there; then the book is
// upgraded in one transaction: the new tables, each stored deduction's kind,
// the new version, and the journal's first entry, which names the upgrade
// and every run the book held, with its digest. An upgrade that stops
// part-way leaves the book as it was.
#ifndef ZENDRA_WORKBENCH_BOOK_UPGRADE_H
#define ZENDRA_WORKBENCH_BOOK_UPGRADE_H

#include <functional>
#include <string>
#include <string_view>

#include "workbench/book/journal.h"

namespace zendra::workbench {

struct UpgradeResult {
  int from = 0;        // the version the book was of
  std::string backup;  // the copy's path
  std::int64_t runs = 0;
};

// Called at each step of the transaction by its name; for tests, to stop an
// upgrade part-way by throwing.
using UpgradeStep = std::function<void(std::string_view step)>;

// The path of the copy the upgrade of the book at PATH, of VERSION, keeps.
std::string backup_path(const std::string& path, int version);

// Upgrades the book at PATH; NOTE gives its journal entry the command line
// and the user (the upgrade says what it touched). A Failure (bad input)
// when the book is already of this version or its copy's name is taken.
UpgradeResult upgrade_book(const std::string& path, const JournalNote& note, int busy_timeout_ms,
                           const UpgradeStep& step = {});

}  // namespace zendra::workbench

#endif
