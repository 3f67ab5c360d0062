// SPDX-License-Identifier: Apache-2.0
// The statement of a loan or an employee: every stored run in the order of
// the periods, what each posted and wrote back, the totals exact.
#include "workbench/book/statement.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "workbench/output/exact_sum.h"
#include "workbench/tests/support.h"

namespace zendra::workbench {
namespace {

using Json = nlohmann::json;

// Employee E7 holds two insurance loans, run in two periods (stored in the
// later period first, so the statement's order is the periods', not the
// runs').
constexpr const char* kTwoMonths = R"json({
  "periods": [{"id": "feb", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"},
              {"id": "jan", "F_Ini": "2026-01-01", "F_Fin": "2026-01-31"}],
  "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
  "loan_classes": [{"CODIGO": "KS", "Cpt_Seg": "SEG"}],
  "concept_variables": [{"concept": "SEG", "key": "Seguro", "value": "N"}],
  "loans": [
    {"EMPLEADO": "E7", "PRESTAMO": "LS1", "CODIGO": "KS", "VALOR": 500, "Tasa_Seg": 3, "balance": 900},
    {"EMPLEADO": "E8", "PRESTAMO": "LX", "CODIGO": "KS", "VALOR": 500, "Tasa_Seg": 3, "balance": 900},
    {"EMPLEADO": "E7", "PRESTAMO": "LS2", "CODIGO": "KS", "VALOR": 500, "Tasa_Seg": 3.3, "balance": 1300.1}
  ]
})json";

class Statement : public testing::BookTest {};

TEST_F(Statement, ALoanOverTwoMonthsShowsEachRunItsFillsAndExactTotals) {
  const std::string book = path("demo.book");
  ASSERT_EQ(zendra({"init", book, "--demo"}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-01"}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-02"}).status, 0);
  const auto r = zendra({"statement", book, "--loan", "P-0000008", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json j = Json::parse(r.out);
  ASSERT_EQ(j["rows"].size(), 2u);
  EXPECT_EQ(j["rows"][0]["period"], "2026-01");
  EXPECT_EQ(j["rows"][0]["interest"], 216);
  EXPECT_EQ(j["rows"][0]["insurance"], 1.2);
  EXPECT_EQ(j["rows"][0]["balance"], 8000);
  // January filled the loan's last interest date in; February filled nothing.
  EXPECT_EQ(j["rows"][0]["filled F_Ult_Int"], "2025-12-20");
  EXPECT_EQ(j["rows"][0]["filled Per_I"], 30);
  EXPECT_EQ(j["rows"][1]["period"], "2026-02");
  EXPECT_EQ(j["rows"][1]["interest"], 368);
  EXPECT_TRUE(j["rows"][1]["filled F_Ult_Int"].is_null());
  ExactSum insurance;
  insurance.add(1.2);
  insurance.add(1.12);
  ASSERT_EQ(j["totals"].size(), 1u);
  EXPECT_EQ(j["totals"][0]["interest"], 584);
  EXPECT_EQ(j["totals"][0]["insurance"].get<double>(), insurance.value());
  // Each run as it ran: January before it filled the date in, February after.
  EXPECT_TRUE(j["rows"][0]["F_Ult_Int"].is_null()) << j["rows"][0];
  EXPECT_EQ(j["rows"][1]["F_Ult_Int"], "2025-12-20");
  EXPECT_EQ(j["balance and F_Ult_Int"], "as run");

  const auto table = zendra({"statement", book, "--loan", "P-0000008"});
  EXPECT_TRUE(std::regex_search(table.out, std::regex("\\nP-0000008 +all +- +584\\.00 +2\\.32 "))) << table.out;
}

TEST_F(Statement, AnEmployeeGetsEveryLoanPeriodByPeriodAndTheTotalOfAll) {
  const std::string book = book_with(kTwoMonths);
  ASSERT_EQ(zendra({"run", book, "--period", "feb"}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "jan"}).status, 0);
  const auto r = zendra({"statement", book, "--employee", "E7", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json j = Json::parse(r.out);
  std::vector<std::string> order;
  ExactSum all;
  for (const auto& row : j["rows"]) {
    order.push_back(row["PRESTAMO"].get<std::string>() + "/" + row["period"].get<std::string>());
    EXPECT_EQ(row["interest"], 0);
    all.add(row["insurance"].get<double>());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"LS1/jan", "LS1/feb", "LS2/jan", "LS2/feb"}));
  ASSERT_EQ(j["totals"].size(), 3u);  // LS1, LS2, all
  EXPECT_EQ(j["totals"][2]["PRESTAMO"], "all");
  EXPECT_EQ(j["totals"][2]["insurance"].get<double>(), all.value());
}

// Interest and insurance under one code, told apart as the run stored them:
// a loan's data changed since (no insurance rate now) does not turn its
// stored premium into interest.
TEST_F(Statement, EachPostingCountsAsTheKindItsRunStored) {
  const std::string book = book_with(R"json({
    "periods": [{"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
    "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
    "loan_classes": [{"CODIGO": "KQ", "Cpt_Int": "INTQ", "Cpt_Seg": "INTQ"}],
    "concept_variables": [{"concept": "INTQ", "key": "MSP:TpCalcInt", "value": "N"}],
    "loans": [{"EMPLEADO": "E1", "PRESTAMO": "LQ", "CODIGO": "KQ", "VALOR": 10000, "Pag_Interes": "A", "I": 24,
               "Calendar": "J", "Tasa_Seg": 0.5, "balance": 10000}]
  })json");
  ASSERT_EQ(zendra({"run", book}).status, 0);
  {
    Book b(book, Access::kWrite);
    exec_sql(b, "UPDATE loans SET Tasa_Seg = 0");
  }
  const auto r = zendra({"statement", book, "--loan", "LQ", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json j = Json::parse(r.out);
  // 10000 x 24/100/365.25 x 28 = 183.98, rounded 184; 0.5/100 x 10000 x 28 / 1000 = 1.4.
  ASSERT_EQ(j["rows"].size(), 1u);
  EXPECT_EQ(j["rows"][0]["interest"], 184);
  EXPECT_EQ(j["rows"][0]["insurance"], 1.4);
}

TEST_F(Statement, RefusesWhatItCannotStateAndWritesNothing) {
  const std::string book = book_with(kTwoMonths);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{}, "zendra: statement takes one of --loan and --employee\n"},
      {{"--loan", "LS1", "--employee", "E7"}, "zendra: statement takes one of --loan and --employee\n"},
      {{"--loan", "L404"}, "zendra: " + book + ": no loan \"L404\"\n"},
      {{"--employee", "E404"}, "zendra: " + book + ": no employee \"E404\"\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"statement", book, "--output", path("out.txt")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = zendra(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(path("out.txt")));
  }
}

}  // namespace
}  // namespace zendra::workbench
