// SPDX-License-Identifier: Apache-2.0
// `zendra compare` on the demo book's two periods, run as a user runs it:
// the values and reasons against figures worked out by hand, every form,
// bad input, a loan changed since its runs, and a book left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "workbench/tests/random_book.h"
#include "workbench/tests/stated_arithmetic.h"
#include "workbench/tests/support.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

using testing::file_bytes;
using testing::lines_of;

// The demo book with both its periods run and stored.
class CompareTest : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    book_ = path("demo.book");
    ASSERT_EQ(zendra({"init", book_, "--demo"}).status, 0);
    ASSERT_EQ(zendra({"run", book_, "--period", "2026-01"}).status, 0);
    ASSERT_EQ(zendra({"run", book_, "--period", "2026-02"}).status, 0);
  }
  testing::Cli compare(std::vector<std::string> more) {
    std::vector<std::string> args = {"compare", book_, "--from", "2026-01", "--to", "2026-02"};
    args.insert(args.end(), more.begin(), more.end());
    return zendra(args);
  }
  // The JSON rows, by PRESTAMO and Concepto.
  std::map<std::string, nlohmann::json> json_rows(std::vector<std::string> more = {}) {
    more.insert(more.begin(), {"--format", "json"});
    const auto r = compare(more);
    EXPECT_EQ(r.status, 0) << r.err;
    json_ = nlohmann::json::parse(r.out);
    std::map<std::string, nlohmann::json> rows;
    for (const auto& row : json_["rows"]) {
      rows[row["PRESTAMO"].get<std::string>() + " " + row["Concepto"].get<std::string>()] = row;
    }
    return rows;
  }
  std::string book_;
  nlohmann::json json_;
};

// Figures worked out by hand. January runs 1 to 31 January, capped at 30 days
// by the payroll type; February 1 to 28 February, 28 days.
struct Expected {
  const char* row;  // PRESTAMO and Concepto
  std::optional<double> from, to;
  double change;  // to less from as written
  const char* status;
  const char* reason;  // a part of it
};
const Expected kExpected[] = {
    // By period, calendar "J": 10000 x 24/100/365.25 x 30 = 197.13, rounded 197;
    // x 28 = 183.98, rounded 184.
    {"P-0000001 INTP", 197, 184, -13, "changed", "period days DiaPrd# 30 -> 28; interest days DiaInt$ 30 -> 28"},
    // By period, 360 days: 10000 x 24/100/360 x 30 = 200; x 28 = 186.67, rounded 187.
    {"P-0000002 INTP", 200, 187, -13, "changed", "period days DiaPrd# 30 -> 28"},
    // Calendar "C": TNM:Dias_P's 30 days in both periods, 200 in both.
    {"P-0000003 INTP", 200, 200, 0, "same", nullptr},
    // Insurance on the value: 0.5/100 x 12000 x 30 x 1 / (1 x 1000) = 1.8; x 28:
    // 1.68, less by 0.12 (where the reals' subtraction gives -0.1200000000000001).
    {"P-0000003 SEGV", 0.5 / 100 * 12000 * 30 * 1 / (1 * 1000.0), 0.5 / 100 * 12000 * 28 * 1 / (1 * 1000.0), -0.12,
     "changed", "period days 30 (31 capped by TNM:Dias_P 30) -> 28"},
    // Exempt 1000 of 15000: 14000 x 24/100/360 x 30 = 280; x 28 = 261.33, rounded 261.
    {"P-0000004 INTP", 280, 261, -19, "changed", "interest days DiaInt$ 30 -> 28"},
    // By dates, "J", from 31.12.2025 (no run moves it): to 30.01.2026 (30 days
    // of the capped period) 30 days, 197; to 28.02.2026 59 days:
    // 10000 x 24/100/365.25 x 59 = 387.68, rounded 388.
    {"P-0000005 INTF", 197, 388, 191, "changed", "interest days DiaInt$ 30 -> 59; February excess DiasExc# 0 -> 2"},
    // Last interest 15.01.2026, period 30: next 14.02.2026 is after 31.01.2026,
    // not due; in February due (limit 28.02.2026 + 2). 30-day months to
    // 28.02.2026: 30 + 28 - 15 = 43 days; 10000 x 24/100/360 x 43 = 286.67, 287.
    {"P-0000007 INTF", std::nullopt, 287, 287, "new",
     "not due -> due (next interest date 14.02.2026, due limit CPR:F_Fin + DiasExc# 31.01.2026 -> 02.03.2026)"},
    // No last interest date: January filled in 20.12.2025 and 30. To 30.01.2026
    // 41 days: 8000 x 24/100/365.25 x 41 = 215.52, 216; to 28.02.2026 70 days: 367.99, 368.
    {"P-0000008 INTF", 216, 368, 152, "changed",
     "interest days DiaInt$ 41 -> 70; February excess DiasExc# 0 -> 2; the 2026-01 run filled in MSP:F_Ult_Int "
     "2025-12-20, MSP:Per_I 30, the 2026-02 run filled in no field"},
};

