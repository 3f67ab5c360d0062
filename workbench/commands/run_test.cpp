// SPDX-License-Identifier: Apache-2.0
// Runs on real books: the deductions of the worked examples, what a run
// stores, a second run replacing the first, dry runs, the output formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "workbench/book/demo.h"
#include "workbench/book/journal.h"
#include "workbench/book/statement.h"
#include "workbench/commands/commands.h"
#include "workbench/tests/support.h"
#include "workbench/text/error.h"

namespace zendra::workbench {
namespace {

using testing::BookTest;
using testing::file_bytes;
using testing::printed;
using Json = nlohmann::ordered_json;

class RunTest : public BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    book_ = book_with(testing::kExamples);
  }

  // The JSON a run of OPTIONS prints.
  Json run_json(RunBookOptions options, RunSummary* summary = nullptr) {
    options.format = Format::kJson;
    Book book(book_, options.dry_run ? Access::kRead : Access::kWrite);
    const std::string text = printed([&](std::FILE* out) {
      const RunSummary s = run_book(book, options, out, testing::ignored_notices);
      if (summary) *summary = s;
    });
    return Json::parse(text);
  }

  static RunBookOptions in(const char* period, const char* type, std::vector<std::string> loans = {}) {
    RunBookOptions o;
    o.period = period;
    o.type = type;
    o.loans = std::move(loans);
    return o;
  }

  std::string book_;
};

// The worked examples, each run alone: loan, period, type, concept, value.
struct Example {
  const char* loan;
  const char* period;
  const char* type;
  const char* concept_code;
  double value;
};

// Shown by its loan in test listings.
void PrintTo(const Example& e, std::ostream* os) { *os << e.loan; }

class WorkedExample : public RunTest, public ::testing::WithParamInterface<Example> {};

TEST_P(WorkedExample, PostsTheDeduction) {
  const Example& e = GetParam();
  const Json j = run_json(in(e.period, e.type, {e.loan}));
  ASSERT_EQ(j["deductions"].size(), 1u) << j.dump();
  EXPECT_EQ(j["deductions"][0]["PRESTAMO"], e.loan);
  EXPECT_EQ(j["deductions"][0]["Concepto"], e.concept_code);
  EXPECT_EQ(j["deductions"][0]["Valor"].get<double>(), e.value);
  EXPECT_EQ(j["totals"][e.concept_code].get<double>(), e.value);
}

INSTANTIATE_TEST_SUITE_P(Examples, WorkedExample,
                         ::testing::Values(Example{"LPJ", "2026-03a", "Q", "INTP", 99},
                                           Example{"LPX", "2026-03a", "Q", "INTP", 100},
                                           Example{"LDJ", "2026-02", "M", "INTD", 184},
                                           Example{"LDX", "2026-02", "M", "INTD", 180},
                                           Example{"LS", "2026-06a", "I", "SEG", 0.6}),
                         [](const auto& p) { return std::string(p.param.loan); });

TEST_F(RunTest, JsonHasExactlyTheFixedKeys) {
  const Json j = run_json(in("2026-02", "M", {"LDF", "LDN"}));
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"period", "type", "deductions", "loans", "trace", "totals"}));
  EXPECT_EQ(j["period"], "2026-02");
  EXPECT_EQ(j["type"], "M");
  auto keys_of = [](const Json& o) {
    std::vector<std::string> k;
    for (const auto& [key, value] : o.items()) k.push_back(key);
    return k;
  };
  ASSERT_EQ(j["deductions"].size(), 1u);
  EXPECT_EQ(keys_of(j["deductions"][0]),
            (std::vector<std::string>{"PRESTAMO", "EMPLEADO", "name", "CODIGO", "Concepto", "Valor"}));
  EXPECT_EQ(j["deductions"][0]["EMPLEADO"], "E6");
  // One loans row per loan run, in book order, with the fields after the call.
  ASSERT_EQ(j["loans"].size(), 2u);
  EXPECT_EQ(keys_of(j["loans"][0]), (std::vector<std::string>{"PRESTAMO", "F_Ult_Int", "Per_I"}));
  EXPECT_EQ(j["loans"][0]["PRESTAMO"], "LDN");
  EXPECT_EQ(j["loans"][1], Json::parse(R"({"PRESTAMO": "LDF", "F_Ult_Int": "2026-01-31", "Per_I": 28})"));
  EXPECT_TRUE(j["trace"].is_array());
  EXPECT_TRUE(j["totals"].is_object());
}

