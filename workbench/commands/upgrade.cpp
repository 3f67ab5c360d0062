// SPDX-License-Identifier: Apache-2.0
// `zendra upgrade`: a book of an older version to this one, its copy kept.
#include "workbench/book/upgrade.h"

#include "workbench/commands/commands.h"

namespace zendra::workbench {

UpgradeResult upgrade(const UpgradeOptions& options, Console& console) {
  return upgrade_book(options.book, journal_note(console, {}), options.busy_timeout_ms);
}

}  // namespace zendra::workbench