TEST_F(CompareTest, TheDemoAgreesWithFiguresWorkedOutByHandInEveryForm) {
  auto rows = json_rows();
  EXPECT_EQ(json_["from"], "2026-01");
  EXPECT_EQ(json_["to"], "2026-02");
  EXPECT_EQ(json_["type"], "M");
  EXPECT_EQ(json_["rows"].size(), 24u);
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.row);
    ASSERT_EQ(rows.count(e.row), 1u);
    const auto& row = rows[e.row];
    EXPECT_EQ(row["from"].is_null(), !e.from);
    if (e.from) {
      EXPECT_EQ(row["from"].get<double>(), *e.from);
    }
    EXPECT_EQ(row["to"].get<double>(), *e.to);
    EXPECT_EQ(row["change"].get<double>(), e.change);
    EXPECT_EQ(row["status"], e.status);
    if (e.reason) {
      EXPECT_NE(row["reason"].get<std::string>().find(e.reason), std::string::npos) << row["reason"];
    } else {
      EXPECT_TRUE(row["reason"].is_null());
    }
  }
  // Totals of the by-period interest: 197 + 200 + 200 + 280 + 200 (calendar
  // "j") + 40 (2000 exempt-less at the insurance minimum) = 1117, and
  // 184 + 187 + 200 + 261 + 187 + 37 = 1056.
  EXPECT_EQ(json_["totals"]["INTP"], nlohmann::json::parse(R"({"from": 1117, "to": 1056, "change": -61})"));
  EXPECT_EQ(json_["totals"].size(), 5u);
  // The insurance on the value: 16.35 and 15.26, less by 1.09 in every form.
  EXPECT_EQ(json_["totals"]["SEGV"], nlohmann::json::parse(R"({"from": 16.35, "to": 15.26, "change": -1.09})"));

  // The CSV: the same rows, exact values, the percent of the earlier value.
  const auto csv = compare({"--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const auto lines = lines_of(csv.out);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "PRESTAMO,EMPLEADO,Concepto,from,to,change,change_percent,status,reason");
  EXPECT_EQ(lines[1], "P-0000001,E000001,INTP,197,184,-13," + exact_real(-13.0 / 197 * 100) +
                          ",changed,period days DiaPrd# 30 -> 28; interest days DiaInt$ 30 -> 28");
  EXPECT_NE(csv.out.find("\nP-0000007,E000007,INTF,,287,287,,new,"), std::string::npos);
  EXPECT_NE(csv.out.find("\nP-0000003,E000003,INTP,200,200,0,0,same,\n"), std::string::npos);

  // The table: amounts to the cent, then the totals.
  const auto table = compare({});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.err, "compared period 2026-02 against 2026-01, payroll type M: 1 new, 0 ended, 22 changed, 1 same\n");
  const auto shown = lines_of(table.out);
  EXPECT_EQ(shown[0], "Period 2026-02 against 2026-01, payroll type M: 1 new, 0 ended, 22 changed, 1 same");
  const std::regex row_1(
      R"(P-0000001 +E000001 +INTP +197\.00 +184\.00 +-13\.00 +-6\.60% +changed +period days DiaPrd# 30 -> 28.*)");
  EXPECT_TRUE(std::regex_match(shown[3], row_1)) << shown[3];
  const std::regex total(R"(INTP +1117\.00 +1056\.00 +-61\.00)");
  const std::regex insurance_total(R"(SEGV +16\.35 +15\.26 +-1\.09)");
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& l) {
    return std::regex_match(l, insurance_total);
  })) << table.out;
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& l) { return std::regex_match(l, total); }))
      << table.out;

  // The page: the run report's look, the rows by the size of the change.
  const auto html = compare({"--format", "html", "--output", path("compare.html")});
  ASSERT_EQ(html.status, 0) << html.err;
  EXPECT_EQ(html.out, "");
  const std::string page = file_bytes(path("compare.html"));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page.find("Content-Security-Policy"), std::string::npos);
  EXPECT_NE(page.find("dl.head { display: grid;"), std::string::npos);  // the run report's style sheet
  static const std::regex tr(
      R"re(<tr class="(\w+)"><td>([^<]*)</td><td>[^<]*</td><td>([^<]*)</td>(?:<td class="n"[^>]*>[^<]*</td>){2}<td class="n" data-v="([^"]*)">)re");
  std::vector<std::pair<std::string, double>> order;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), tr); it != std::sregex_iterator(); ++it) {
    order.emplace_back((*it)[2].str() + " " + (*it)[3].str(), std::stod((*it)[4].str()));
  }
  ASSERT_EQ(order.size(), 24u);
  EXPECT_EQ(order.front().first, "P-0000007 INTF");  // 287, the largest change
  EXPECT_EQ(order.back().first, "P-0000003 INTP");   // the same, 0
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end(),
                             [](const auto& a, const auto& b) { return std::fabs(a.second) > std::fabs(b.second); }));

  // Only the rows that are not the same; the totals still cover everything.
  rows = json_rows({"--changed-only"});
  EXPECT_EQ(json_["rows"].size(), 23u);
  EXPECT_EQ(rows.count("P-0000003 INTP"), 0u);
  EXPECT_EQ(json_["totals"]["INTP"]["from"], 1117);
}