TEST_F(RunTest, TraceSwitchesOnEveryInterestConcept) {
  RunBookOptions o = in("2026-02", "M", {"LDJ", "LPJ", "LDN"});
  o.trace = true;
  const Json j = run_json(o);
  std::map<std::string, int> lines;
  for (const auto& t : j["trace"]) ++lines[t["PRESTAMO"].get<std::string>()];
  // By period: S1 and eight; by dates when due: S1 and five; not due: S1 and three.
  EXPECT_EQ(lines["LPJ"], 9);
  EXPECT_EQ(lines["LDJ"], 6);
  EXPECT_EQ(lines["LDN"], 4);
  // Padding cut off, leading spaces kept.
  EXPECT_EQ(j["trace"][0]["Texto"], " MSP:EMPLEADO E1 LOC:TpCalcInt N");
}

TEST_F(RunTest, StoresDeductionsTraceAndFilledFields) {
  RunBookOptions o = in("2026-02", "M");
  o.trace = true;
  RunSummary s;
  run_json(o, &s);
  EXPECT_TRUE(s.stored);
  EXPECT_EQ(s.loans, 7);
  EXPECT_EQ(rows(book_,
                 "SELECT l.PRESTAMO, d.Concepto, d.Valor FROM deductions d JOIN loans l ON l.id = d.loan "
                 "ORDER BY d.rowid"),
            (std::vector<std::string>{"LPJ|INTP|184.0", "LPX|INTP|187.0", "LDJ|INTD|184.0", "LDX|INTD|180.0",
                                      "LDF|INTD|180.0", "LS|SEG|0.42"}));
  EXPECT_EQ(rows(book_, "SELECT count(*) FROM trace_lines"), std::vector<std::string>{"40"});
  // The filled-in fields went into the loan and into the run's record.
  EXPECT_EQ(rows(book_, "SELECT F_Ult_Int, Per_I FROM loans WHERE PRESTAMO = 'LDF'"),
            std::vector<std::string>{"2026-01-31|28"});
  EXPECT_EQ(rows(book_, "SELECT l.PRESTAMO, f.F_Ult_Int, f.Per_I FROM filled_fields f JOIN loans l ON l.id = f.loan"),
            std::vector<std::string>{"LDF|2026-01-31|28"});
  EXPECT_EQ(rows(book_, "SELECT period, type FROM runs"), std::vector<std::string>{"2026-02|M"});
}

TEST_F(RunTest, SecondRunReplacesTheFirst) {
  RunBookOptions o = in("2026-02", "M");
  o.trace = true;
  const Json first = run_json(o);
  const auto stored = rows(book_, "SELECT loan, Concepto, Valor FROM deductions ORDER BY loan, rowid");
  const auto traced = rows(book_, "SELECT loan, Texto FROM trace_lines ORDER BY loan, rowid");
  const Json second = run_json(o);
  EXPECT_EQ(second["deductions"], first["deductions"]);
  EXPECT_EQ(rows(book_, "SELECT loan, Concepto, Valor FROM deductions ORDER BY loan, rowid"), stored);
  EXPECT_EQ(rows(book_, "SELECT loan, Texto FROM trace_lines ORDER BY loan, rowid"), traced);
  EXPECT_EQ(rows(book_, "SELECT count(*) FROM runs"), std::vector<std::string>{"1"});
  // The second run saw the fields the first filled in and filled nothing.
  EXPECT_EQ(rows(book_, "SELECT count(*) FROM filled_fields"), std::vector<std::string>{"1"});
}

