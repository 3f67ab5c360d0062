// SPDX-License-Identifier: Apache-2.0
// Faults around a run, on real books through the built program: a bad
// scenario, a run killed part-way through, a second writer holding the lock,
// a file that is no loan book, a book that cannot be written. Each time the
// command says what is wrong in lines of its own, and the book keeps exactly
// what it held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "workbench/output/format.h"
#include "workbench/tests/support.h"
#include "workbench/text/error.h"

namespace zendra::workbench {
namespace {

using testing::BookTest;
using testing::Cli;
using testing::file_bytes;
using testing::lines_of;
using testing::Terminal;

// ---- what a book holds --------------------------------------------------------

// A digest of BYTES (64-bit FNV-1a), going on from H.
std::uint64_t digest(std::string_view bytes, std::uint64_t h = 14695981039346656037ULL) {
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return h;
}

// V as 16 hexadecimal digits.
std::string hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The bytes of the file at PATH; nothing when there is none.
std::optional<std::string> bytes_if_any(const std::string& path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  return file_bytes(path);
}

// A book's file and its two side files, byte for byte as they lie.
struct BookFiles {
  std::optional<std::string> book, wal, shm;
  bool operator==(const BookFiles&) const = default;
};

BookFiles files_of(const std::string& book) {
  return {bytes_if_any(book), bytes_if_any(book + "-wal"), bytes_if_any(book + "-shm")};
}

// Whether AFTER leaves the book as BEFORE had it: the same bytes in the
// book, and the same log beside it, or a new one that holds nothing. (A
// reader of a book in WAL mode makes the log and its shared-memory index
// when there are none and, read-only, cannot take them away; the index is
// made again from the log by every next user.)
::testing::AssertionResult left_alone(const BookFiles& before, const BookFiles& after) {
  if (after.book != before.book) return ::testing::AssertionFailure() << "the book's bytes changed";
  if (before.wal ? after.wal != before.wal : !after.wal.value_or("").empty()) {
    return ::testing::AssertionFailure() << "its log changed";
  }
  return ::testing::AssertionSuccess();
}

// Shown by size and digest, never byte by byte.
void PrintTo(const BookFiles& f, std::ostream* os) {
  const auto show = [](const std::optional<std::string>& b) {
    return b ? std::to_string(b->size()) + " bytes " + hex(digest(*b)) : std::string("none");
  };
  *os << "{book " << show(f.book) << ", -wal " << show(f.wal) << ", -shm " << show(f.shm) << "}";
}

// Everything the book at PATH holds, canonically: its application id and
// schema version, a digest of its schema, and each table as its row count and
// a digest of its rows in rowid order (every value with its type, reals by
// their bits). WITHOUT_TIMES leaves out the columns named "ran_at", and of
// the journal those that differ from one book or moment to another (its
// time, command line, words, and the chain's digests), keeping the runs each
// entry names with their digests. Opening
// it recovers a log left by a killed writer, as any next user's opening does.
using Dump = std::map<std::string, std::string>;

Dump dump_of(const std::string& path, bool without_times = false) {
  Dump out;
  sqlite3* db = nullptr;
  const auto query = [&](const std::string& sql, auto on_row) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      out["error"] = sql + ": " + sqlite3_errmsg(db);
      return;
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) on_row(s);
    if (rc != SQLITE_DONE) out["error"] = sql + ": " + sqlite3_errmsg(db);
    sqlite3_finalize(s);
  };
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    out["error"] = sqlite3_errmsg(db);
    sqlite3_close(db);
    return out;
  }
  for (const char* pragma : {"application_id", "user_version"}) {
    query(std::string("PRAGMA ") + pragma,
          [&](sqlite3_stmt* s) { out[pragma] = std::to_string(sqlite3_column_int64(s, 0)); });
  }
  std::vector<std::string> tables;
  std::uint64_t schema = digest("");
  // The text of column I, "" for NULL (an automatic index has no sql).
  const auto text = [](sqlite3_stmt* s, int i) {
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return std::string(chars ? chars : "");
  };
  query("SELECT type, name, sql FROM sqlite_schema ORDER BY name", [&](sqlite3_stmt* s) {
    for (int i = 0; i < 3; ++i) schema = digest(text(s, i) + '\n', schema);
    if (text(s, 0) == "table") tables.push_back(text(s, 1));
  });
  out["schema"] = hex(schema);
  for (const std::string& table : tables) {
    std::int64_t rows = 0;
    std::uint64_t h = digest("");
    query("SELECT * FROM \"" + table + "\" ORDER BY rowid", [&](sqlite3_stmt* s) {
      ++rows;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const std::string_view column = sqlite3_column_name(s, i);
        if (without_times && (column == "ran_at" || (table == "journal" && column != "runs" && column != "user"))) {
          continue;
        }
        const int type = sqlite3_column_type(s, i);
        std::string value(1, static_cast<char>('0' + type));
        if (type == SQLITE_INTEGER) {
          value += std::to_string(sqlite3_column_int64(s, i));
        } else if (type == SQLITE_FLOAT) {
          const double real = sqlite3_column_double(s, i);
          value.append(reinterpret_cast<const char*>(&real), sizeof real);
        } else if (type != SQLITE_NULL) {
          const auto* data = static_cast<const char*>(sqlite3_column_blob(s, i));
          value += std::to_string(sqlite3_column_bytes(s, i)) + ":";
          if (data) value.append(data, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
        }
        h = digest(value, h);
      }
    });
    out["table " + table] = std::to_string(rows) + " rows, " + hex(h);
  }
  sqlite3_close(db);
  return out;
}

