// SPDX-License-Identifier: Apache-2.0
// Upgrading a version 1 book: its deductions gain their kind, its loans the
// employee's name and the end date (empty: none), the journal and the period
// states come in.
#include "workbench/book/upgrade.h"

#include <unistd.h>

#include <optional>
#include <vector>

#include "workbench/book/runs.h"
#include "workbench/book/schema.h"
#include "workbench/book/statement.h"
#include "workbench/text/error.h"
#include "workbench/text/messages.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// Each deduction of a version 1 book beside its loan's payment mode and
// insurance rate and its class's concepts, and its place among its loan's
// deductions of the run (1 or 2) of how many.
constexpr const char* kOldDeductions =
    "SELECT d.run, d.loan, d.Concepto, d.Valor, l.Pag_Interes, l.Tasa_Seg, coalesce(c.Cpt_Int, ''), "
    "coalesce(c.Cpt_Seg, ''), row_number() OVER (PARTITION BY d.run, d.loan ORDER BY d.rowid), "
    "count(*) OVER (PARTITION BY d.run, d.loan) "
    "FROM old_deductions d JOIN loans l ON l.id = d.loan LEFT JOIN loan_classes c ON c.CODIGO = l.CODIGO "
    "ORDER BY d.rowid";

// The kind of a version 1 deduction, as every reader of such a book tells it.
DeductionKind old_kind(const Statement& s) {
  return version1_kind(s.whole(8), s.whole(9), s.text(6), s.text(7), s.text(4), s.real(5), s.text(2));
}

// Gives each deduction of BOOK its kind: the table made again as this
// version makes it, its rows copied in their order.
void add_deduction_kinds(Book& book, const UpgradeStep& step) {
  const SchemaTable& table = book_table("deductions");
  exec_sql(book, "ALTER TABLE deductions RENAME TO old_deductions");
  for (const SchemaIndex& index : table.indexes) exec_sql(book, ("DROP INDEX " + index.name).c_str());
  exec_sql(book, table_sql(table).c_str());
  Statement insert(book, insert_sql(table));
  Statement old(book, kOldDeductions);
  while (old.step()) {
    insert.reset();
    insert.bind(1, old.whole(0)).bind(2, old.whole(1)).bind(3, old.text(2)).bind(4, old.real(3));
    insert.bind_static(5, kind_name(old_kind(old)));
    insert.run();
  }
  if (step) step("deductions copied");
  exec_sql(book, "DROP TABLE old_deductions");
}

// Gives each loan of BOOK the columns version 2 brought, each its default:
// the table made again as this version makes it, its rows copied with their
// ids, so every reference to a loan still holds. The old table is renamed
// without its references following it (foreign keys are off for the
// upgrade), and a check at the end finds every reference sound.
void add_loan_columns(Book& book, const UpgradeStep& step) {
  const SchemaTable& table = book_table("loans");
  std::string kept;
  for (const SchemaColumn& c : table.columns) {
    if (c.since <= 1) kept += (kept.empty() ? "" : ", ") + c.name;
  }
  exec_sql(book, "PRAGMA legacy_alter_table = ON");
  exec_sql(book, "ALTER TABLE loans RENAME TO old_loans");
  exec_sql(book, "PRAGMA legacy_alter_table = OFF");
  exec_sql(book, table_sql(table).c_str());
  exec_sql(book, ("INSERT INTO loans (" + kept + ") SELECT " + kept + " FROM old_loans ORDER BY id").c_str());
  exec_sql(book, "DROP TABLE old_loans");
  if (Statement(book, "PRAGMA foreign_key_check").step()) failed("the upgrade left a reference to no row");
  if (step) step("loans copied");
}

// Foreign keys off for as long as it lives (outside any transaction: the
// engine ignores the switch inside one), on again after.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(Book& book) : book_(book) { exec_sql(book_, "PRAGMA foreign_keys = OFF"); }
  ~ForeignKeysOff() {
    try {
      exec_sql(book_, "PRAGMA foreign_keys = ON");
    } catch (...) {  // NOLINT(bugprone-empty-catch): the book is closed next, and opened with them on
    }
  }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

 private:
  Book& book_;
};

}  // namespace

std::string backup_path(const std::string& path, int version) {
  return path + ".v" + std::to_string(version) + "-backup";
}

UpgradeResult upgrade_book(const std::string& path, const JournalNote& note, int busy_timeout_ms,
                           const UpgradeStep& step) {
  Book book(path, Access::kUpgrade, busy_timeout_ms);
  const std::string shown = name_of(path);
  if (book.version() == kSchemaVersion) bad_input(already_upgraded_message(shown, kSchemaVersion));
  UpgradeResult result;
  result.from = book.version();
  result.backup = backup_path(path, result.from);
  // Order matters: one snapshot is copied and then upgraded. The copy is
  // read inside a read transaction (the engine copies nothing under a write
  // of its own connection); the first write then takes the write lock, and
  // fails, changing nothing, if another process wrote since the snapshot.
  const ForeignKeysOff keys(book);
  ReadSnapshot transaction(book);
  exec_sql(book, "SELECT count(*) FROM sqlite_schema");
  book.copy_to(result.backup);
  try {
    if (step) step("copied");
    add_deduction_kinds(book, step);
    add_loan_columns(book, step);
    for (const SchemaTable& t : book_tables()) {
      if (t.since > result.from) exec_sql(book, table_sql(t).c_str());
    }
    exec_sql(book, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    JournalNote entry = note;
    for (const RunName& r : stored_runs(book)) entry.runs.push_back(journal_run(book, r.id, r.period, r.type));
    result.runs = static_cast<std::int64_t>(entry.runs.size());
    entry.touched = upgraded_message(result.from, kSchemaVersion, name_of(result.backup), result.runs);
    append_journal(book, entry);
    if (step) step("journal written");
    book.commit();
    transaction.committed();
  } catch (...) {
    // The book is as it was: its copy is not needed.
    for (const char* side : {"", "-wal", "-shm", "-journal"}) ::unlink((result.backup + side).c_str());
    throw;
  }
  return result;
}

}  // namespace zendra::workbench