TEST_F(RunTest, RunningSomeLoansReplacesOnlyTheirRows) {
  run_json(in("2026-02", "M"));
  const auto all = rows(book_, "SELECT loan, Concepto, Valor FROM deductions ORDER BY loan, rowid");
  run_json(in("2026-02", "M", {"LDX", "LDX"}));
  EXPECT_EQ(rows(book_, "SELECT loan, Concepto, Valor FROM deductions ORDER BY loan, rowid"), all);
}

TEST_F(RunTest, DryRunStoresNothing) {
  const std::string before = file_bytes(book_);
  RunBookOptions o = in("2026-02", "M");
  o.dry_run = true;
  RunSummary s;
  const Json j = run_json(o, &s);
  EXPECT_FALSE(s.stored);
  EXPECT_EQ(j["deductions"].size(), 6u);
  EXPECT_EQ(j["loans"][5]["F_Ult_Int"], "2026-01-31");  // shown, not stored
  EXPECT_EQ(file_bytes(book_), before);
  EXPECT_EQ(rows(book_, "SELECT count(*) FROM runs"), std::vector<std::string>{"0"});
  EXPECT_EQ(rows(book_, "SELECT F_Ult_Int IS NULL FROM loans WHERE PRESTAMO = 'LDF'"), std::vector<std::string>{"1"});
}

TEST_F(RunTest, ReportGivesTheStoredRunWithTheSameKeys) {
  RunBookOptions o = in("2026-02", "M");
  o.trace = true;
  const Json ran = run_json(o);
  Book book(book_, Access::kRead);
  const Json reported = Json::parse(printed([&](std::FILE* out) {
    report_run(book, "2026-02", "M", Format::kJson, false, out, false, testing::ignored_notices);
  }));
  EXPECT_EQ(reported["deductions"], ran["deductions"]);
  EXPECT_EQ(reported["trace"], ran["trace"]);
  EXPECT_EQ(reported["totals"], ran["totals"]);
  // The loans of a report are those whose fields the run filled in.
  EXPECT_EQ(reported["loans"], Json::parse(R"([{"PRESTAMO": "LDF", "F_Ult_Int": "2026-01-31", "Per_I": 28}])"));
  try {
    report_run(book, "2026-03a", "Q", Format::kJson, false, stdout, false, testing::ignored_notices);
    FAIL() << "no run of 2026-03a was stored";
  } catch (const Error& f) {
    EXPECT_EQ(f.kind(), ErrorKind::kBadInput);
    EXPECT_NE(std::string(f.what()).find("no stored run of period \"2026-03a\""), std::string::npos) << f.what();
  }
}