// Runs SQL on a connection of its own to the book at PATH (made when there is
// none); returns it open,
// with no busy timeout (the caller closes it).
sqlite3* hold(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
  return db;
}

// The frames of the write-ahead log at PATH as it lies: how many belong to
// its current generation (their salts are the header's), and how many of
// those mark the end of a committed transaction.
struct LogFrames {
  std::int64_t frames = 0;
  std::int64_t commits = 0;
};

LogFrames frames_of(const std::string& path) {
  const std::string log = file_bytes(path);
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(log[at + i]);
    return v;
  };
  LogFrames f;
  if (log.size() < 32 || (u32(0) != 0x377f0682 && u32(0) != 0x377f0683)) return f;
  const std::size_t frame = 24 + std::size_t{u32(8)};
  for (std::size_t at = 32; at + frame <= log.size(); at += frame) {
    if (u32(at + 8) != u32(16) || u32(at + 12) != u32(20)) break;
    ++f.frames;
    if (u32(at + 4) != 0) ++f.commits;  // the book's size after the commit; 0 inside a transaction
  }
  return f;
}

// The loans done of TOTAL that the progress bar last showed in SHOWN
// ("\r[###...] 51456/200000 loans, ..."); 0 before it showed any.
std::int64_t loans_done(const std::string& shown, std::int64_t total) {
  const std::size_t at = shown.rfind("/" + std::to_string(total) + " loans");
  if (at == std::string::npos) return 0;
  std::size_t start = at;
  while (start > 0 && shown[start - 1] >= '0' && shown[start - 1] <= '9') --start;
  return std::strtoll(shown.c_str() + start, nullptr, 10);
}

// The line a command ends with when BOOK is locked after waiting MS.
std::string locked_line(const std::string& book, int ms) {
  return "zendra: " + book + " is locked by another process (waited " + std::to_string(ms) +
         " ms); nothing was changed, try again when it is free\n";
}

std::string read_only_line(const std::string& book, const std::string& command = "run") {
  return "zendra: " + book + " is read-only: cannot store anything in it" +
         (command == "run" ? " (run --dry-run stores nothing)" : "") + "\n";
}

// Under AddressSanitizer every loan costs some ten times as much: there the
// large books and scenarios are a quarter the size.
#ifdef __SANITIZE_ADDRESS__
constexpr int kScale = 4;
#else
constexpr int kScale = 1;
#endif

constexpr const char* kNewPeriod = R"({"periods": [{"id": "2026-09", "F_Ini": "2026-09-01", "F_Fin": "2026-09-30"}]})";

// A demo book with its run stored: loans, classes, deductions, trace lines
// and filled-in fields to lose.
class Faults : public BookTest {
 protected:
  std::string demo_book(const std::string& name = "demo.book") {
    std::string book = path(name);
    EXPECT_EQ(zendra({"init", book, "--demo"}).status, 0);
    EXPECT_EQ(zendra({"run", book}).status, 0);
    return book;
  }
};

// ---- scenarios ----------------------------------------------------------------

TEST_F(Faults, ABadScenarioIsRefusedWithThePlaceOfEachProblem) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"bad syntax",
       "{\n  \"loans\": [\n    {\"PRESTAMO\": \"L1\" \"CODIGO\": \"PER\"}\n  ]\n}\n",
       {"scenario: not valid JSON: parse error at line 3, column 30: syntax error while parsing object - unexpected "
        "string literal; expected '}'"}},
      {"cut short",
       "{\n  \"loans\": [\n    {\"PRESTAMO\": \"L1\", \"CODIGO\": \"PER\", \"VALOR\": 1000,\n",
       {"scenario: not valid JSON: parse error at line 4, column 1: syntax error while parsing object key - unexpected "
        "end of input; expected string literal"}},
      {"empty",
       "",
       {"scenario: not valid JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected end "
        "of input; expected '[', '{', or a literal"}},
      // What follows a NUL byte would go unread.
      {"a NUL byte after the document",
       std::string(R"({"loans": [{"PRESTAMO": "L1", "CODIGO": "PER"}]})"
                   "\n") +
           '\0' + R"({"loans": []})",
       {"scenario: not valid JSON: a NUL byte at line 2, column 1"}},
      {"wrong types",
       R"({"payroll_types": [{"id": 5, "Dias_P": "30"}],
           "loans": [{"PRESTAMO": "L1", "CODIGO": "PER", "VALOR": "1000", "I": true, "Per_I": "30", "balance": {"v": 1}}]})",
       {"payroll_types[0].id: expected a text, found a number",
        "payroll_types[0].Dias_P: expected a number, found a text", "loans[0].VALOR: expected a number, found a text",
        "loans[0].I: expected a number, found true or false", "loans[0].Per_I: expected a whole number, found a text",
        "loans[0].balance: expected a number, found an object"}},
      {"numbers beyond their range",
       R"({"loans": [{"PRESTAMO": "L1", "CODIGO": "PER", "VALOR": 1e999, "I": -1e400, "Per_I": 3000000000}]})",
       {"loans[0].VALOR: 1e999 is no finite number", "loans[0].I: -1e400 is no finite number",
        "loans[0].Per_I: 3000000000 is out of the whole-number range (-2147483648 to 2147483647)"}},
      {"texts beyond their rooms",
       R"({"loan_classes": [{"CODIGO": "K123456789", "Cpt_Int": "INTER"}],
           "loans": [{"PRESTAMO": "L12345678901234567890123456789012345678901234567890123456", "CODIGO": "PER",
                      "EMPLEADO": "ÑÑÑÑÑÑÑÑÑÑÑ", "Pag_Interes": "AV",
                      "Calendar": "JJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJ"}]})",
       {"loan_classes[0].CODIGO: 10 characters, at most 9 fit", "loan_classes[0].Cpt_Int: 5 characters, at most 4 fit",
        "loans[0].EMPLEADO: 22 bytes of UTF-8, at most 20 fit", "loans[0].PRESTAMO: 57 characters, at most 56 fit",
        "loans[0].Pag_Interes: 2 characters, at most 1 fit", "loans[0].Calendar: 71 characters, at most 70 fit"}},
      {"arrays and objects swapped",
       R"({"periods": {"id": "2026-09"}, "loans": [["L1", "PER"], {"PRESTAMO": "L2", "CODIGO": "PER"}, 7]})",
       {"periods: expected an array, found an object", "loans[0]: expected an object, found an array",
        "loans[2]: expected an object, found a number"}},
      {"an array for the whole", "[]", {"scenario: expected an object, found an array"}},
  };
  const std::string book = demo_book();
  const BookFiles before = files_of(book);
  const Dump held = dump_of(book);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_file(path("bad.json"), c.text);
    const Cli r = zendra({"import", book, path("bad.json")});
    EXPECT_EQ(r.status, 2);
    std::vector<std::string> lines = c.problems;
    lines.push_back("zendra: " + path("bad.json") + ": " + std::to_string(c.problems.size()) +
                    (c.problems.size() == 1 ? " problem" : " problems") + "; nothing was imported");
    EXPECT_EQ(lines_of(r.err), lines);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files_of(book), before);
  }
  EXPECT_EQ(dump_of(book), held);
}

