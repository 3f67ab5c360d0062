// SPDX-License-Identifier: Apache-2.0
// The built program, run as a user runs it: exit statuses, what goes to
// stdout and to stderr, and books left whole by every failure.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "workbench/tests/support.h"

namespace zendra::workbench {
namespace {

using testing::BookTest;
using testing::file_bytes;
using testing::lines_of;

// Starts the built program with a list of words, then judges its three results together: status,
// stdout and stderr. In these tests status 0 is success, 2 refuses the words or the input given,
// and 1 reports a surrounding trouble, such as a lock or a full disk, or the findings of check.
// Most refusals are also held to leave stdout empty or the book's bytes as they were, so a test
// reads those bytes after its setup and before the command. Wordings are compared as written, so a
// changed message in the program needs its change here too.
class Cli : public BookTest {};

// The names are listed by hand, so a new command is covered only once it is added here. The last
// call asks for help with no command and looks for one command's name in the answer.
TEST_F(Cli, EveryCommandHasHelp) {
  for (const char* command :
       {"init", "import", "export", "run", "report", "explain", "check", "compare", "statement", "journal"}) {
    const auto r = zendra({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << command << ": " << r.out;
  }
  const auto r = zendra({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("explain"), std::string::npos);
}

// A command line and what it must end with: the status and the first line
// of stderr. Every wording here is the workbench's own.
struct CommandLine {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters and digits.
  const char* name;
  std::vector<std::string> args;  // "{book}": a loan book of the examples; "{empty}": ""
  // In this table 2 means the words were refused, and 1 that the file system said no.
  int status;
  // Compared with the whole first line, so no newline belongs here. Later lines of stderr are not
  // looked at.
  std::string first_line;  // "{book}" stands for the book's path
};

// TEXT with every "{book}" as BOOK and every "{empty}" as nothing.
std::string filled_in(std::string text, const std::string& book) {
  // The first pair is written with its type because the list's element type is deduced from it;
  // the second, in bare braces, then follows.
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{book}", book}, {"{empty}", ""}}) {
    // Each search starts again at the front, so the loop ends only because a value does not
    // contain its own mark. With "/t/a.book" as BOOK, "{book}: x" becomes "/t/a.book: x", and the
    // next search finds nothing. A text that is "{empty}" alone becomes "", which still goes to
    // the program as an argument of no length.
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
  }
  return text;
}

// A class apart from Cli, since a TEST_P needs a fixture that also carries the parameter.
class CommandLines : public BookTest, public ::testing::WithParamInterface<CommandLine> {};

// Runs once for each row of kCommandLines.
TEST_P(CommandLines, EndWithTheirStatusAndLine) {
  const CommandLine& c = GetParam();
  // Made for every row, even one that never names it, so that the comparison of bytes at the end
  // holds for all rows alike.
  const std::string book = book_with(testing::kExamples);
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(filled_in(a, book));
  const std::string before = file_bytes(book);
  const auto r = zendra(args);
  EXPECT_EQ(r.status, c.status);
  const auto lines = lines_of(r.err);
  // Fatal, because front() of an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), filled_in(c.first_line, book));
  // A refusal puts nothing on stdout, so a program reading the pipe never takes an error for data.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(file_bytes(book), before);
}

// Some rows settle which complaint wins: an unknown option is reported even when --help follows
// it. The hint about "--" comes for a word with one dash where a BOOK or FILE could stand, not for
// "--bogus". For "-x=1" the option is named as "-x", cut at the "=", while the hint repeats the
// whole word. The rows that name x.book count on being refused, since an init that succeeded would
// create that file.
const CommandLine kCommandLines[] = {
    // Words checked before anything runs.
    {"NoCommand",
     {},
     2,
     "zendra: no command given; the commands: init, import, export, template, run, report, explain, check, compare, "
     "upgrade, "
     "log, "
     "close, reopen, statement, journal (see zendra --help)"},
    {"UnknownCommand",
     {"frob"},
     2,
     "zendra: unknown command frob; the commands: init, import, export, template, run, report, explain, check, "
     "compare, upgrade, log, close, reopen, statement, journal (see zendra --help)"},
    {"UnknownTopOption", {"--bogus"}, 2, "zendra: unknown option --bogus (see zendra --help)"},
    {"UnknownOption", {"run", "{book}", "--bogus"}, 2, "zendra: unknown option --bogus (see zendra run --help)"},
    {"UnknownOptionBeforeHelp",
     {"run", "{book}", "--bogus", "--help"},
     2,
     "zendra: unknown option --bogus (see zendra run --help)"},
    {"BookStartingWithADash",
     {"init", "-dash.book"},
     2,
     "zendra: unknown option -dash.book; a BOOK whose name starts with - goes after --, as in zendra init -- "
     "-dash.book (see zendra init --help)"},
    {"BookStartingWithADashBeforeAnother",
     {"init", "-dash.book", "x.book"},
     2,
     "zendra: unknown option -dash.book; a BOOK whose name starts with - goes after --, as in zendra init -- "
     "-dash.book (see zendra init --help)"},
    {"ArgumentLikeANegativeNumber",
     {"import", "{book}", "-5.json"},
     2,
     "zendra: unknown option -5.json; a FILE whose name starts with - goes after --, as in zendra import -- "
     "-5.json (see zendra import --help)"},
    {"OptionWithAValueBeforeAnArgument",
     {"import", "{book}", "-x=1"},
     2,
     "zendra: unknown option -x; a FILE whose name starts with - goes after --, as in zendra import -- -x=1 (see "
     "zendra import --help)"},
    {"UnknownOptionBeforeTheCommand", {"--bogus", "run"}, 2, "zendra: unknown option --bogus (see zendra --help)"},
    {"UnknownOptionWithAValue",
     {"run", "{book}", "--bogus=3"},
     2,
     "zendra: unknown option --bogus (see zendra run --help)"},
    {"MissingBook", {"run"}, 2, "zendra: BOOK is required (see zendra run --help)"},
    {"EmptyBook", {"init", "{empty}"}, 2, "zendra: BOOK is empty: name a loan book (see zendra init --help)"},
    {"MissingOption",
     {"compare", "{book}", "--to", "2026-02"},
     2,
     "zendra: --from is required (see zendra compare --help)"},
    {"MissingValue", {"run", "{book}", "--period"}, 2, "zendra: --period needs a value (see zendra run --help)"},
    {"MissingValueOfAForm",
     {"run", "{book}", "--busy-timeout"},
     2,
     "zendra: --busy-timeout needs a value: a whole number of milliseconds, 0 or more (see zendra run --help)"},
    {"ArgumentAfterTheMark",
     {"check", "{book}", "--", "--x"},
     2,
     R"(zendra: one argument too many: "--x" (see zendra check --help))"},
    {"LoanTakesOneValue",
     {"run", "{book}", "--loan", "L1", "L2"},
     2,
     R"(zendra: one argument too many: "L2" (see zendra run --help))"},
    {"ArgumentTooMany",
     {"check", "{book}", "x.book"},
     2,
     R"(zendra: one argument too many: "x.book" (see zendra check --help))"},
    // Each value's form, in words.
    {"NegativeTimeout",
     {"import", "{book}", "s.json", "--busy-timeout", "-5"},
     2,
     R"(zendra: --busy-timeout: a whole number of milliseconds, 0 or more, not "-5" (see zendra import --help))"},
    {"TimeoutNoNumber",
     {"run", "{book}", "--busy-timeout=abc"},
     2,
     R"(zendra: --busy-timeout: a whole number of milliseconds, 0 or more, not "abc" (see zendra run --help))"},
    {"LoansFraction",
     {"init", "x.book", "--loans", "1.5"},
     2,
     R"(zendra: --loans: a whole number from 1 to 50000000, not "1.5" (see zendra init --help))"},
    {"LoansZero",
     {"init", "x.book", "--loans", "0"},
     2,
     R"(zendra: --loans: a whole number from 1 to 50000000, not "0" (see zendra init --help))"},
    {"UnknownFormat",
     {"report", "{book}", "--format", "xml"},
     2,
     R"(zendra: --format: one of table, csv, json, html or xlsx, not "xml" (see zendra report --help))"},
    // The surroundings: a full disk in the one wording.
    {"FullDisk", {"export", "{book}", "/dev/full"}, 1, "zendra: /dev/full: cannot write: no space left on device"},
    {"NoFolder", {"init", "no-folder/x.book"}, 1, "zendra: no-folder/x.book: cannot create: no such file or directory"},
};

// GoogleTest fails a parameterized suite that is never instantiated. The function at the end names
// each case by its row, as in Cli/CommandLines.EndWithTheirStatusAndLine/FullDisk, so one row can
// be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Cli, CommandLines, ::testing::ValuesIn(kCommandLines),
                         [](const ::testing::TestParamInfo<CommandLine>& line) { return line.param.name; });

TEST_F(Cli, TwoDashesEndTheOptionsAndVersionNeedsNoCommand) {
  // A name that starts with "-" only as the whole word: in the test's folder.
  const auto was = std::filesystem::current_path();
  // The working folder belongs to the whole process and is inherited by the program it starts;
  // that is how the bare name "-dash.book" lands in the test's folder.
  std::filesystem::current_path(path(""));
  // Puts the working folder back however the test is left, so that later tests in this process do
  // not start in a folder that may be gone.
  struct Back {
    std::filesystem::path to;
    ~Back() { std::filesystem::current_path(to); }
  } back{was};
  auto r = zendra({"init", "--", "-dash.book"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "-dash.book: new, empty loan book\n");
  EXPECT_TRUE(std::filesystem::exists(path("-dash.book")));
  // An empty book has nothing to find fault with, so check ends with 0 here, where the demo book
  // ends with 1.
  r = zendra({"check", "--", "-dash.book"});
  EXPECT_EQ(r.status, 0) << r.err;

  r = zendra({"--version"});
  EXPECT_EQ(r.status, 0);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with "zendra ". The version itself is left open.
  EXPECT_EQ(r.out.rfind("zendra ", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
}

// The steps build on one book and must keep their order: the runs need the book that init made,
// and the last init needs the file to exist already.
TEST_F(Cli, TheDemoRunsAndShowsItsTable) {
  const std::string book = path("demo.book");
  auto r = zendra({"init", book, "--demo"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, book + ": new demo loan book: 15 loans, periods 2026-01 and 2026-02, payroll type M\n");

  r = zendra({"run", book, "--period", "2026-01"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = lines_of(r.out);
  // Fatal, because lines[2] is read below.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Period 2026-01, payroll type M");
  EXPECT_EQ(lines[2], "PRESTAMO   EMPLEADO  name  CODIGO  Concepto   Valor");
  // The newlines on both sides ask for a line that is "Totals" and nothing else.
  EXPECT_NE(r.out.find("\nTotals\n"), std::string::npos);
  // A summary on stderr, and no progress bar into a pipe.
  EXPECT_EQ(r.err,
            "stored the run of period 2026-01, payroll type M: 15 loans, 23 deductions, 6 trace lines, 1 loan with "
            "fields filled in\n");
  // With no period named, the latest, said on one line.
  r = zendra({"run", book});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.out)[0], "Period 2026-02, payroll type M");
  // Two lines are expected: the choice of period first, then the summary of the stored run.
  EXPECT_EQ(r.err, "zendra: " + book +
                       " holds 2 periods; taking the latest, 2026-02 (2026-02-01 to 2026-02-28); name another with "
                       "--period\nstored the run of period 2026-02, payroll type M: 15 loans, 24 deductions, 6 trace "
                       "lines, 0 loans with fields filled in\n");

  // Each behaviour of the demo, seen through the JSON.
  r = zendra({"run", book, "--format", "json", "--dry-run", "--trace"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  // A set, so that neither the order of the deductions nor repeated concepts matter, while a
  // missing or an extra concept fails.
  std::set<std::string> concepts;
  for (const auto& d : j["deductions"]) concepts.insert(d["Concepto"].get<std::string>());
  EXPECT_EQ(concepts, (std::set<std::string>{"INTP", "INTF", "INTT", "SEGV", "SEGS"}));

  r = zendra({"check", book});
  // Findings make the status 1 although the command did its work: they go to stdout, and only
  // their count to stderr.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("loan P-0000013: neither a last interest date"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, book + ": 4 findings\n");

  r = zendra({"init", book, "--demo"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zendra: " + book + " already exists; init never overwrites a file\n");
}

TEST_F(Cli, LargeDemoBooksAreTheSameEveryTime) {
  ASSERT_EQ(zendra({"init", path("a.book"), "--loans", "40"}).status, 0);
  ASSERT_EQ(zendra({"init", path("b.book"), "--loans", "40"}).status, 0);
  const auto a = zendra({"export", path("a.book")});
  EXPECT_EQ(a.status, 0);
  // The exports are compared, not the book files, so the promise tested is about what the books
  // hold.
  EXPECT_EQ(a.out, zendra({"export", path("b.book")}).out);
  // Two exports could also agree by both being empty; the count rules that out.
  EXPECT_EQ(nlohmann::json::parse(a.out)["loans"].size(), 40u);
}

TEST_F(Cli, BooksThatAreMissingOrForeignAreRefused) {
  const std::string text = path("notes.txt");
  testing::write_file(text, "no loans here");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The import row gives the same text file as book and as scenario. The answer is about the book,
  // so the book is examined before the scenario's JSON is complained of.
  const Case cases[] = {
      {{"run", path("none.book")},
       "zendra: " + path("none.book") + ": no such book (create one with: zendra init " + path("none.book") + ")"},
      {{"report", text}, "zendra: " + text + " is not a loan book (not a SQLite database)"},
      {{"check", text}, "zendra: " + text + " is not a loan book (not a SQLite database)"},
      {{"import", text, text}, "zendra: " + text + " is not a loan book (not a SQLite database)"},
  };
  for (const Case& c : cases) {
    const auto r = zendra(c.args);
    EXPECT_EQ(r.status, 2);
    // The whole of stderr is compared, so a second line would fail.
    EXPECT_EQ(r.err, c.line + "\n");
  }
  EXPECT_EQ(file_bytes(text), "no loans here");
}

TEST_F(Cli, UnknownPeriodTypeOrLoanIsBadInput) {
  const std::string book = book_with(testing::kExamples);
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // A close name is suggested, never taken: "2026-3a" brings up "2026-03a", and a difference of
  // case alone, "m" for "M", is still refused. "2026-13" and "e9" get no suggestion. The last row
  // has valid names throughout and fails only because this fresh book has no stored run, so no run
  // may be stored before this loop.
  const Case cases[] = {
      {{"run", book, "--period", "2026-13", "--type", "M"},
       "zendra: " + book + R"(: no period "2026-13" (the book's periods: "2026-02", "2026-03a", "2026-06a"))"},
      {{"run", book, "--period", "2026-3a", "--type", "M"},
       "zendra: " + book +
           R"(: no period "2026-3a"; did you mean "2026-03a"? (the book's periods: "2026-02", )"
           R"("2026-03a", "2026-06a"))"},
      {{"run", book, "--period", "2026-02", "--type", "m"},
       "zendra: " + book + R"(: no payroll type "m"; did you mean "M"?)"},
      {{"run", book, "--period", "2026-02", "--type", "M", "--loan", "lpj"},
       "zendra: " + book + R"(: no loan "lpj"; did you mean "LPJ"?)"},
      {{"run", book, "--period", "2026-02", "--type", "M", "--employee", "e9"},
       "zendra: " + book + R"(: no employee "e9")"},
      {{"explain", book, "--period", "2026-02", "--type", "M", "--employee", "e1"},
       "zendra: " + book + R"(: no employee "e1"; did you mean "E1"?)"},
      {{"run", book, "--period", "2026-02", "--type", "M", "--loan", "L404"},
       "zendra: " + book + R"(: no loan "L404")"},
      {{"explain", book, "--period", "2026-02", "--type", "M", "--loan", "L404"},
       "zendra: " + book + R"(: no loan "L404")"},
      {{"report", book, "--period", "2026-02", "--type", "M"},
       "zendra: " + book + R"(: no stored run of period "2026-02" and payroll type "M" (zendra run stores one))"},
  };
  const std::string before = file_bytes(book);
  for (const Case& c : cases) {
    const auto r = zendra(c.args);
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.err, c.line + "\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(file_bytes(book), before);
}

TEST_F(Cli, ABadScenarioListsItsProblemsAndChangesNothing) {
  const std::string book = path("b.book");
  ASSERT_EQ(zendra({"init", book}).status, 0);
  const std::string before = file_bytes(book);
  // Four problems in two loans: a well-formed date that is not in the calendar, a name of 61
  // characters where 56 fit, and the unknown class K9 twice.
  testing::write_file(path("bad.json"), R"({"loans": [{"PRESTAMO": "L1", "CODIGO": "K9", "F_Ult_Int": "2026-02-30"},
    {"PRESTAMO": "0123456789012345678901234567890123456789012345678901234567890", "CODIGO": "K9"}]})");
  const auto r = zendra({"import", book, path("bad.json")});
  EXPECT_EQ(r.status, 2);
  // The import goes on past the first problem and lists them loan by loan. Within loans[0] the
  // date comes before the class, although the text has them the other way round.
  EXPECT_EQ(lines_of(r.err), (std::vector<std::string>{
                                 R"(loans[0].F_Ult_Int: "2026-02-30" is no date)",
                                 R"(loans[0].CODIGO: no loan class "K9")",
                                 "loans[1].PRESTAMO: 61 characters, at most 56 fit",
                                 R"(loans[1].CODIGO: no loan class "K9")",
                                 "zendra: " + path("bad.json") + ": 4 problems; nothing was imported",
                             }));
  EXPECT_EQ(file_bytes(book), before);
}

TEST_F(Cli, ExportAndImportRoundTripThroughFiles) {
  const std::string a = book_with(testing::kExamples, "a.book");
  // Run before the export, so that the fields a run fills in are part of what must survive the
  // round trip.
  ASSERT_EQ(zendra({"run", a, "--period", "2026-02", "--type", "M"}).status, 0);
  ASSERT_EQ(zendra({"export", a, path("a.json")}).status, 0);
  ASSERT_EQ(zendra({"init", path("b.book")}).status, 0);
  const auto r = zendra({"import", path("b.book"), path("a.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            path("b.book") + ": imported 3 periods, 3 payroll types, 3 loan classes, 3 concept variables, 7 loans\n");
  ASSERT_EQ(zendra({"export", path("b.book"), path("b.json")}).status, 0);
  // Equal bytes mean that order and the writing of numbers survive too, not only the values.
  EXPECT_EQ(file_bytes(path("b.json")), file_bytes(path("a.json")));
  // The export carries what the run filled in.
  EXPECT_NE(
      file_bytes(path("a.json"))
          .find(
              R"("PRESTAMO": "LDF", "CODIGO": "KD", "F_Ini_Int": "2026-01-31", "VALOR": 10000, "Pag_Interes": "A", "I": 24, "Per_I": 28, "F_Ult_Int": "2026-01-31")"),
      std::string::npos);
}

// A name with an extension export does not write is refused before
// anything is written; a scenario's name in any case, or none, is written.
TEST_F(Cli, ExportWritesOnlyUnderAScenariosName) {
  const std::string book = book_with(testing::kExamples, "a.book");
  // Only the last extension counts, so "feb.json.csv" is refused, and "FEB.TXT" shows that
  // capitals do not get past the check.
  for (const char* name : {"feb.csv", "feb.xlsx", "FEB.TXT", "feb.json.csv"}) {
    const auto r = zendra({"export", book, path(name)});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err, "zendra: " + path(name) +
                         ": export writes the book as a scenario, JSON (a name ending .json, or none); the period's "
                         "deductions as CSV come of zendra report " +
                         book + " --format csv\n");
    // Not even an empty file may be left behind by the refusal.
    EXPECT_FALSE(std::filesystem::exists(path(name))) << name;
  }
  // ".scenario" counts as a name without an extension, its only dot being the leading one.
  for (const char* name : {"feb.JSON", "feb", ".scenario"}) {
    EXPECT_EQ(zendra({"export", book, path(name)}).status, 0) << name;
    EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
  }
}

TEST_F(Cli, ALockedBookMakesTheRunWaitThenFail) {
  const std::string book = book_with(testing::kExamples);
  sqlite3* other = nullptr;
  sqlite3_open(book.c_str(), &other);
  // BEGIN IMMEDIATE takes the write lock at once, and the open transaction keeps it while the
  // program runs. The deletion is never committed.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM loans WHERE PRESTAMO = 'LS'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // A short wait keeps the test quick, and its number must come back in the message.
  const auto r = zendra({"run", book, "--period", "2026-02", "--type", "M", "--busy-timeout", "200"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zendra: " + book +
                " is locked by another process (waited 200 ms); nothing was changed, try again when it is free\n");
  EXPECT_EQ(r.out, "");
  // Gives up the lock and brings loan LS back; the run at the end could not store anything before
  // this.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The run that failed left no row, and the same command then succeeds, so the lock alone stood
  // in its way.
  EXPECT_EQ(rows(book, "SELECT count(*) FROM runs"), std::vector<std::string>{"0"});
  EXPECT_EQ(zendra({"run", book, "--period", "2026-02", "--type", "M"}).status, 0);
}

TEST_F(Cli, ReportRepeatsTheStoredRun) {
  const std::string book = book_with(testing::kExamples);
  const auto ran = zendra({"run", book, "--period", "2026-02", "--type", "M", "--format", "csv"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  // The same period, type and format as the run, since stdout is compared byte for byte.
  const auto reported = zendra({"report", book, "--period", "2026-02", "--type", "M", "--format", "csv"});
  EXPECT_EQ(reported.status, 0);
  EXPECT_EQ(reported.out, ran.out);
  EXPECT_EQ(reported.err, "");
}

}  // namespace
}  // namespace zendra::workbench