TEST_F(RunTest, TableAlignsColumnsAndTotals) {
  Book book(book_, Access::kRead);
  RunBookOptions o = in("2026-02", "M", {"LDX", "LS", "LDF"});
  o.dry_run = true;
  const auto lines =
      testing::lines_of(printed([&](std::FILE* out) { run_book(book, o, out, testing::ignored_notices); }));
  const std::vector<std::string> expected = {
      "Period 2026-02, payroll type M",
      "",
      "PRESTAMO  EMPLEADO  name  CODIGO  Concepto   Valor",
      "LDX       E4              KD      INTD      180.00",
      "LDF       E6              KD      INTD      180.00",
      "LS        E7              KS      SEG         0.42",
      "",
      "Totals",
      "Concepto  Entries   Valor",
      "INTD            2  360.00",
      "SEG             1    0.42",
      "",
      "Loan fields filled in",
      "PRESTAMO  F_Ult_Int   Per_I",
      "LDF       2026-01-31     28",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(RunTest, CsvHasAHeaderAndExactValues) {
  Book book(book_, Access::kRead);
  RunBookOptions o = in("2026-06a", "I", {"LS", "LPJ"});
  o.dry_run = true;
  o.format = Format::kCsv;
  EXPECT_EQ(printed([&](std::FILE* out) { run_book(book, o, out, testing::ignored_notices); }),
            "PRESTAMO,EMPLEADO,name,CODIGO,Concepto,Valor\nLPJ,E1,,KP,INTP,131\nLS,E7,,KS,SEG,0.6\n");
}

TEST_F(RunTest, UnknownNamesAreBadInputAndStoreNothing) {
  const std::string before = file_bytes(book_);
  for (const RunBookOptions& o : {in("2026-13", "M"), in("2026-02", "Z"), in("2026-02", "M", {"LDX", "NOPE"})}) {
    try {
      run_json(o);
      ADD_FAILURE() << "ran " << o.period << "/" << o.type;
    } catch (const Error& f) {
      EXPECT_EQ(f.kind(), ErrorKind::kBadInput) << f.what();
    }
  }
  EXPECT_EQ(file_bytes(book_), before);
}

TEST_F(RunTest, AFailureMidwayLeavesTheBookAsItWas) {
  {
    // A date that is no date, written past the checks, in the last loan.
    Book book(book_, Access::kWrite);
    exec_sql(book, "PRAGMA ignore_check_constraints = ON");
    exec_sql(book, "UPDATE loans SET F_Ult_Int = '2026-02-30' WHERE PRESTAMO = 'LS'");
  }
  const auto loans = rows(book_, "SELECT * FROM loans");
  try {
    run_json(in("2026-02", "M"));
    FAIL() << "the run went through";
  } catch (const Error& f) {
    EXPECT_NE(std::string(f.what()).find("\"2026-02-30\", which is no date"), std::string::npos) << f.what();
  }
  EXPECT_EQ(rows(book_, "SELECT count(*) FROM runs"), std::vector<std::string>{"0"});
  EXPECT_EQ(rows(book_, "SELECT count(*) FROM deductions"), std::vector<std::string>{"0"});
  EXPECT_EQ(rows(book_, "SELECT * FROM loans"), loans);  // LDF not filled in
}

// A run of more loans than the calls run ahead of the writing, with more
// rows than one multi-row INSERT holds.
class LongRunTest : public BookTest {
 protected:
  static constexpr std::int64_t kLoans = 3000;

  void SetUp() override {
    BookTest::SetUp();
    book_ = path("long.book");
    init_book(book_, true, kLoans, testing::ignored_notices);
  }

  // The JSON a run of OPTIONS prints, with the trace on.
  Json run_json(RunBookOptions options) {
    options.format = Format::kJson;
    options.period = "2026-01";
    options.trace = true;
    Book book(book_, options.dry_run ? Access::kRead : Access::kWrite);
    return Json::parse(printed([&](std::FILE* out) { run_book(book, options, out, testing::ignored_notices); }));
  }

  std::string book_;
};

TEST_F(LongRunTest, StoresWhatItPrintsAsADryRunPrintsIt) {
  RunBookOptions dry;
  dry.dry_run = true;
  const Json shown = run_json(dry);
  const Json ran = run_json(RunBookOptions{});
  EXPECT_EQ(ran, shown);
  ASSERT_GT(ran["deductions"].size(), 1000u);
  Book book(book_, Access::kRead);
  const Json reported = Json::parse(printed([&](std::FILE* out) {
    report_run(book, "2026-01", "", Format::kJson, true, out, false, testing::ignored_notices);
  }));
  EXPECT_EQ(reported["deductions"], ran["deductions"]);
  EXPECT_EQ(reported["trace"], ran["trace"]);
  EXPECT_EQ(reported["totals"], ran["totals"]);
}

// A run of every loan again, after the book or its stored run changed in
// some way: what it stores and prints is what it would store and print had
// the stored run's rows been cleared first, row for row in book order, and
// the journal names the digest of the rows it holds.
struct RunAgain {
  const char* name;
  const char* change;  // SQL run on the book between the two runs
  bool trace_first;
  bool trace_again;
};

// Shown by its name in test listings.
void PrintTo(const RunAgain& c, std::ostream* os) { *os << c.name; }

class RunAgainTest : public BookTest, public ::testing::WithParamInterface<RunAgain> {
 protected:
  static constexpr std::int64_t kLoans = 700;  // batches of loans, and a part of one

  // The JSON a stored run of January prints on the book at PATH.
  static Json run_january(const std::string& path, bool trace) {
    RunBookOptions options;
    options.format = Format::kJson;
    options.period = "2026-01";
    options.trace = trace;
    Book book(path, Access::kWrite);
    return Json::parse(printed([&](std::FILE* out) { run_book(book, options, out, testing::ignored_notices); }));
  }
  // SQL on the book at PATH, its references not held.
  static void change(const std::string& path, const std::string& sql) {
    Book book(path, Access::kWrite);
    exec_sql(book, "PRAGMA foreign_keys = OFF");
    exec_sql(book, sql.c_str());
  }
  // Every row of a run the book at PATH holds, in book order.
  static std::vector<std::string> run_rows(const std::string& path) {
    std::vector<std::string> out;
    for (const char* sql :
         {"SELECT run, loan, Concepto, typeof(Valor), Valor, kind FROM deductions ORDER BY loan, rowid",
          "SELECT run, loan, typeof(Texto), Texto FROM trace_lines ORDER BY loan, rowid",
          "SELECT * FROM run_inputs ORDER BY run, loan"}) {
      for (std::string& row : rows(path, sql)) out.push_back(std::move(row));
    }
    return out;
  }
};

TEST_P(RunAgainTest, StoresWhatARunOfClearedRowsStores) {
  const RunAgain& c = GetParam();
  const std::string again = path("again.book");
  const std::string cleared = path("cleared.book");
  init_book(again, true, kLoans, testing::ignored_notices);
  run_january(again, c.trace_first);
  if (*c.change) change(again, c.change);
  std::filesystem::copy_file(again, cleared);
  change(cleared, "DELETE FROM deductions; DELETE FROM trace_lines; DELETE FROM run_inputs");

  const Json expected = run_january(cleared, c.trace_again);
  const Json shown = run_january(again, c.trace_again);
  EXPECT_EQ(shown, expected);
  const std::vector<std::string> stored = run_rows(again);
  EXPECT_EQ(stored, run_rows(cleared));
  EXPECT_GT(stored.size(), static_cast<std::size_t>(kLoans));
  Book book(again, Access::kRead);
  const auto named = last_named_run(book, "2026-01", "M");
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->digest, journal_run(book, 1, "2026-01", "M").digest);
  EXPECT_EQ(named->deductions, journal_run(book, 1, "2026-01", "M").deductions);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RunAgainTest,
    ::testing::Values(
        RunAgain{"NothingChanged", "", false, false},
        RunAgain{"SomeLoansChanged", "UPDATE loans SET VALOR = VALOR + 100, I = I + 1 WHERE id % 97 = 0", false, false},
        RunAgain{"TraceSwitchedOn", "", false, true}, RunAgain{"TraceSwitchedOff", "", true, false},
        RunAgain{
            "RowsOfNoLoan",
            "INSERT INTO deductions (run, loan, Concepto, Valor, kind) VALUES (1, 0, 'X', 1.5, 'interest'), "
            "(1, 999999, 'X', 1.5, 'interest'); INSERT INTO trace_lines (run, loan, Texto) VALUES (1, 999998, 'x'); "
            "INSERT INTO run_inputs (run, loan, CODIGO) VALUES (1, 999997, 'A')",
            true, true},
        RunAgain{"AValueStoredAsText",
                 "UPDATE deductions SET Valor = CAST(Valor AS TEXT) WHERE rowid = (SELECT min(rowid) FROM deductions)",
                 false, false},
        RunAgain{"ADeductionTwice",
                 "INSERT INTO deductions (run, loan, Concepto, Valor, kind) SELECT run, loan, Concepto, Valor, kind "
                 "FROM deductions WHERE rowid = (SELECT max(rowid) FROM deductions)",
                 false, false},
        RunAgain{"AnInputMissing", "DELETE FROM run_inputs WHERE loan = (SELECT min(loan) + 5 FROM run_inputs)", false,
                 false},
        RunAgain{"AnInputChanged", "UPDATE run_inputs SET Calendar = 'J' WHERE loan = 300", false, false},
        // So many loans changed that the rest of the earlier rows go at once.
        RunAgain{"EveryLoanChanged",
                 "UPDATE loans SET VALOR = VALOR + 1, I = I + 0.5; INSERT INTO trace_lines (run, loan, Texto) "
                 "VALUES (1, 999998, 'x')",
                 false, false},
        RunAgain{"TheLastLoansChanged", "UPDATE loans SET VALOR = VALOR + 1 WHERE id > 450", true, true}),
    [](const ::testing::TestParamInfo<RunAgain>& c) { return std::string(c.param.name); });

TEST_F(LongRunTest, AFailureLateInTheRunLeavesTheBookAsItWas) {
  {
    // A date that is no date, written past the checks, in a loan read long
    // after the first rows were written.
    Book book(book_, Access::kWrite);
    exec_sql(book, "PRAGMA ignore_check_constraints = ON");
    exec_sql(book, "UPDATE loans SET F_Ult_Int = '2026-02-30' WHERE id = 2900");
  }
  const auto loans = rows(book_, "SELECT * FROM loans");
  try {
    run_json(RunBookOptions{});
    FAIL() << "the run went through";
  } catch (const Error& f) {
    EXPECT_NE(std::string(f.what()).find("\"2026-02-30\", which is no date"), std::string::npos) << f.what();
  }
  for (const char* table : {"runs", "deductions", "trace_lines", "filled_fields"}) {
    EXPECT_EQ(rows(book_, std::string("SELECT count(*) FROM ") + table), std::vector<std::string>{"0"}) << table;
  }
  EXPECT_EQ(rows(book_, "SELECT * FROM loans"), loans);
}

}  // namespace
}  // namespace zendra::workbench

