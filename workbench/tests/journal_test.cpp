// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of book version 2: the upgrade of a version 1 book made by
// the program before the journal (tests/fixtures/book-v1.book), the journal's
// entries, and check's findings on edits made to the book with SQLite
// directly, behind the program's back.
#include "workbench/book/journal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "workbench/book/schema.h"
#include "workbench/book/statement.h"
#include "workbench/book/upgrade.h"
#include "workbench/tests/support.h"
#include "workbench/text/digest.h"

namespace zendra::workbench::testing {
namespace {

// The lines of TEXT that contain PART.
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(text)) {
    if (line.find(part) != std::string::npos) out.push_back(line);
  }
  return out;
}

// Runs SQL on the book at PATH as any SQLite program would.
void edit(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string why = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << why;
}

class JournalTest : public BookTest {
 protected:
  // A copy of the version 1 fixture, as NAME.
  std::string version_one(const std::string& name = "v1.book") {
    std::string p = path(name);
    write_file(p, file_bytes(ZENDRA_FIXTURES "/book-v1.book"));
    return p;
  }
  // A demo book with both periods run, January first.
  std::string two_months(const std::string& name = "demo.book") {
    std::string p = path(name);
    EXPECT_EQ(zendra({"init", p, "--demo"}).status, 0);
    EXPECT_EQ(zendra({"run", p, "--period", "2026-01"}).status, 0);
    EXPECT_EQ(zendra({"run", p, "--period", "2026-02"}).status, 0);
    return p;
  }
  // The findings of check on BOOK that are the journal's (the demo's own
  // data findings left out).
  std::vector<std::string> journal_findings_of(const std::string& book, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"check", book};
    args.insert(args.end(), more.begin(), more.end());
    const Cli r = zendra(args);
    std::vector<std::string> out;
    for (const std::string& line : lines_of(r.out)) {
      if (line.rfind("journal", 0) == 0 || line.rfind("run ", 0) == 0) out.push_back(line);
    }
    return out;
  }
};

// ---- the upgrade ----------------------------------------------------------------

// A version 1 book is read as it is by every command that only reads, and
// refused, untouched, by every command that would change it.
TEST_F(JournalTest, AVersionOneBookIsReadAsItIsAndRefusedForWriting) {
  const std::string book = version_one();
  const std::string before = file_bytes(book);
  const std::vector<std::vector<std::string>> readers = {
      {"report", book, "--period", "2026-01"},
      {"explain", book, "--loan", "P-0000001", "--period", "2026-02"},
      {"compare", book, "--from", "2026-01", "--to", "2026-02"},
      {"export", book},
      {"run", book, "--period", "2026-02", "--dry-run"},
  };
  for (const auto& args : readers) {
    const Cli r = zendra(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
  }
  EXPECT_EQ(zendra({"check", book}).status, 1);  // the demo's own findings, none of a journal
  EXPECT_TRUE(journal_findings_of(book).empty());
  write_file(path("more.json"), R"({"periods": [{"id": "2026-03", "F_Ini": "2026-03-01", "F_Fin": "2026-03-31"}]})");
  const std::string refusal = "zendra: " + book +
                              " is a loan book of version 1, which this zendra reads but does not change; upgrade it "
                              "first with: zendra upgrade " +
                              book + "\n";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"run", book, "--period", "2026-02"}, {"import", book, path("more.json")}, {"log", book}}) {
    const Cli r = zendra(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err, refusal) << args[0];
  }
  EXPECT_EQ(file_bytes(book), before);
}

