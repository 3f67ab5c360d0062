// SPDX-License-Identifier: Apache-2.0
// Opening loan books: what is refused and how, locks and read-only files.
#include "workbench/book/book.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "workbench/book/statement.h"
#include "workbench/tests/support.h"
#include "workbench/text/error.h"

namespace zendra::workbench {
namespace {

using testing::BookTest;
using testing::file_bytes;

// The Error that FN throws: its kind and its line; nothing when none.
template <class Fn>
std::pair<std::optional<ErrorKind>, std::string> failure_of(Fn fn) {
  // Only an Error is caught; an exception of another type leaves through here and fails the
  // calling test.
  try {
    fn();
  } catch (const Error& e) {
    // The text is copied into the string, since what() is gone once the exception is destroyed.
    return {e.kind(), e.what()};
  }
  // An empty optional equals no ErrorKind, so a call that wrongly succeeds fails the caller's
  // check of the status, and this text shows in the check of the line.
  return {std::nullopt, "no failure"};
}

// Runs SQL on a connection of its own; returns it open (the caller closes).
sqlite3* connect(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  // sqlite3_open creates a file that is missing, which is how other.db comes to be.
  sqlite3_open(path.c_str(), &db);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // Left open so that a transaction begun in SQL keeps its lock until the caller ends it.
  return db;
}

TEST_F(BookTest, CreateNeverOverwrites) {
  const std::string p = path("a.book");
  testing::write_file(p, "precious");
  const auto [status, line] = failure_of([&] { Book::create(p); });
  EXPECT_EQ(status, ErrorKind::kBadInput);
  EXPECT_EQ(line, p + " already exists; init never overwrites a file");
  EXPECT_EQ(file_bytes(p), "precious");
}

TEST_F(BookTest, OpeningRefusesWhatIsNoLoanBook) {
  const std::string text = path("notes.txt");
  testing::write_file(text, "these are no loans\n");
  const std::string foreign = path("other.db");
  // SQLite leaves a new file empty until something is stored, so the table is what makes this a
  // real database that is still no loan book.
  sqlite3_close(connect(foreign, "CREATE TABLE t (x)"));
  const std::string newer = path("newer.book");
  Book::create(newer);
  // Only the version number differs from a fresh book: 3 is one above the 2 that the expected line
  // names as the highest.
  sqlite3_close(connect(newer, "PRAGMA user_version = 3"));

  struct Case {
    std::string path;
    std::string line;
  };
  const Case cases[] = {
      {path("missing.book"),
       path("missing.book") + ": no such book (create one with: zendra init " + path("missing.book") + ")"},
      {folder_, folder_ + " is a folder, not a loan book"},
      {text, text + " is not a loan book (not a SQLite database)"},
      {foreign, foreign + " is not a loan book"},
      {newer, newer + " was made by a newer zendra (schema version 3); this one reads books up to version 2"},
  };
  for (const Case& c : cases) {
    // Both ways of opening must give the same refusal, so the five cases make ten openings.
    for (const Access access : {Access::kRead, Access::kWrite}) {
      // Taken anew before each opening, so a refusal that had already written to the file would
      // show in the comparison below.
      const std::string before = file_bytes(c.path);
      // The Book is a temporary: had it opened, it would be closed again before the file is read a
      // second time.
      const auto [status, line] = failure_of([&] { Book(c.path, access); });
      EXPECT_EQ(status, ErrorKind::kBadInput) << c.path;
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(file_bytes(c.path), before);
    }
  }
}

TEST_F(BookTest, ALockedBookFailsClearlyAfterABoundedWait) {
  const std::string p = book_with(testing::kExamples);
  // BEGIN IMMEDIATE takes the write lock at once, and the uncommitted row keeps it held until the
  // ROLLBACK below.
  sqlite3* other = connect(p, "BEGIN IMMEDIATE; INSERT INTO periods (id) VALUES ('X')");
  // Opening stands outside failure_of: it must succeed under the other's lock, and only
  // begin_write may fail. The 100 is the wait in milliseconds that the message repeats.
  Book book(p, Access::kWrite, 100);
  const auto [status, line] = failure_of([&] { book.begin_write(); });
  EXPECT_EQ(status, ErrorKind::kSurroundings);
  EXPECT_EQ(line, p + " is locked by another process (waited 100 ms); nothing was changed, try again when it is free");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The same Book must still work after the failed attempt; a throw here would fail the test.
  book.begin_write();  // free again
  book.rollback();
}

// A bulk write leaves the connection as a checked write would, whether it
// stored its rows or not: the references and the CHECKs held again, by a
// statement made during the bulk write too; and what it stored is folded
// into the book when the book is closed.
TEST_F(BookTest, ABulkWriteEndsWithReferencesCheckedAgainAndItsLogFoldedInOnClose) {
  const std::string p = book_with(testing::kExamples);
  {
    Book book(p, Access::kWrite);
    // Declared outside the loop so that it outlives the bulk writes, and after the book so that it
    // is destroyed before it.
    std::optional<Statement> made_in_bulk;
    // The first pass leaves its scope without a commit and the second commits, so of the two runs
    // inserted one must remain, as the count at the end checks.
    for (const bool stored : {false, true}) {
      WriteTransaction bulk(book, Writes::kBulk);
      exec_sql(book,
               "INSERT INTO runs (period, type, ran_at) "
               "SELECT (SELECT min(id) FROM periods), (SELECT min(id) FROM payroll_types), 'now'");
      // Prepared but not run here. The second pass replaces the first one's statement, so the one
      // run later was made in the write that was committed.
      made_in_bulk.emplace(book,
                           "INSERT INTO deductions (run, loan, Concepto, Valor, kind) "
                           "SELECT (SELECT min(id) FROM runs), (SELECT min(id) FROM loans), 'X', 1, ?");
      if (stored) bulk.commit();
    }
    WriteTransaction checked(book);
    // The insert itself must fail, not a later commit, because this transaction is not committed.
    const auto [status, line] =
        failure_of([&] { exec_sql(book, "INSERT INTO trace_lines (run, loan, Texto) VALUES (999, 999, 'x')"); });
    EXPECT_TRUE(status.has_value()) << "a trace line of no run and no loan went in";
    // The committed run and a loan of the examples satisfy the references, so the kind is what
    // must be refused.
    const auto [kind_status, kind_line] = failure_of([&] { made_in_bulk->bind(1, std::string_view("odd")).run(); });
    EXPECT_TRUE(kind_status.has_value()) << "a deduction of no kind went in";
  }
  // The block above has closed the book by now. A log that is gone or empty passes; existence is
  // asked first because file_size throws for a missing file.
  EXPECT_FALSE(std::filesystem::exists(p + "-wal") && std::filesystem::file_size(p + "-wal") > 0);
  EXPECT_EQ(rows(p, "SELECT count(*) FROM runs"), std::vector<std::string>{"1"});
}

TEST_F(BookTest, AReadOnlyBookOpensForReadingOnly) {
  if (::geteuid() == 0) GTEST_SKIP() << "file modes do not bind root";
  const std::string p = book_with(testing::kExamples);
  // Takes the write permission from the owner too; without it the refusal below would mean
  // nothing, hence the ASSERT.
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  // The refusal comes on opening, before anything is written.
  const auto [status, line] = failure_of([&] { Book(p, Access::kWrite); });
  EXPECT_EQ(status, ErrorKind::kReadOnly);
  EXPECT_EQ(line, p + " is read-only: cannot store anything in it");
  Book book(p, Access::kRead);
  EXPECT_EQ(book.loan_count(), 7);
}

TEST_F(BookTest, APeriodLeftOutIsTheOnlyOrTheLatestAndATypeTheOnlyOne) {
  const std::string p = book_with(testing::kExamples);
  Book book(p, Access::kRead);
  EXPECT_EQ(book.select_period("2026-02").period.id, "2026-02");
  EXPECT_EQ(book.select_period("2026-02").note, "");
  // An empty name stands for a period left out.
  const PeriodChoice latest = book.select_period("");
  EXPECT_EQ(latest.period.id, "2026-06a");  // the latest by its last day, not the last in book order
  EXPECT_EQ(latest.note,
            p + " holds 3 periods; taking the latest, 2026-06a (2026-06-01 to 2026-06-20); name another with --period");

  // Two periods ending on the same day, one starting later: that one. Two
  // alike, or none with dates: no latest.
  const std::string tie = book_with(R"({"periods": [{"id": "b", "F_Ini": "2026-03-01", "F_Fin": "2026-03-31"},
      {"id": "a", "F_Ini": "2026-03-16", "F_Fin": "2026-03-31"}, {"id": "c", "F_Ini": "2026-01-01", "F_Fin": "2026-01-31"}]})",
                                    "tie.book");
  Book ties(tie, Access::kRead);
  // Both a and b end on 2026-03-31, but a starts on the 16th and b on the 1st, so a wins. It
  // stands between b and c in the input, so taking simply the first or the last would fail.
  EXPECT_EQ(ties.select_period("").period.id, "a");
  const std::string same = book_with(R"({"periods": [{"id": "x", "F_Ini": "2026-03-01", "F_Fin": "2026-03-31"},
      {"id": "y", "F_Ini": "2026-03-01", "F_Fin": "2026-03-31"}]})",
                                     "same.book");
  Book alike(same, Access::kRead);
  // With both dates equal nothing is left to decide between x and y, so the choice is refused and
  // the line lists the ids.
  const auto [status, line] = failure_of([&] { alike.select_period(""); });
  EXPECT_EQ(status, ErrorKind::kBadInput);
  EXPECT_EQ(line, same + " holds 2 periods; name one with --period (x, y)");
  const std::string undated = book_with(R"({"periods": [{"id": "u"}, {"id": "v"}]})", "undated.book");
  Book none(undated, Access::kRead);
  EXPECT_EQ(failure_of([&] { none.select_period(""); }).second,
            undated + " holds 2 periods; name one with --period (u, v)");
  // A name that matches nothing is refused and quoted, not replaced by a default.
  EXPECT_EQ(failure_of([&] { book.select_payroll_type("Z"); }).second, p + ": no payroll type \"Z\"");

  const std::string one = book_with(R"({"periods": [{"id": "only"}]})", "one.book");
  Book single(one, Access::kRead);
  // A single period is taken even without dates, where two undated ones were refused above.
  const PeriodChoice only = single.select_period("");
  EXPECT_EQ(only.period.id, "only");
  EXPECT_EQ(only.note, "");  // the only period needs no word
  EXPECT_EQ(failure_of([&] { single.select_payroll_type(""); }).second,
            one + " holds no payroll type; import one first");
}

}  // namespace
}  // namespace zendra::workbench