namespace zendra::workbench {
namespace {

using testing::BookTest;
using testing::Cli;
using Json = nlohmann::ordered_json;

// A book of two months and four loans of one class, each with a deduction
// every month, beside which loans end: the end dates and --employee.
class EndedLoans : public BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    book_ = book_with(R"({
      "periods": [{"id": "2026-01", "F_Ini": "2026-01-01", "F_Fin": "2026-01-31"},
                  {"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
      "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
      "loan_classes": [{"CODIGO": "K", "Cpt_Int": "INTP"}],
      "concept_variables": [{"concept": "INTP", "key": "MSP:TpCalcInt", "value": "N"}],
      "loans": [
        {"EMPLEADO": "E1", "PRESTAMO": "RUNS", "CODIGO": "K", "Pag_Interes": "A", "I": 12, "VALOR": 1000, "balance": 1000},
        {"EMPLEADO": "E1", "PRESTAMO": "MIDJAN", "CODIGO": "K", "Pag_Interes": "A", "I": 12, "VALOR": 1000,
         "balance": 1000},
        {"EMPLEADO": "E2", "PRESTAMO": "ENDJAN", "CODIGO": "K", "Pag_Interes": "A", "I": 12, "VALOR": 1000, "balance": 1000,
         "closed": "2026-01-31"},
        {"EMPLEADO": "E2", "PRESTAMO": "FEB1", "CODIGO": "K", "Pag_Interes": "A", "I": 12, "VALOR": 1000, "balance": 1000,
         "closed": "2026-02-01"}]})");
  }