// The other way round, what came new has ended, for the opposite reason.
TEST_F(CompareTest, ALaterPeriodComparedWithAnEarlierOneEndsWhatItStarted) {
  const auto r = zendra({"compare", book_, "--from", "2026-02", "--to", "2026-01", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  std::size_t ended = 0;
  for (const auto& row : j["rows"]) {
    if (row["status"] != "ended") continue;
    ++ended;
    EXPECT_EQ(row["PRESTAMO"], "P-0000007");
    EXPECT_EQ(row["from"], 287);
    EXPECT_TRUE(row["to"].is_null());
    EXPECT_EQ(row["change"], -287);
    EXPECT_TRUE(row["reason"].get<std::string>().starts_with("due -> not due")) << row["reason"];
  }
  EXPECT_EQ(ended, 1u);
  EXPECT_EQ(j["totals"]["INTP"], nlohmann::json::parse(R"({"from": 1056, "to": 1117, "change": 61})"));
}

TEST_F(CompareTest, BadInputIsOneLineStatusTwoAndWritesNothing) {
  // A second book with only January run.
  const std::string half = path("half.book");
  ASSERT_EQ(zendra({"init", half, "--demo"}).status, 0);
  ASSERT_EQ(zendra({"run", half, "--period", "2026-01"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"compare", book_, "--from", "2026-13", "--to", "2026-02"},
       "zendra: " + book_ + R"(: no period "2026-13" (the book's periods: "2026-01", "2026-02"))"},
      {{"compare", book_, "--from", "2026-01", "--to", "2026-02", "--type", "Z"},
       "zendra: " + book_ + R"(: no payroll type "Z")"},
      {{"compare", book_, "--from", "2026-01", "--to", "2026-01"},
       R"(zendra: --from and --to both name period "2026-01"; compare two)"},
      {{"compare", half, "--from", "2026-01", "--to", "2026-02"},
       "zendra: " + half + R"(: no stored run of period "2026-02" and payroll type "M" (zendra run stores one))"},
      {{"compare", book_, "--from", "2026-01"}, "zendra: --to is required (see zendra compare --help)"},
      {{"compare", book_, "--from", "2026-01", "--to", "2026-02", "--format", "xml"},
       R"(zendra: --format: one of table, csv, json, html or xlsx, not "xml" (see zendra compare --help))"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", path("out.txt")});
    const auto r = zendra(args);
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.err, c.line + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(path("out.txt"))) << c.line;
  }
}

TEST_F(CompareTest, TheBookAndItsLogAreLeftAsTheyWere) {
  const std::string book = file_bytes(book_), wal = file_bytes(book_ + "-wal");
  for (const char* format : {"table", "csv", "json", "html"}) {
    EXPECT_EQ(compare({"--format", format}).status, 0) << format;
  }
  EXPECT_EQ(file_bytes(book_), book);
  EXPECT_EQ(file_bytes(book_ + "-wal"), wal);
}

// A loan by period with insurance on its value (LP) and one by dates (LF),
// for January and February.
constexpr const char* kTwoLoans = R"json({
  "periods": [{"id": "2026-01", "F_Ini": "2026-01-01", "F_Fin": "2026-01-31"},
              {"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
  "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
  "loan_classes": [{"CODIGO": "KP", "Cpt_Int": "INTP", "Cpt_Seg": "SEGV"}, {"CODIGO": "KF", "Cpt_Int": "INTF"}],
  "concept_variables": [{"concept": "INTP", "key": "MSP:TpCalcInt", "value": "N"}],
  "loans": [
    {"EMPLEADO": "E1", "PRESTAMO": "LP", "CODIGO": "KP", "VALOR": 12000, "Pag_Interes": "A", "I": 24, "Calendar": "J", "Tasa_Seg": 0.5, "balance": 10000},
    {"EMPLEADO": "E2", "PRESTAMO": "LF", "CODIGO": "KF", "Pag_Interes": "A", "I": 24, "Per_I": 30, "F_Ult_Int": "2025-12-31", "Calendar": "J", "balance": 10000}
  ]
})json";

// What a loan's data does between the two runs (BETWEEN) or after both
// (AFTER), and the reason one row of the comparison then gives.
struct ReasonCase {
  const char* what;
  std::vector<const char*> between, after;
  const char* row;  // PRESTAMO and Concepto
  const char* status;
  const char* reason;
};

const ReasonCase kReasonCases[] = {
    {"the period's length",
     {},
     {},
     "LF INTF",
     "changed",
     "period days DiaPrd# 30 -> 28; interest days DiaInt$ 30 -> 59; February excess DiasExc# 0 -> 2"},
    {"the period's length, insurance",
     {},
     {},
     "LP SEGV",
     "changed",
     "period days 30 (31 capped by TNM:Dias_P 30) -> 28"},
    // 9000 x 24/100/365.25 x 28 = 165.58, rounded 166.
    {"the balance",
     {"UPDATE loans SET balance = 9000 WHERE PRESTAMO = 'LP'"},
     {},
     "LP INTP",
     "changed",
     "balance 10000 -> 9000; period days DiaPrd# 30 -> 28; interest days DiaInt$ 30 -> 28"},
    // A premium on the loan's value does not move with the balance, nor
    // does its gate while the balance stays above 0.
    {"the balance, insurance on the value",
     {"UPDATE loans SET balance = 9000 WHERE PRESTAMO = 'LP'"},
     {},
     "LP SEGV",
     "changed",
     "period days 30 (31 capped by TNM:Dias_P 30) -> 28"},
    // On the balance: 0.5/100 x 9000 x 28 / 1000 = 1.26.
    {"the balance, insurance on the balance",
     {"INSERT INTO concept_variables (concept, key, value) VALUES ('SEGV', 'Seguro', 'S')",
      "UPDATE loans SET balance = 9000 WHERE PRESTAMO = 'LP'"},
     {},
     "LP SEGV",
     "changed",
     "balance 10000 -> 9000; insurance flag Seguro none -> \"S\"; period days 30 (31 capped by TNM:Dias_P 30) -> 28; "
     "insurance base BaseSeg$ 12000 -> 9000"},
    {"the rate",
     {"UPDATE loans SET I = 18 WHERE PRESTAMO = 'LF'"},
     {},
     "LF INTF",
     "changed",
     "rate MSP:I 24 -> 18; period days DiaPrd# 30 -> 28; interest days DiaInt$ 30 -> 59; February excess DiasExc# 0 -> "
     "2"},
    // Class KF runs by dates, and LP has no date to count from: not due.
    {"the class",
     {"UPDATE loans SET CODIGO = 'KF' WHERE PRESTAMO = 'LP'"},
     {},
     "LP INTP",
     "ended",
     "loan class CODIGO \"KP\" -> \"KF\"; calculation type MSP:TpCalcInt \"N\" -> none; method by period -> by dates; "
     "the 2026-01 run filled in no field, the 2026-02 run filled in MSP:F_Ult_Int no date, MSP:Per_I 28"},
    {"the class, insurance",
     {"UPDATE loans SET CODIGO = 'KF' WHERE PRESTAMO = 'LP'"},
     {},
     "LP SEGV",
     "ended",
     R"(loan class CODIGO "KP" -> "KF"; period days 30 (31 capped by TNM:Dias_P 30) -> 28)"},
    {"a new loan",
     {"INSERT INTO loans (EMPLEADO, PRESTAMO, CODIGO, Pag_Interes, I, Per_I, F_Ult_Int, Calendar, balance) "
      "SELECT 'E3', 'LN', CODIGO, Pag_Interes, I, Per_I, F_Ult_Int, Calendar, balance FROM loans WHERE PRESTAMO = "
      "'LF'"},
     {},
     "LN INTF",
     "new",
     "the loan was not in the 2026-01 run"},
    {"an ended interest",
     {"UPDATE loans SET Pag_Interes = '' WHERE PRESTAMO = 'LF'"},
     {},
     "LF INTF",
     "ended",
     R"(payment mode MSP:Pag_Interes "A" -> ""; method by dates -> none (the interest's gate is shut))"},
    // A run stored before its book kept inputs: today's data is re-run,
    // 20000 x 24/100/365.25 x 30 = 394.25, rounded 394; x 28 = 367.97, 368.
    {"a run that kept no inputs",
     {},
     {"DELETE FROM run_inputs WHERE run = (SELECT id FROM runs WHERE period = '2026-01')",
      "UPDATE loans SET balance = 20000 WHERE PRESTAMO = 'LP'"},
     "LP INTP",
     "changed",
     "the 2026-01 run kept no inputs (stored before the book kept them); from a re-run of the loan's data now: the "
     "loan's data changed since: the 2026-01 run stored 197, a re-run now gives 394; the 2026-02 run stored 184, a "
     "re-run now gives 368"},
    {"a run that kept no inputs, data as run",
     {},
     {"DELETE FROM run_inputs WHERE run = (SELECT id FROM runs WHERE period = '2026-02')"},
     "LF INTF",
     "changed",
     "the 2026-02 run kept no inputs (stored before the book kept them); from a re-run of the loan's data now: period "
     "days DiaPrd# 30 -> 28; interest days DiaInt$ 30 -> 59; February excess DiasExc# 0 -> 2"},
};

class CompareReasonTest : public testing::BookTest, public ::testing::WithParamInterface<ReasonCase> {};

// Each reason names the stored inputs that differ, old -> new, then the
// working values that moved with them; a run that kept none re-runs the
// loan's data now and says so.
TEST_P(CompareReasonTest, TheReasonNamesWhatChangedFromWhatTheRunsKept) {
  const ReasonCase& c = GetParam();
  const std::string book = book_with(kTwoLoans);
  const auto edit = [&](const std::vector<const char*>& sql) {
    Book b(book, Access::kWrite);
    for (const char* statement : sql) Statement(b, statement).run();
  };
  ASSERT_EQ(zendra({"run", book, "--period", "2026-01"}).status, 0);
  edit(c.between);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-02"}).status, 0);
  edit(c.after);
  const auto r = zendra({"compare", book, "--from", "2026-01", "--to", "2026-02", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  std::size_t found = 0;
  for (const auto& row : j["rows"]) {
    if (row["PRESTAMO"].get<std::string>() + " " + row["Concepto"].get<std::string>() != c.row) continue;
    ++found;
    EXPECT_EQ(row["status"], c.status);
    EXPECT_EQ(row["reason"], c.reason);
  }
  EXPECT_EQ(found, 1u) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareReasonTest, ::testing::ValuesIn(kReasonCases),
                         [](const ::testing::TestParamInfo<ReasonCase>& param) {
                           std::string name;
                           for (const char* p = param.param.what; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// Classes whose two codes tell the deductions apart, share their first four
// characters or are the same, and classes by dates whose calculation type
// is empty or "F": January and February run and stored.
constexpr const char* kSharedCodes = R"json({
  "periods": [{"id": "2026-01", "F_Ini": "2026-01-01", "F_Fin": "2026-01-31"},
              {"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
  "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
  "loan_classes": [{"CODIGO": "KE", "Cpt_Int": "INTE"}, {"CODIGO": "KF", "Cpt_Int": "INTF"},
                   {"CODIGO": "KS", "Cpt_Int": "INTS", "Cpt_Seg": "INTSEG"},
                   {"CODIGO": "KQ", "Cpt_Int": "INTQ", "Cpt_Seg": "INTQ"},
                   {"CODIGO": "KO", "Cpt_Seg": "INTO"}],
  "concept_variables": [{"concept": "INTF", "key": "MSP:TpCalcInt", "value": "F"},
                        {"concept": "INTSEG", "key": "Seguro", "value": "N"}],
  "loans": [
    {"EMPLEADO": "E1", "PRESTAMO": "LE", "CODIGO": "KE", "Pag_Interes": "A", "I": 24, "Per_I": 30, "F_Ult_Int": "2025-12-31", "Calendar": "J", "balance": 10000},
    {"EMPLEADO": "E2", "PRESTAMO": "LF", "CODIGO": "KF", "Pag_Interes": "A", "I": 24, "Per_I": 30, "F_Ult_Int": "2025-12-31", "Calendar": "J", "balance": 10000},
    {"EMPLEADO": "E3", "PRESTAMO": "LS", "CODIGO": "KS", "VALOR": 10000, "Pag_Interes": "A", "I": 24, "Per_I": 30, "F_Ult_Int": "2026-01-15", "Calendar": "J", "Tasa_Seg": 0.5, "balance": 10000},
    {"EMPLEADO": "E4", "PRESTAMO": "LQ", "CODIGO": "KQ", "VALOR": 10000, "Pag_Interes": "A", "I": 24, "Per_I": 30, "F_Ult_Int": "2026-01-15", "Calendar": "J", "Tasa_Seg": 0.5, "balance": 10000},
    {"EMPLEADO": "E5", "PRESTAMO": "LO", "CODIGO": "KO", "VALOR": 10000, "Tasa_Seg": 0.5, "balance": 10000}
  ]
})json";

class CompareKindsTest : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    book_ = book_with(kSharedCodes);
    ASSERT_EQ(zendra({"run", book_, "--period", "2026-01"}).status, 0);
    ASSERT_EQ(zendra({"run", book_, "--period", "2026-02"}).status, 0);
  }
  std::string book_;
};

// Each row pairs a loan's interest with its interest and its insurance with
// its insurance, under the code as posted, whatever the codes share; and a
// class by dates gets the working values that moved with an empty
// calculation type as with "F".
TEST_F(CompareKindsTest, RowsPairByKindAndNameTheWorkingValues) {
  const auto r = zendra({"compare", book_, "--from", "2026-01", "--to", "2026-02", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  struct Row {
    const char* loan;
    const char* code;
    std::optional<double> from, to;
    const char* status;
    const char* reason;  // its start
  };
  // The insurance: 0.5 / 100 x 10000 x 30 / 1000 = 1.5 in January, x 28 = 1.4
  // in February. The interest from 15.01.2026 is not due in January (next
  // date 14.02.2026) and due in February: 10000 x 24 / 100 / 365.25 x 44 =
  // 289.12, rounded 289. From 31.12.2025 (no run moves it): 30 days of the
  // capped January, 197, and 59 to 28 February, 388.
  const char* const kDays =
      "period days DiaPrd# 30 -> 28; interest days DiaInt$ 30 -> 59; February excess DiasExc# 0 -> 2";
  const Row expected[] = {
      {"LE", "INTE", 197, 388, "changed", kDays},
      {"LF", "INTF", 197, 388, "changed", kDays},
      {"LS", "INTS", 1.5, 1.4, "changed", "period days 30 (31 capped by TNM:Dias_P 30) -> 28"},
      {"LS", "INTS", std::nullopt, 289, "new", "not due -> due (next interest date 14.02.2026"},
      {"LQ", "INTQ", 1.5, 1.4, "changed", "period days 30 (31 capped by TNM:Dias_P 30) -> 28"},
      {"LQ", "INTQ", std::nullopt, 289, "new", "not due -> due (next interest date 14.02.2026"},
      {"LO", "INTO", 1.5, 1.4, "changed", "period days 30 (31 capped by TNM:Dias_P 30) -> 28"},
  };
  ASSERT_EQ(j["rows"].size(), std::size(expected)) << r.out;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Row& e = expected[i];
    const auto& row = j["rows"][i];
    SCOPED_TRACE(row.dump());
    EXPECT_EQ(row["PRESTAMO"], e.loan);
    EXPECT_EQ(row["Concepto"], e.code);
    EXPECT_EQ(row["from"], e.from ? nlohmann::json(*e.from) : nlohmann::json());
    EXPECT_EQ(row["to"], e.to ? nlohmann::json(*e.to) : nlohmann::json());
    EXPECT_EQ(row["status"], e.status);
    EXPECT_TRUE(row["reason"].get<std::string>().starts_with(e.reason));
  }
  // A code's totals are what was posted under it, both kinds together.
  EXPECT_EQ(j["totals"]["INTS"], nlohmann::json::parse(R"({"from": 1.5, "to": 290.4, "change": 288.9})"));
}

// Every compared row's and total's arithmetic, in CSV, JSON and the table
// alike, on a random book run for two periods. ZENDRA_CHECK_LOANS sets a
// larger book for a long run.
TEST_F(CompareKindsTest, TheStatedArithmeticHoldsOnARandomBook) {
  const int loans = testing::check_loans(300);
  const std::string book = book_with(testing::random_scenario(loans, 20261225), "random.book");
  for (const char* period : {"2026-01", "2026-02"}) {
    const auto run = zendra({"run", book, "--period", period, "--type", "M"});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  std::map<std::string, std::string> out;
  for (const char* format : {"csv", "json", "table"}) {
    const auto r = zendra({"compare", book, "--from", "2026-01", "--to", "2026-02", "--type", "M", "--format", format});
    ASSERT_EQ(r.status, 0) << r.err;
    out[format] = r.out;
  }
  testing::Checked checked;
  testing::check_comparison(out["csv"], out["json"], out["table"], checked);
  for (std::size_t i = 0; i < checked.problems.size() && i < 20; ++i) ADD_FAILURE() << checked.problems[i];
  EXPECT_TRUE(checked.problems.empty()) << checked.problems.size() << " statements do not hold";
  const std::size_t rows = nlohmann::json::parse(out["json"])["rows"].size();
  std::printf("compared %d loans: %zu rows, %lld statements, %lld numbers checked, %zu differed\n", loans, rows,
              static_cast<long long>(checked.equations), static_cast<long long>(checked.numbers),
              checked.problems.size());
  EXPECT_GT(rows, static_cast<std::size_t>(loans / 2));
}

}  // namespace
}  // namespace zendra::workbench