// A scenario of many loans, 8 MiB or more, of which two are bad: one holds
// no date, the last takes the name of loans[7]; and the two lines that
// refuse it.
struct HugeBadScenario {
  static constexpr int kLoans = 50000 / kScale;
  static constexpr int kNoDate = kLoans * 5 / 8;
  std::string text;
  HugeBadScenario() {
    text = R"({"periods": [{"id": "2026-09", "F_Ini": "2026-09-01", "F_Fin": "2026-09-30"}], "loans": [)";
    // One loan by dates, due in the period.
    const auto loan = [](int i, const std::string& name, const std::string& last_interest) {
      return R"({"EMPLEADO": "E)" + std::to_string(i) + R"(", "PRESTAMO": ")" + name +
             R"(", "CODIGO": "FEC", "F_Ini_Int": "2025-12-31", "VALOR": 10000, "Pag_Interes": "A", "I": 24, )"
             R"("Per_I": 30, "F_Ult_Int": )" +
             last_interest + R"(, "Tasa_Seg": 3, "Calendar": "J", "balance": 9000.5})";
    };
    for (int i = 0; i < kLoans; ++i) {
      text += i ? ",\n" : "\n";
      const std::string name = i == kLoans - 1 ? std::string("H7") : std::string("H").append(std::to_string(i));
      text += loan(i, name, i == kNoDate ? R"("2026-02-30")" : "null");
    }
    text += "]}\n";
  }
  std::vector<std::string> problems(const std::string& file) const {
    return {"loans[" + std::to_string(kNoDate) + R"(].F_Ult_Int: "2026-02-30" is no date)",
            "loans[" + std::to_string(kLoans - 1) + R"(].PRESTAMO: "H7" is already used by loans[7])",
            "zendra: " + file + ": 2 problems; nothing was imported"};
  }
  // The same scenario mended.
  void mend() {
    text.replace(text.find(R"("2026-02-30")"), 12, "null");
    text.replace(text.rfind(R"("PRESTAMO": "H7")"), 16, R"("PRESTAMO": "HZ")");
  }
};