  // The loans of the stored run of PERIOD, one line each.
  std::vector<std::string> stored(const char* period) {
    return rows(book_, std::string("SELECT l.PRESTAMO FROM deductions d JOIN runs r ON r.id = d.run JOIN loans l ON "
                                   "l.id = d.loan WHERE r.period = '") +
                           period + "' ORDER BY l.id");
  }

  std::string book_;
};

// A loan runs in every period that starts on or before its end date, and in
// none after: the period its end falls in is its last.
TEST_F(EndedLoans, AnEndedLoanIsNotRunAfterItsEndAndItsHistoryStays) {
  ASSERT_EQ(zendra({"run", book_, "--period", "2026-01"}).status, 0);
  // MIDJAN ends after January ran: February leaves it out, January keeps it.
  const std::string sheet = path("ended.csv");
  std::FILE* f = std::fopen(sheet.c_str(), "w");
  std::fputs("PRESTAMO,closed\nMIDJAN,2026-01-15\n", f);
  std::fclose(f);
  ASSERT_EQ(zendra({"import", book_, sheet, "--update"}).status, 0);
  Cli r = zendra({"run", book_, "--period", "2026-02"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("2 loans, 2 deductions"), std::string::npos) << r.err;
  EXPECT_EQ(stored("2026-02"), (std::vector<std::string>{"RUNS", "FEB1"}));
  EXPECT_EQ(stored("2026-01"), (std::vector<std::string>{"RUNS", "MIDJAN", "ENDJAN", "FEB1"}));

  // January run again: its earlier rows of loans that ended since stay, and
  // a loan that ended within January still runs in it.
  r = zendra({"run", book_, "--period", "2026-01"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(stored("2026-01"), (std::vector<std::string>{"RUNS", "MIDJAN", "ENDJAN", "FEB1"}));

  // February again, after an earlier February run had the loan: its rows stay.
  f = std::fopen(sheet.c_str(), "w");
  std::fputs("PRESTAMO,closed\nFEB1,2026-01-31\n", f);
  std::fclose(f);
  ASSERT_EQ(zendra({"import", book_, sheet, "--update"}).status, 0);
  ASSERT_EQ(zendra({"run", book_, "--period", "2026-02"}).status, 0);
  EXPECT_EQ(stored("2026-02"), (std::vector<std::string>{"RUNS", "FEB1"}));

  // The report and the statement still show the ended loan's runs, and
  // check holds the stored runs sound.
  r = zendra({"report", book_, "--period", "2026-02", "--format", "csv"});
  EXPECT_NE(r.out.find("\nFEB1,"), std::string::npos) << r.out;
  r = zendra({"statement", book_, "--loan", "ENDJAN", "--format", "csv"});
  EXPECT_NE(r.out.find("ENDJAN,2026-01,M"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ENDJAN,2026-02"), std::string::npos) << r.out;
  EXPECT_EQ(zendra({"check", book_}).status, 0);
}

TEST_F(EndedLoans, ALoanNamedThatEndedIsSaidAndNotRun) {
  const Cli r = zendra({"run", book_, "--period", "2026-02", "--loan", "ENDJAN", "--loan", "RUNS"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("zendra: loan ENDJAN ended on 2026-01-31, before period 2026-02 starts: not run\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(stored("2026-02"), (std::vector<std::string>{"RUNS"}));
  // The journal names the loans that ran, not the one left out.
  const std::string log = zendra({"log", book_, "--format", "csv"}).out;
  const std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
  EXPECT_NE(last.find("; loans run: RUNS\","), std::string::npos) << last;
}

// --employee runs, and explains, each of the employee's loans, as --loan does
// each one named; with --loan too, both.
TEST_F(EndedLoans, EmployeeWorksWhereLoanDoes) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> stored;  // the loans run, in book order
  };
  const Case cases[] = {
      {{"--employee", "E1"}, {"RUNS", "MIDJAN"}},
      {{"--employee", "E2"}, {"FEB1"}},  // ENDJAN ended in January
      {{"--employee", "E2", "--loan", "RUNS"}, {"RUNS", "FEB1"}},
      {{"--employee", "E1", "--employee", "E2", "--loan", "RUNS"}, {"RUNS", "MIDJAN", "FEB1"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"run", book_, "--period", "2026-02", "--dry-run", "--format", "json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Cli r = zendra(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> ran;
    const Json j = Json::parse(r.out);
    for (const auto& d : j["deductions"]) ran.push_back(d["PRESTAMO"].get<std::string>());
    EXPECT_EQ(ran, c.stored) << c.args.size() << " words, the last " << c.args.back();
  }

  const Cli r = zendra({"explain", book_, "--period", "2026-02", "--employee", "E1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Loan RUNS of employee E1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Loan MIDJAN of employee E1"), std::string::npos) << r.out;
  EXPECT_EQ(zendra({"explain", book_, "--employee", "E1", "--loan", "RUNS"}).status, 2);
  EXPECT_EQ(zendra({"explain", book_}).err, "zendra: explain takes one of --loan and --employee\n");
}

}  // namespace
}  // namespace zendra::workbench