// The upgrade keeps the book as it was beside it, gives every stored
// deduction its kind and records the runs as they were: a run again on the
// same data stores the very deductions the upgrade recorded.
TEST_F(JournalTest, TheUpgradeKeepsACopyAndRecordsTheRunsAsTheyWere) {
  const std::string book = version_one();
  const std::string before = file_bytes(book);
  // What reads the deductions' kinds: a version 1 book tells them as the
  // upgrade then stores them, and its runs kept no inputs either way.
  const std::vector<std::vector<std::string>> by_kind = {
      {"compare", book, "--from", "2026-01", "--to", "2026-02", "--format", "json"},
      {"report", book, "--period", "2026-02", "--by", "class", "--format", "csv"},
      {"statement", book, "--loan", "P-0000004", "--format", "csv"}};
  std::vector<std::string> read_before(by_kind.size());
  for (std::size_t i = 0; i < by_kind.size(); ++i) read_before[i] = zendra(by_kind[i]).out;
  EXPECT_NE(
      read_before[0].find("\"reason\": \"the 2026-01 and 2026-02 runs kept no inputs (stored before the book kept "
                          "them); from a re-run of the loan's data now: period days DiaPrd# 30 -> 28"),
      std::string::npos)
      << read_before[0];
  const Cli r = zendra({"upgrade", book});
  ASSERT_EQ(r.status, 0) << r.err;
  for (std::size_t i = 0; i < by_kind.size(); ++i) EXPECT_EQ(zendra(by_kind[i]).out, read_before[i]) << by_kind[i][0];
  EXPECT_EQ(r.out, book + ": upgraded from version 1, with 2 stored runs; the book as it was is kept in " + book +
                       ".v1-backup\n");
  EXPECT_EQ(file_bytes(book + ".v1-backup").size(), before.size());
  EXPECT_EQ(rows(book + ".v1-backup", "SELECT count(*) FROM deductions"),
            rows(book, "SELECT count(*) FROM deductions"));
  EXPECT_EQ(rows(book, "SELECT kind, count(*) FROM deductions GROUP BY kind ORDER BY kind"),
            (std::vector<std::string>{"insurance|24", "interest|23"}));
  // The loans keep their ids, and so every row that names one; they gain an
  // empty name and no end date.
  EXPECT_EQ(rows(book, "SELECT id, PRESTAMO FROM loans ORDER BY id"),
            rows(book + ".v1-backup", "SELECT id, PRESTAMO FROM loans ORDER BY id"));
  EXPECT_EQ(rows(book, "SELECT count(*), count(closed), max(name) FROM loans"), (std::vector<std::string>{"15|0|"}));
  EXPECT_EQ(rows(book, "PRAGMA foreign_key_check"), std::vector<std::string>{});
  EXPECT_EQ(rows(book, "SELECT sql FROM sqlite_schema WHERE sql LIKE '%old_loans%'"), std::vector<std::string>{});
  const std::vector<std::string> entry = rows(book, "SELECT id, runs FROM journal");
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_NE(entry[0].find(R"("period":"2026-01")"), std::string::npos);
  EXPECT_NE(entry[0].find(R"("period":"2026-02")"), std::string::npos);
  EXPECT_TRUE(journal_findings_of(book).empty());

  ASSERT_EQ(zendra({"run", book, "--period", "2026-02"}).status, 0);
  const std::vector<std::string> runs = rows(book, "SELECT runs FROM journal ORDER BY id");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].find(runs_of(runs[1]).at(0).digest), std::string::npos) << "the run again stored other deductions";

  const Cli again = zendra({"upgrade", book});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err, "zendra: " + book + " is of version 2 already; nothing to upgrade\n");
}

// The copy's name taken: the upgrade is refused and writes nothing, the
// file in the way least of all.
TEST_F(JournalTest, AnUpgradeNeverWritesOverAFile) {
  const std::string book = version_one();
  const std::string before = file_bytes(book);
  write_file(book + ".v1-backup", "mine");
  const Cli r = zendra({"upgrade", book});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zendra: " + book + ".v1-backup exists; move it away first (it is never written over)\n");
  EXPECT_EQ(file_bytes(book + ".v1-backup"), "mine");
  EXPECT_EQ(file_bytes(book), before);
}