TEST_F(Faults, AHugeScenarioWithTwoBadLoansAmongManyIsRefusedWhole) {
  HugeBadScenario scenario;
  ASSERT_GT(scenario.text.size(), (std::size_t{8} << 20) / kScale);
  testing::write_file(path("huge.json"), scenario.text);
  const std::string book = demo_book();
  const BookFiles before = files_of(book);

  const Cli r = zendra({"import", book, path("huge.json")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines_of(r.err), scenario.problems(path("huge.json")));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(files_of(book), before);

  // Mended, the same file goes in whole.
  scenario.mend();
  testing::write_file(path("huge.json"), scenario.text);
  const Cli mended = zendra({"import", book, path("huge.json")});
  EXPECT_EQ(mended.status, 0) << mended.err;
  EXPECT_EQ(mended.out, book + ": imported 1 period, 0 payroll types, 0 loan classes, 0 concept variables, " +
                            std::to_string(HugeBadScenario::kLoans) + " loans\n");
}

// The loans of a scenario into a book that holds none yet, far more than
// the engine keeps in memory before it writes to the log: the book, and the
// log beside it if there was one, are as they were when the scenario is
// refused at its end.
class HugeScenarioIntoANewBook : public Faults, public ::testing::WithParamInterface<bool> {};

TEST_P(HugeScenarioIntoANewBook, RefusedAtItsEndLeavesTheBookAndItsLogAsTheyWere) {
  HugeBadScenario scenario;
  testing::write_file(path("huge.json"), scenario.text);
  const std::string book = path("new.book");
  ASSERT_EQ(zendra({"init", book}).status, 0);
  testing::write_file(path("class.json"), R"({"loan_classes": [{"CODIGO": "FEC"}]})");
  ASSERT_EQ(zendra({"import", book, path("class.json")}).status, 0);
  if (GetParam()) {
    // A log that holds a commit not yet folded into the book, as a writer
    // that did not close leaves it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(book.c_str(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE loan_classes SET Vlr_I_Exc = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_FALSE(file_bytes(book + "-wal").empty());
  }
  const BookFiles before = files_of(book);

  const Cli r = zendra({"import", book, path("huge.json")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines_of(r.err), scenario.problems(path("huge.json")));
  EXPECT_TRUE(left_alone(before, files_of(book)));

  scenario.mend();
  testing::write_file(path("huge.json"), scenario.text);
  const Cli mended = zendra({"import", book, path("huge.json")});
  EXPECT_EQ(mended.status, 0) << mended.err;
  const std::string n = std::to_string(HugeBadScenario::kLoans);
  EXPECT_EQ(rows(book, "SELECT count(*), min(id), max(id) FROM loans"), std::vector<std::string>{n + "|1|" + n});
}

INSTANTIATE_TEST_SUITE_P(Faults, HugeScenarioIntoANewBook, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "WithALogBeside" : "WithNoLog"; });

// ---- a run killed part-way ----------------------------------------------------

TEST_F(Faults, ARunKilledPartWayLeavesTheBookAsItWasAndRunsAgainInFull) {
  // A large book with a stored run and new balances since, so that the next
  // run replaces every deduction the book holds.
  constexpr std::int64_t kLoans = 200000 / kScale;
  const std::string prepared = path("prepared.book");
  ASSERT_EQ(zendra({"init", prepared, "--loans", std::to_string(kLoans)}).status, 0);
  ASSERT_EQ(zendra({"run", prepared}).status, 0);
  sqlite3_close(hold(prepared, "UPDATE loans SET balance = balance * 2"));
  ASSERT_FALSE(std::filesystem::exists(prepared + "-wal"));  // all in its one file: a copy is whole
  const Dump before = dump_of(prepared);
  const Cli reported = zendra({"report", prepared, "--format", "csv"});
  ASSERT_EQ(reported.status, 0);

  // What the run gives when nothing stops it.
  std::filesystem::copy_file(prepared, path("reference.book"));
  ASSERT_EQ(zendra({"run", path("reference.book")}).status, 0);
  const Dump full = dump_of(path("reference.book"), true);
  ASSERT_NE(full.at("table deductions"), before.at("table deductions"));

  // Killed a quarter of the way through; then, run again, killed well past
  // half-way; then run again to the end.
  const std::string book = path("killed.book");
  std::filesystem::copy_file(prepared, book);
  for (const std::int64_t kill_at : {kLoans / 4, kLoans * 3 / 5}) {
    SCOPED_TRACE("killed at " + std::to_string(kill_at) + " loans");
    const Terminal terminal;
    ASSERT_FALSE(terminal.name().empty()) << "no pseudo-terminal for the progress bar";
    const pid_t pid = testing::start_zendra({"run", book}, folder_, "/dev/null", terminal.name());
    ASSERT_GT(pid, 0);
    std::string shown;
    bool running = true;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (running && loans_done(shown, kLoans) < kill_at && std::chrono::steady_clock::now() < give_up) {
      terminal.read_into(shown);
      int wstatus = 0;
      running = ::waitpid(pid, &wstatus, WNOHANG) == 0;
    }
    ASSERT_TRUE(running) << "the run ended before the kill";
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_EQ(testing::wait_for(pid), 128 + SIGKILL) << "the run ended before the kill";
    ASSERT_GE(loans_done(shown, kLoans), kill_at);
    // The kill landed inside the run's one transaction: its pages are in the
    // log, and none of them ends a committed transaction.
    const LogFrames log = frames_of(book + "-wal");
    EXPECT_GT(log.frames, 0);
    EXPECT_EQ(log.commits, 0);
    EXPECT_EQ(file_bytes(path(".stdout")), "");

    // The next user of the book sees it as it was, the run's stored results
    // first of all.
    const Cli after = zendra({"report", book, "--format", "csv"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(after.out == reported.out) << "the report after the kill differs";
    EXPECT_EQ(dump_of(book), before);
  }
  const Cli again = zendra({"run", book});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(dump_of(book, true), full);
}

// ---- a book moved or replaced during a run ------------------------------------

// What SQLite's integrity check says of the book at PATH: "ok" when whole.
std::string integrity_of(const std::string& path) {
  sqlite3* db = nullptr;
  std::string said = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      said = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    } else {
      said = sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return said;
}

// What happens to the book's name while a run works on it.
enum class WhileRunning { kMovedAway, kReplaced };

void PrintTo(WhileRunning w, std::ostream* os) { *os << (w == WhileRunning::kMovedAway ? "moved away" : "replaced"); }

class BookMovedDuringARun : public Faults, public ::testing::WithParamInterface<WhileRunning> {};

TEST_P(BookMovedDuringARun, StoresNothingAndSaysSo) {
  constexpr std::int64_t kLoans = 100000 / kScale;
  const std::string book = path("run.book");
  ASSERT_EQ(zendra({"init", book, "--loans", std::to_string(kLoans)}).status, 0);
  ASSERT_EQ(zendra({"run", book}).status, 0);
  sqlite3_close(hold(book, "UPDATE loans SET balance = balance * 2"));
  const Dump before = dump_of(book);
  // The book put in its place: another one, whole in its one file.
  const std::string other = path("other.book");
  ASSERT_EQ(zendra({"init", other, "--demo"}).status, 0);
  const Dump other_before = dump_of(other);
  ASSERT_FALSE(std::filesystem::exists(other + "-wal"));

  const Terminal terminal;
  ASSERT_FALSE(terminal.name().empty()) << "no pseudo-terminal for the progress bar";
  const pid_t pid = testing::start_zendra({"run", book}, folder_, "/dev/null", terminal.name());
  ASSERT_GT(pid, 0);
  std::string shown;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (loans_done(shown, kLoans) < kLoans / 4 && std::chrono::steady_clock::now() < give_up) {
    terminal.read_into(shown);
  }
  ASSERT_GE(loans_done(shown, kLoans), kLoans / 4);
  const std::string moved = path("moved.book");
  if (GetParam() == WhileRunning::kMovedAway) {
    ASSERT_EQ(std::rename(book.c_str(), moved.c_str()), 0);
  } else {
    ASSERT_EQ(std::rename(other.c_str(), book.c_str()), 0);
  }
  int status = -1;
  while ((status = testing::wait_for_nohang(pid)) < 0 && std::chrono::steady_clock::now() < give_up) {
    terminal.read_into(shown);
  }
  for (int i = 0; i < 10; ++i) terminal.read_into(shown);
  EXPECT_EQ(status, 1);
  EXPECT_NE(shown.find(book + " was moved or replaced while this command worked on it; nothing was stored"),
            std::string::npos)
      << shown.substr(shown.size() > 400 ? shown.size() - 400 : 0);
  EXPECT_EQ(shown.find("stored the run"), std::string::npos);
  if (GetParam() == WhileRunning::kMovedAway) {
    EXPECT_EQ(dump_of(moved), before);
  } else {
    // The book put there keeps its rows and receives no log of the other.
    EXPECT_EQ(integrity_of(book), "ok");
    EXPECT_EQ(dump_of(book), other_before);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, BookMovedDuringARun,
                         ::testing::Values(WhileRunning::kMovedAway, WhileRunning::kReplaced),
                         [](const ::testing::TestParamInfo<WhileRunning>& p) {
                           return p.param == WhileRunning::kMovedAway ? "MovedAway" : "Replaced";
                         });

// A run again replaces the earlier run's rows loan by loan as it goes: no
// run, first or again, shows a step of its own that removes them.
TEST_F(Faults, NoRunShowsAStepThatRemovesTheRowsOfTheEarlierRun) {
  const std::string book = path("rows.book");
  ASSERT_EQ(zendra({"init", book, "--demo"}).status, 0);
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "again" : "first");
    const Terminal terminal;
    ASSERT_FALSE(terminal.name().empty()) << "no pseudo-terminal for the progress bar";
    const pid_t pid =
        testing::start_zendra({"run", book, "--period", "2026-02"}, folder_, "/dev/null", terminal.name());
    std::string shown;
    int status = -1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while ((status = testing::wait_for_nohang(pid)) < 0 && std::chrono::steady_clock::now() < give_up) {
      terminal.read_into(shown);
    }
    for (int i = 0; i < 10; ++i) terminal.read_into(shown);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_EQ(shown.find("removing the rows of the earlier run"), std::string::npos) << shown;
  }
}

// ---- a full device --------------------------------------------------------------

TEST_F(Faults, AFullDeviceIsNamedSoInEveryFormatAndARunSaysItsRunIsStored) {
  // Enough loans that every format's output is far past a stream's buffer.
  const std::string book = path("full.book");
  ASSERT_EQ(zendra({"init", book, "--loans", "3000"}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-01"}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-02"}).status, 0);
  for (const FormatEntry& entry : formats()) {
    const std::string format(entry.name);
    const std::vector<std::vector<std::string>> commands = {
        {"report", book, "--period", "2026-01", "--format", format},
        {"compare", book, "--from", "2026-01", "--to", "2026-02", "--format", format},
        {"run", book, "--period", "2026-02", "--format", format, "--dry-run"},
        {"run", book, "--period", "2026-02", "--format", format, "--trace"},
        {"export", book},
    };
    for (const auto& command : commands) {
      for (const bool named : {false, true}) {
        // A format that writes only a named file refuses standard output first.
        if (!named && entry.file_only && command[0] != "export") continue;
        std::vector<std::string> args = command;
        if (named && command[0] != "export") args.emplace_back("--output");
        if (named) args.emplace_back("/dev/full");
        std::string shown_args;
        for (const std::string& a : args) shown_args += " " + a;
        SCOPED_TRACE(shown_args);
        const Cli r = named ? zendra(args) : testing::run_zendra_onto(args, folder_, "/dev/full");
        EXPECT_EQ(r.status, 1) << r.err;
        ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
        const std::string shown = named ? "/dev/full" : "standard output";
        EXPECT_EQ(r.err.rfind("zendra: " + shown + ": cannot write: no space left on device", 0), 0u) << r.err;
        const bool stored = command[0] == "run" && command.back() != "--dry-run";
        const std::string reprint = "the run is stored all the same, print it again with: zendra report " + book +
                                    " --period 2026-02 --type M" + (format == "table" ? "" : " --format " + format) +
                                    " --trace" + (named ? " --output /dev/full" : "");
        EXPECT_EQ(r.err.find(reprint) != std::string::npos, stored) << r.err;
      }
    }
  }
  // What the line says prints the run that was stored.
  const Cli reprinted = zendra({"report", book, "--period", "2026-02", "--type", "M", "--format", "csv"});
  EXPECT_EQ(reprinted.status, 0);
  EXPECT_EQ(reprinted.out, zendra({"run", book, "--period", "2026-02", "--format", "csv", "--dry-run"}).out);
}

// ---- a locked book ------------------------------------------------------------

TEST_F(Faults, ALockedBookMakesARunWaitABoundedTimeThenFailChangingNothing) {
  testing::write_file(path("new.json"), kNewPeriod);
  const std::string book = demo_book();
  const Dump before = dump_of(book);
  const Cli reported = zendra({"report", book});
  struct Case {
    const char* holder;  // what the other writer runs and holds
    std::vector<std::string> args;
    int waited_ms;
    bool readers_go_on;  // a reader is never kept waiting by a writer
  };
  const Case cases[] = {
      // The default wait.
      {"BEGIN IMMEDIATE; INSERT INTO periods (id) VALUES ('X')", {"run", book}, kDefaultBusyTimeoutMs, true},
      {"BEGIN EXCLUSIVE; UPDATE loans SET VALOR = 0", {"run", book, "--busy-timeout", "400"}, 400, true},
      {"BEGIN IMMEDIATE; DELETE FROM deductions",
       {"import", book, path("new.json"), "--busy-timeout", "400"},
       400,
       true},
      // A writer that keeps the whole book to itself keeps out even a dry run.
      {"PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE loans SET VALOR = 0",
       {"run", book, "--dry-run", "--busy-timeout", "400"},
       400,
       false},
      // So every reader, each for the time it is given.
      {"PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE loans SET VALOR = 1",
       {"report", book, "--busy-timeout", "300"},
       300,
       false},
      {"PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE loans SET VALOR = 2",
       {"export", book, "--busy-timeout", "300"},
       300,
       false},
      {"PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE loans SET VALOR = 3",
       {"check", book, "--busy-timeout", "300"},
       300,
       false},
      {"PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE loans SET VALOR = 4",
       {"explain", book, "--loan", "P-0000001", "--busy-timeout", "300"},
       300,
       false},
      {"PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE loans SET VALOR = 5",
       {"compare", book, "--from", "2026-01", "--to", "2026-02", "--busy-timeout", "300"},
       300,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    sqlite3* other = hold(book, c.holder);

    const auto start = std::chrono::steady_clock::now();
    const Cli r = zendra(c.args);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, locked_line(book, c.waited_ms));
    EXPECT_EQ(r.out, "");
    EXPECT_GE(waited, std::chrono::milliseconds(c.waited_ms * 9 / 10));
    EXPECT_LT(waited, std::chrono::seconds(30));
    if (c.readers_go_on) {
      const Cli read = zendra({"report", book});
      EXPECT_EQ(read.status, 0) << read.err;
      EXPECT_EQ(read.out, reported.out);
    }

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(dump_of(book), before);
  }
  // Free again, the book takes the run.
  const Cli r = zendra({"run", book});
  EXPECT_EQ(r.status, 0) << r.err;
}

// ---- files that are no loan book ----------------------------------------------

TEST_F(Faults, AFileThatIsNoLoanBookIsRefusedByEveryCommandAndLeftAlone) {
  std::mt19937 random(7);
  const auto random_bytes = [&](std::size_t n) {
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    return bytes;
  };
  const std::string noise = path("noise.book");
  testing::write_file(noise, random_bytes(65536));
  const std::string headed = path("headed.book");
  testing::write_file(headed, std::string("SQLite format 3\0", 16) + random_bytes(8176));
  const std::string nothing = path("nothing.book");
  testing::write_file(nothing, "");
  const std::string empty = path("empty.db");
  sqlite3_close(hold(empty, "CREATE TABLE t (x); DROP TABLE t"));
  const std::string other = path("other.db");
  sqlite3_close(hold(other, "CREATE TABLE loans (PRESTAMO TEXT); INSERT INTO loans VALUES ('P-0000001')"));
  const std::string newer = demo_book("newer.book");
  sqlite3_close(hold(newer, "PRAGMA user_version = 3"));
  const std::string older = demo_book("older.book");
  sqlite3_close(hold(older, "PRAGMA user_version = 0"));
  testing::write_file(path("new.json"), kNewPeriod);

  struct Case {
    std::string book;
    std::string why;
  };
  const Case cases[] = {
      {noise, "is not a loan book (not a SQLite database)"},
      {headed, "is not a loan book (not a SQLite database)"},
      {nothing, "is not a loan book"},
      {empty, "is not a loan book"},
      {other, "is not a loan book"},
      {newer, "was made by a newer zendra (schema version 3); this one reads books up to version 2"},
      {older, "is a loan book of schema version 0; this zendra reads versions 1 to 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.book);
    const BookFiles before = files_of(c.book);
    const std::vector<std::string> commands[] = {
        {"run", c.book},    {"run", c.book, "--dry-run"}, {"import", c.book, path("new.json")},
        {"export", c.book}, {"report", c.book},           {"explain", c.book, "--loan", "P-0000001"},
        {"check", c.book},
    };
    for (const auto& args : commands) {
      const Cli r = zendra(args);
      EXPECT_EQ(r.status, 2) << args[0];
      EXPECT_EQ(r.err, "zendra: " + c.book + " " + c.why + "\n");
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(left_alone(before, files_of(c.book))) << args[0];
    }
  }
}

// ---- a book that cannot be written --------------------------------------------

enum class ReadOnlyBy { kFileMode, kImmutableFile, kReadOnlyMount };

// Shown by name in test listings.
void PrintTo(ReadOnlyBy by, std::ostream* os) {
  *os << (by == ReadOnlyBy::kFileMode        ? "file mode"
          : by == ReadOnlyBy::kImmutableFile ? "immutable file"
                                             : "read-only mount");
}

// Sets or clears the immutable attribute of the file at PATH, which binds
// root too; false where the file system or the user's privileges allow it not.
bool set_immutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// The mount flags of the file system holding PATH that a bind mount must
// keep when it is mounted again read-only.
unsigned long kept_mount_flags(const std::string& path) {
  struct statvfs fs;
  if (::statvfs(path.c_str(), &fs) != 0) return 0;
  unsigned long flags = 0;
  if (fs.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (fs.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (fs.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (fs.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (fs.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (fs.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  return flags;
}

// Writes TEXT into the file at PATH; false when it cannot.
bool write_proc(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Runs zendra with ARGS as run_zendra does, but in a mount namespace of its
// own where the folder READ_ONLY is mounted read-only over itself (as root;
// as another user, inside a user namespace of its own). Nothing when this
// system allows neither.
std::optional<Cli> run_on_read_only_mount(const std::vector<std::string>& args, const std::string& read_only,
                                          const std::string& folder) {
  // Everything the child needs is made before it is forked.
  testing::ZendraArgv argv(args);
  const std::string out_path = folder + "/.stdout";
  const std::string err_path = folder + "/.stderr";
  const uid_t uid = ::geteuid();
  const std::string uid_map = "0 " + std::to_string(uid) + " 1";
  const std::string gid_map = "0 " + std::to_string(::getegid()) + " 1";
  const unsigned long kept = kept_mount_flags(read_only);
  int failed_setup[2];
  if (::pipe2(failed_setup, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(failed_setup[0]);
    const auto give_up = [&] {
      const char no = 1;
      [[maybe_unused]] const auto n = ::write(failed_setup[1], &no, 1);
      ::_exit(127);
    };
    if (uid != 0) {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write_proc("/proc/self/setgroups", "deny") ||
          !write_proc("/proc/self/uid_map", uid_map) || !write_proc("/proc/self/gid_map", gid_map)) {
        give_up();
      }
    } else if (::unshare(CLONE_NEWNS) != 0) {
      give_up();
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(read_only.c_str(), read_only.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, read_only.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | kept, nullptr) != 0) {
      give_up();
    }
    // Honestly read-only, for root too.
    if (::access(read_only.c_str(), W_OK) == 0 || errno != EROFS) give_up();
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) give_up();
    ::execv(ZENDRA_EXE, argv.data());
    give_up();
  }
  ::close(failed_setup[1]);
  char byte = 0;
  const bool started = pid > 0 && ::read(failed_setup[0], &byte, 1) == 0;
  ::close(failed_setup[0]);
  const int status = testing::wait_for(pid);
  if (!started) return std::nullopt;
  return testing::finished(status, folder);
}

class ReadOnlyBook : public BookTest, public ::testing::WithParamInterface<ReadOnlyBy> {
 protected:
  void TearDown() override {
    if (immutable_) set_immutable(book_, false);
    BookTest::TearDown();
  }

  // Runs zendra with ARGS where the book is read-only.
  Cli on_book(const std::vector<std::string>& args) {
    if (GetParam() != ReadOnlyBy::kReadOnlyMount) return zendra(args);
    auto r = run_on_read_only_mount(args, path("ro"), folder_);
    EXPECT_TRUE(r.has_value());
    return r.value_or(Cli{});
  }

  std::string book_;
  bool immutable_ = false;
};

TEST_P(ReadOnlyBook, RefusesToStoreAndStillReportsExplainsAndChecks) {
  std::filesystem::create_directory(path("ro"));
  book_ = path("ro/demo.book");
  ASSERT_EQ(zendra({"init", book_, "--demo"}).status, 0);
  ASSERT_EQ(zendra({"run", book_}).status, 0);
  testing::write_file(path("new.json"), kNewPeriod);
  const std::vector<std::string> reads[] = {
      {"report", book_},
      {"report", book_, "--format", "json"},
      {"explain", book_, "--loan", "P-0000001"},
      {"check", book_},
      {"export", book_},
      {"run", book_, "--dry-run"},
  };
  std::vector<Cli> writable;
  for (const auto& args : reads) writable.push_back(zendra(args));
  const BookFiles before = files_of(book_);

  switch (GetParam()) {
    case ReadOnlyBy::kFileMode:
      if (::geteuid() == 0) GTEST_SKIP() << "file modes do not bind root (the other cases do)";
      ASSERT_EQ(::chmod(book_.c_str(), 0444), 0);
      break;
    case ReadOnlyBy::kImmutableFile:
      if (!set_immutable(book_, true)) GTEST_SKIP() << "cannot make a file immutable here: " << std::strerror(errno);
      immutable_ = true;
      break;
    case ReadOnlyBy::kReadOnlyMount:
      if (!run_on_read_only_mount({"--help"}, path("ro"), folder_)) {
        GTEST_SKIP() << "no mount namespace of its own for a test here";
      }
      break;
  }
  if (GetParam() != ReadOnlyBy::kReadOnlyMount) {
    ASSERT_NE(::access(book_.c_str(), W_OK), 0);
  }

  for (const std::vector<std::string>& args : {std::vector<std::string>{"run", book_},
                                               {"run", book_, "--loan", "P-0000001", "--trace"},
                                               {"import", book_, path("new.json")}}) {
    const Cli r = on_book(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, read_only_line(book_, args[0]));
    EXPECT_EQ(r.out, "");
  }
  for (std::size_t i = 0; i < std::size(reads); ++i) {
    SCOPED_TRACE(reads[i][0]);
    const Cli r = on_book(reads[i]);
    EXPECT_EQ(r.status, writable[i].status);
    EXPECT_EQ(r.out, writable[i].out);
    EXPECT_EQ(r.err, writable[i].err);
  }
  EXPECT_TRUE(left_alone(before, files_of(book_)));
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadOnlyBook,
                         ::testing::Values(ReadOnlyBy::kFileMode, ReadOnlyBy::kImmutableFile,
                                           ReadOnlyBy::kReadOnlyMount),
                         [](const ::testing::TestParamInfo<ReadOnlyBy>& param) {
                           switch (param.param) {
                             case ReadOnlyBy::kFileMode: return "ByFileMode";
                             case ReadOnlyBy::kImmutableFile: return "ByImmutableFile";
                             case ReadOnlyBy::kReadOnlyMount: return "ByReadOnlyMount";
                           }
                           return "";
                         });

// Whether a book read as it lies on disk (the read-only fallback) is changed
// by a writer with another view of it while it is read.
enum class WhileRead { kLeftAlone, kChanged };

void PrintTo(WhileRead w, std::ostream* os) { *os << (w == WhileRead::kLeftAlone ? "left alone" : "changed"); }

class ReadAsItLies : public Faults, public ::testing::WithParamInterface<WhileRead> {};

// Makes READ_ONLY a read-only bind mount in a mount namespace of this
// process's own (a user namespace too when not root); false when the system
// allows it not.
bool enter_read_only_mount(const std::string& read_only, uid_t uid, gid_t gid) {
  if (uid != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write_proc("/proc/self/setgroups", "deny") ||
        !write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  const unsigned long kept = kept_mount_flags(read_only);
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(read_only.c_str(), read_only.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, read_only.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | kept, nullptr) == 0 &&
         ::access(read_only.c_str(), W_OK) != 0 && errno == EROFS;
}

TEST_P(ReadAsItLies, ABookChangedWhileReadIsRefusedNeverReadTorn) {
  std::filesystem::create_directory(path("ro"));
  const std::string book = demo_book("ro/demo.book");
  if (!run_on_read_only_mount({"--help"}, path("ro"), folder_)) {
    GTEST_SKIP() << "no mount namespace of its own for a test here";
  }
  int reading[2], go_on[2];
  ASSERT_EQ(::pipe(reading), 0);
  ASSERT_EQ(::pipe(go_on), 0);
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Exit status: 0 refused as changed, 1 read through, 2 another failure, 3 no namespace.
    if (!enter_read_only_mount(path("ro"), uid, gid)) ::_exit(3);
    int status = 2;
    try {
      Book b(book, Access::kRead);
      b.begin_read();
      b.periods();
      char byte = 1;
      if (::write(reading[1], &byte, 1) != 1 || ::read(go_on[0], &byte, 1) != 1) ::_exit(2);
      b.loan_count();
      b.end_read();
      status = 1;
    } catch (const Error& f) {
      status = std::string(f.what()).find(
                   "changed while it was read (it is read as it lies on disk, without "
                   "locks); try again") != std::string::npos
                   ? 0
                   : 2;
    }
    ::_exit(status);
  }
  ASSERT_GT(pid, 0);
  char byte = 0;
  ASSERT_EQ(::read(reading[0], &byte, 1), 1);
  if (GetParam() == WhileRead::kChanged) {
    // A writer with the writable view stores a run, folding it into the book.
    EXPECT_EQ(zendra({"run", book, "--loan", "P-0000001"}).status, 0);
  }
  ASSERT_EQ(::write(go_on[1], &byte, 1), 1);
  const int status = testing::wait_for(pid);
  for (const int fd : {reading[0], reading[1], go_on[0], go_on[1]}) ::close(fd);
  if (status == 3) GTEST_SKIP() << "no mount namespace of its own for a test here";
  EXPECT_EQ(status, GetParam() == WhileRead::kChanged ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadAsItLies, ::testing::Values(WhileRead::kLeftAlone, WhileRead::kChanged),
                         [](const ::testing::TestParamInfo<WhileRead>& p) {
                           return p.param == WhileRead::kLeftAlone ? "LeftAlone" : "Changed";
                         });

}  // namespace
}  // namespace zendra::workbench