// An upgrade stopped at any step of its transaction leaves the version 1
// book as it was, and takes away its copy, so it can simply be run again.
TEST_F(JournalTest, AnUpgradeStoppedPartWayLeavesTheBookAsItWas) {
  for (const char* stop_at : {"copied", "deductions copied", "journal written"}) {
    SCOPED_TRACE(stop_at);
    const std::string book = version_one(std::string("stopped-") + stop_at[0] + ".book");
    const std::string before = file_bytes(book);
    const auto stop = [&](std::string_view step) {
      if (step == stop_at) throw std::runtime_error("stopped");
    };
    EXPECT_THROW(upgrade_book(book, {}, kDefaultBusyTimeoutMs, stop), std::runtime_error);
    EXPECT_EQ(file_bytes(book), before);
    EXPECT_FALSE(std::filesystem::exists(backup_path(book, 1)));
    EXPECT_EQ(Book(book, Access::kRead).version(), 1);
    EXPECT_EQ(zendra({"report", book, "--period", "2026-01", "--format", "csv"}).status, 0);
  }
}

// ---- the journal ------------------------------------------------------------------

// Every command that changes the book adds one entry, in order and chained;
// a dry run, a reader and a command that fails add none.
TEST_F(JournalTest, EachChangeAddsOneEntryAndNothingElseDoes) {
  const std::string book = two_months();
  ASSERT_EQ(zendra({"run", book, "--period", "2026-02", "--dry-run"}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2099-01"}).status, 2);
  ASSERT_EQ(zendra({"report", book}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-02", "--loan", "P-0000003"}).status, 0);
  const std::vector<std::string> entries = rows(book, "SELECT id, command, touched, replaced FROM journal ORDER BY id");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].substr(0, entries[0].find('|', 2)), "1|zendra init " + book + " --demo");
  EXPECT_NE(entries[1].find("|zendra run " + book + " --period 2026-01|stored the run of period 2026-01"),
            std::string::npos);
  // The partial run again keeps the figures of the run it replaced.
  EXPECT_NE(entries[3].find("loans run: P-0000003|replaced the run stored at "), std::string::npos) << entries[3];
  EXPECT_NE(entries[3].find(": 24 deductions, digest "), std::string::npos) << entries[3];
  EXPECT_TRUE(journal_findings_of(book).empty());

  const Cli head = zendra({"log", book, "--head"});
  EXPECT_EQ(head.out, rows(book, "SELECT hash FROM journal WHERE id = 4").at(0) + "\n");
  EXPECT_TRUE(journal_findings_of(book, {"--head", head.out.substr(0, kDigestDigits)}).empty());
  const Cli csv = zendra({"log", book, "--format", "csv"});
  EXPECT_EQ(lines_of(csv.out).at(0), "entry,at,user,command,touched,runs,replaced,previous,hash");
  EXPECT_EQ(lines_of(csv.out).size(), 5u);
  const Cli json = zendra({"log", book, "--format", "json"});
  EXPECT_EQ(lines_with(json.out, "\"entry\": ").size(), 4u);
}

// Each edit made behind the program's back is a finding that names the
// entry and the run.
struct Tampering {
  const char* name;
  const char* sql;
  std::vector<std::string> findings;
};

class Tampered : public JournalTest, public ::testing::WithParamInterface<Tampering> {};

TEST_P(Tampered, IsAFindingNamingTheEntryAndTheRun) {
  const std::string book = two_months();
  edit(book, GetParam().sql);
  EXPECT_EQ(journal_findings_of(book), GetParam().findings);
  EXPECT_EQ(zendra({"check", book}).status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Journal, Tampered,
    ::testing::Values(
        Tampering{"DeductionChanged",
                  "UPDATE deductions SET Valor = Valor + 1 WHERE rowid = (SELECT min(rowid) FROM deductions)",
                  {"run 2026-01/M: its 23 deductions do not hash to the digest of entry 2 (23 deductions): changed "
                   "outside zendra"}},
        Tampering{"DeductionAdded",
                  "INSERT INTO deductions SELECT run, loan, Concepto, Valor, kind FROM deductions WHERE run = 2 "
                  "LIMIT 1",
                  {"run 2026-02/M: its 25 deductions do not hash to the digest of entry 3 (24 deductions): changed "
                   "outside zendra"}},
        Tampering{"RunDeleted",
                  "DELETE FROM deductions WHERE run = 2; DELETE FROM trace_lines WHERE run = 2; "
                  "DELETE FROM filled_fields WHERE run = 2; DELETE FROM runs WHERE id = 2",
                  {"run 2026-02/M: named by entry 3 but no longer stored: deleted outside zendra"}},
        Tampering{"EntryRemoved",
                  "DELETE FROM journal WHERE id = 2",
                  {"journal entry 3: does not follow entry 1: an entry was removed, added or moved outside zendra",
                   "run 2026-01/M: stored with no journal entry naming it: stored outside zendra"}},
        Tampering{"LastEntryRemoved",
                  "DELETE FROM journal WHERE id = 3",
                  {"run 2026-02/M: stored with no journal entry naming it: stored outside zendra"}},
        Tampering{"EntryChanged",
                  "UPDATE journal SET user = 'someone else' WHERE id = 2",
                  {"journal entry 2: its fields do not hash to its digest: it was changed outside zendra"}},
        Tampering{"EntriesReordered",
                  "UPDATE journal SET id = -id WHERE id IN (2, 3); UPDATE journal SET id = 5 + id WHERE id < 0",
                  {"journal entry 2: its fields do not hash to its digest: it was changed outside zendra",
                   "journal entry 2: does not follow entry 1: an entry was removed, added or moved outside zendra",
                   "journal entry 3: its fields do not hash to its digest: it was changed outside zendra",
                   "journal entry 3: does not follow entry 2: an entry was removed, added or moved outside zendra"}}),
    [](const ::testing::TestParamInfo<Tampering>& p) { return std::string(p.param.name); });

// Someone who may write the file can change a deduction and write the whole
// chain anew so that it checks clean; a head noted before catches it.
TEST_F(JournalTest, ARewrittenChainIsCaughtByAHeadNotedBefore) {
  const std::string book = two_months();
  const std::string noted = zendra({"log", book, "--head"}).out.substr(0, kDigestDigits);
  edit(book, "UPDATE deductions SET Valor = 1 WHERE rowid = (SELECT min(rowid) FROM deductions)");
  {
    Book b(book, Access::kWrite);
    WriteTransaction t(b);
    std::string previous = chain_start();
    for (JournalEntry e : read_journal(b)) {
      std::vector<JournalRun> runs = runs_of(e.runs);
      for (JournalRun& r : runs) {
        const std::int64_t id = std::stoll(rows(book, "SELECT id FROM runs WHERE period = '" + r.period + "'").at(0));
        r = journal_run(b, id, r.period, r.type);
      }
      e.runs = runs_text(runs);
      e.previous = previous;
      e.hash = entry_digest(e);
      previous = e.hash;
      Statement(b, "UPDATE journal SET runs = ?, previous = ?, hash = ? WHERE id = ?")
          .bind(1, std::string_view(e.runs))
          .bind(2, std::string_view(e.previous))
          .bind(3, std::string_view(e.hash))
          .bind(4, e.id)
          .run();
    }
    t.commit();
  }
  EXPECT_TRUE(journal_findings_of(book).empty()) << "the rewritten chain checks clean on its own";
  EXPECT_EQ(journal_findings_of(book, {"--head", noted}),
            (std::vector<std::string>{"journal head: the journal neither ends in nor passes through " + noted +
                                      ": it was rewritten or replaced since that head was noted"}));
  const Cli bad = zendra({"check", book, "--head", "abc"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "zendra: --head \"abc\" is no journal digest (64 hexadecimal digits, as zendra log --head prints)\n");
}

// ---- closing and reopening ----------------------------------------------------------

// Closing January posts it as a host does: each loan whose interest by dates
// it posted counts February from the last day January counted to, not from
// the date before January; reopening puts the dates back.
TEST_F(JournalTest, ClosingMovesTheInterestDatesOnAndReopeningPutsThemBack) {
  const std::string book = path("demo.book");
  ASSERT_EQ(zendra({"init", book, "--demo"}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-01"}).status, 0);
  const std::string dates = "SELECT PRESTAMO, coalesce(F_Ult_Int, '') FROM loans ORDER BY id";
  const std::vector<std::string> before = rows(book, dates);
  const Cli closed = zendra({"close", book, "--period", "2026-01"});
  ASSERT_EQ(closed.status, 0) << closed.err;
  EXPECT_EQ(closed.out,
            "closed period 2026-01, payroll type M; 5 loans' last interest date moved on to the last interest day "
            "counted\n");
  // The interest by dates posted in January ran to 30 January (Dias_P 30);
  // the loans by period and those with nothing due keep their dates.
  const std::vector<std::string> after = rows(book, dates);
  std::vector<std::string> moved;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) moved.push_back(after[i]);
  }
  EXPECT_EQ(moved, (std::vector<std::string>{"P-0000005|2026-01-30", "P-0000006|2026-01-30", "P-0000008|2026-01-30",
                                             "P-0000009|2026-01-30", "P-0000010|2026-01-30"}));
  // February then counts 29 days, not 59 from 31 December.
  ASSERT_EQ(zendra({"run", book, "--period", "2026-02"}).status, 0);
  const Cli february = zendra({"explain", book, "--loan", "P-0000005", "--period", "2026-02"});
  EXPECT_NE(february.out.find("MSP:F_Ult_Int = 2026-01-30"), std::string::npos) << february.out;

  // What only reads still works on the closed period, and says it is closed.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"run", book, "--period", "2026-01", "--dry-run"},
        {"explain", book, "--loan", "P-0000005", "--period", "2026-01"},
        {"compare", book, "--from", "2026-01", "--to", "2026-02"}}) {
    EXPECT_EQ(zendra(args).status, 0) << args[0];
  }
  const Cli report = zendra({"report", book, "--period", "2026-01"});
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(report.err, "");
  EXPECT_EQ(report.out.rfind("Period 2026-01, payroll type M: closed since ", 0), 0) << report.out;

  // February has run since: January stays closed.
  const Cli later = zendra({"reopen", book, "--period", "2026-01", "--reason", "balance was wrong"});
  EXPECT_EQ(later.status, 2);
  EXPECT_EQ(later.err,
            "zendra: period 2026-01, payroll type M cannot be reopened: period 2026-02, a later period of the type, "
            "has run since it was closed\n");

  // February closed and reopened: its dates come back as they were.
  const std::vector<std::string> february_dates = rows(book, dates);
  ASSERT_EQ(zendra({"close", book, "--period", "2026-02"}).status, 0);
  EXPECT_NE(rows(book, dates), february_dates);
  const Cli reopened = zendra({"reopen", book, "--period", "2026-02", "--reason", "a loan was missing"});
  ASSERT_EQ(reopened.status, 0) << reopened.err;
  EXPECT_EQ(rows(book, dates), february_dates);
  EXPECT_EQ(rows(book, "SELECT state, reason FROM period_states WHERE period = '2026-02'"),
            (std::vector<std::string>{"open|a loan was missing"}));
  EXPECT_EQ(rows(book, "SELECT count(*) FROM journal"), (std::vector<std::string>{"6"}));
  EXPECT_TRUE(journal_findings_of(book).empty());
}

// A report says in itself whether its run is open, closed or reopened, and
// since when: the table in its heading line, the JSON in its "state", the
// HTML page in its header; the CSV stays the deductions only.
TEST_F(JournalTest, AReportShowsItsRunsStateInEveryFormatButTheCsv) {
  const std::string book = path("demo.book");
  ASSERT_EQ(zendra({"init", book, "--demo"}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-01"}).status, 0);
  const auto report = [&](const char* format) {
    const Cli r = zendra({"report", book, "--period", "2026-01", "--format", format});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
  };
  const std::string csv = report("csv");
  const auto since = [&] { return rows(book, "SELECT since FROM period_states").at(0); };
  struct Case {
    std::vector<std::string> change;  // what is done to the book first
    std::string table, json, html;    // what each format shows, SINCE for the time
  };
  const Case cases[] = {
      {{},
       "Period 2026-01, payroll type M: open\n",
       R"("state": {"closed": false, "since": null, "reason": null})",
       R"(<dd id="run-state">open</dd>)"},
      {{"close", book, "--period", "2026-01"},
       "Period 2026-01, payroll type M: closed since SINCE\n",
       R"("state": {"closed": true, "since": "SINCE", "reason": null})",
       R"(<dd id="run-state">closed since SINCE</dd>)"},
      {{"reopen", book, "--period", "2026-01", "--reason", "a <late> loan"},
       "Period 2026-01, payroll type M: open, reopened SINCE because \"a <late> loan\"\n",
       R"("state": {"closed": false, "since": "SINCE", "reason": "a <late> loan"})",
       R"(<dd id="run-state">open, reopened SINCE because &quot;a &lt;late&gt; loan&quot;</dd>)"},
  };
  for (const Case& c : cases) {
    if (!c.change.empty()) {
      ASSERT_EQ(zendra(c.change).status, 0) << c.change[0];
    }
    const auto at = [&](std::string text) {
      if (const auto i = text.find("SINCE"); i != std::string::npos) text.replace(i, 5, since());
      return text;
    };
    const std::string table = report("table");
    EXPECT_EQ(table.substr(0, table.find('\n') + 1), at(c.table));
    EXPECT_NE(report("json").find(at(c.json)), std::string::npos) << c.json;
    EXPECT_NE(report("html").find(at(c.html)), std::string::npos) << c.html;
    EXPECT_EQ(report("csv"), csv);
  }
}

// An export carries the period states and an import brings them in: the
// new book refuses to run the closed period as the old one does, while the
// journal stays with its book.
TEST_F(JournalTest, ExportAndImportCarryThePeriodStatesButNotTheJournal) {
  const std::string book = path("demo.book");
  ASSERT_EQ(zendra({"init", book, "--demo"}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-01"}).status, 0);
  ASSERT_EQ(zendra({"close", book, "--period", "2026-01"}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-02"}).status, 0);
  ASSERT_EQ(zendra({"close", book, "--period", "2026-02"}).status, 0);
  ASSERT_EQ(zendra({"reopen", book, "--period", "2026-02", "--reason", "a loan was missing"}).status, 0);
  const Cli scenario = zendra({"export", book, path("s.json")});
  ASSERT_EQ(scenario.status, 0) << scenario.err;

  const std::string copy = path("copy.book");
  ASSERT_EQ(zendra({"init", copy}).status, 0);
  const Cli imported = zendra({"import", copy, path("s.json")});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find(", 2 period states\n"), std::string::npos) << imported.out;
  const std::string states = "SELECT period, type, state, since, reason FROM period_states ORDER BY period";
  EXPECT_EQ(rows(copy, states), rows(book, states));
  EXPECT_EQ(zendra({"export", copy}).out, file_bytes(path("s.json")));

  const std::string since = rows(book, "SELECT since FROM period_states WHERE period = '2026-01'").at(0);
  EXPECT_EQ(zendra({"run", copy, "--period", "2026-01"}).err,
            "zendra: period 2026-01, payroll type M is closed since " + since +
                " and is not run again; reopen it first with: zendra reopen " + copy +
                " --period 2026-01 --type M --reason TEXT\n");
  // The copy's journal is its own: its init and the import.
  EXPECT_EQ(rows(copy, "SELECT count(*) FROM journal"), (std::vector<std::string>{"2"}));
  EXPECT_TRUE(journal_findings_of(copy).empty());

  // The copy never ran the period its imported state closes: reopening it
  // puts back no dates, and the period then runs.
  const Cli reopened = zendra({"reopen", copy, "--period", "2026-01", "--reason", "run it here"});
  ASSERT_EQ(reopened.status, 0) << reopened.err;
  EXPECT_EQ(rows(copy, "SELECT state, reason FROM period_states WHERE period = '2026-01'"),
            (std::vector<std::string>{"open|run it here"}));
  EXPECT_EQ(zendra({"run", copy, "--period", "2026-01"}).status, 0);
  EXPECT_TRUE(journal_findings_of(copy).empty());
}

// A run keeps, per loan, the fields it ran with and what the concept
// variables answered for the loan's class, however the book changes after.
TEST_F(JournalTest, ARunKeepsTheInputsItRanWith) {
  const std::string book = path("demo.book");
  ASSERT_EQ(zendra({"init", book, "--demo"}).status, 0);
  const std::string as_run =
      "EMPLEADO, CODIGO, coalesce(F_Ini_Int, ''), VALOR, Pag_Interes, I, Per_I, coalesce(F_Ult_Int, ''), Tasa_Seg, "
      "Calendar, balance";
  const std::vector<std::string> loans = rows(book, "SELECT " + as_run + " FROM loans ORDER BY id");
  ASSERT_EQ(zendra({"run", book, "--period", "2026-01"}).status, 0);
  edit(book, "UPDATE loans SET balance = balance + 1, VALOR = 1, EMPLEADO = 'X'");
  EXPECT_EQ(rows(book, "SELECT " + as_run + " FROM run_inputs ORDER BY loan"), loans);
  // The answers are the book's variables of each loan's class's concepts,
  // NULL where it has none.
  const auto answer = [](const char* concept_column, const char* key) {
    return std::string("coalesce((SELECT value FROM concept_variables v WHERE v.concept = c.") + concept_column +
           " AND v.key = '" + key + "'), 'none')";
  };
  EXPECT_EQ(rows(book,
                 "SELECT coalesce(TpCalcInt, 'none'), coalesce(DebugInt, 'none'), coalesce(Seguro, 'none') "
                 "FROM run_inputs i JOIN loan_classes c ON c.CODIGO = i.CODIGO ORDER BY i.loan"),
            rows(book, "SELECT " + answer("Cpt_Int", "MSP:TpCalcInt") + ", " + answer("Cpt_Int", "MSP:DebugInt") +
                           ", " + answer("Cpt_Seg", "Seguro") +
                           " FROM loans l JOIN loan_classes c ON c.CODIGO = l.CODIGO ORDER BY l.id"));
  EXPECT_NE(rows(book, "SELECT count(*) FROM run_inputs WHERE TpCalcInt IS NOT NULL"), (std::vector<std::string>{"0"}));
}

// Each refusal of close, reopen and a run of a closed period is one line,
// status 2, and changes nothing: no entry either.
TEST_F(JournalTest, RefusalsOfClosingAndReopeningChangeNothing) {
  const std::string book = path("demo.book");
  ASSERT_EQ(zendra({"init", book, "--demo"}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-01"}).status, 0);
  ASSERT_EQ(zendra({"close", book, "--period", "2026-01"}).status, 0);
  const std::string since = rows(book, "SELECT since FROM period_states").at(0);
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"close", book, "--period", "2026-02"},
       book + ": no stored run of period 2026-02, payroll type M to close (zendra run stores one)"},
      {{"close", book, "--period", "2026-01"}, "period 2026-01, payroll type M is closed already, since " + since},
      {{"run", book, "--period", "2026-01"},
       "period 2026-01, payroll type M is closed since " + since + " and is not run again; reopen it first with: " +
           "zendra reopen " + book + " --period 2026-01 --type M --reason TEXT"},
      {{"run", book, "--period", "2026-01", "--loan", "P-0000001"},
       "period 2026-01, payroll type M is closed since " + since + " and is not run again; reopen it first with: " +
           "zendra reopen " + book + " --period 2026-01 --type M --reason TEXT"},
      {{"reopen", book, "--period", "2026-01", "--reason", " \t "},
       "--reason is empty: say why the period is reopened"},
      {{"reopen", book, "--period", "2026-02", "--reason", "why"},
       "period 2026-02, payroll type M is not closed: nothing to reopen"},
  };
  const std::string before = file_bytes(book);
  for (const Case& c : cases) {
    const Cli r = zendra(c.args);
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.err, "zendra: " + c.line + "\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(file_bytes(book), before);
}

}  // namespace
}  // namespace zendra::workbench::testing
