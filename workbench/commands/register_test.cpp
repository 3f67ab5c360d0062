// SPDX-License-Identifier: Apache-2.0
// The register of a stored run (report --by): the count of distinct loans
// and the exact totals per concept and per class or employee.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

#include "workbench/output/exact_sum.h"
#include "workbench/output/money.h"
#include "workbench/tests/support.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

using Json = nlohmann::json;

// Employee E7 holds three insurance loans whose premiums are no exact
// binary fractions; E1 one interest loan.
constexpr const char* kRegisterBook = R"json({
  "periods": [{"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
  "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
  "loan_classes": [{"CODIGO": "KP", "Cpt_Int": "INTP"}, {"CODIGO": "KS", "Cpt_Seg": "SEG"}],
  "concept_variables": [{"concept": "INTP", "key": "MSP:TpCalcInt", "value": "N"},
                        {"concept": "SEG", "key": "Seguro", "value": "N"}],
  "loans": [
    {"EMPLEADO": "E1", "PRESTAMO": "LP", "CODIGO": "KP", "VALOR": 10000, "Pag_Interes": "A", "I": 24, "Calendar": "J", "balance": 10000},
    {"EMPLEADO": "E7", "PRESTAMO": "LS1", "CODIGO": "KS", "VALOR": 500, "Tasa_Seg": 3, "balance": 900},
    {"EMPLEADO": "E7", "PRESTAMO": "LS2", "CODIGO": "KS", "VALOR": 500, "Tasa_Seg": 3.3, "balance": 1300.1},
    {"EMPLEADO": "E8", "PRESTAMO": "LS3", "CODIGO": "KS", "VALOR": 500, "Tasa_Seg": 1.1, "balance": 777.7}
  ]
})json";

// Gives each test a freshly stored run of kRegisterBook, with the expected figures summed from the
// plain report's own deduction rows. The register is thus checked against the ungrouped report of
// the same run, not against totals written by hand.
class Register : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    book_ = book_with(kRegisterBook);
    // The report reads a stored run, so the run has to succeed first; a fatal failure in SetUp
    // keeps the test's body from running.
    ASSERT_EQ(zendra({"run", book_}).status, 0);
    const Json report = Json::parse(zendra({"report", book_, "--format", "json"}).out);
    for (const auto& d : report["deductions"]) {
      const std::string concepto = d["Concepto"];
      // Summed in ExactSum, as the register does, so that the tests can compare totals for
      // equality without a tolerance.
      sums_[concepto].add(d["Valor"].get<double>());
      loans_[concepto].insert(d["PRESTAMO"].get<std::string>());
      // The key joins employee and concept, such as "E7/SEG", the same form the test by employee
      // builds from the register's rows.
      employee_sums_[d["EMPLEADO"].get<std::string>() + "/" + concepto].add(d["Valor"].get<double>());
      all_.add(d["Valor"].get<double>());
    }
    // Guards the test data: LS1, LS2 and LS3 must all have an insurance deduction, or the counts
    // of 3 below would mean nothing.
    ASSERT_EQ(loans_["SEG"].size(), 3u);
  }
  std::string book_;
  std::map<std::string, ExactSum> sums_, employee_sums_;
  std::map<std::string, std::set<std::string>> loans_;
  ExactSum all_;
};

TEST_F(Register, ByConceptGivesDistinctLoansAndExactTotalsInEveryFormat) {
  const auto json = zendra({"report", book_, "--by", "concept", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json j = Json::parse(json.out);
  EXPECT_EQ(j["by"], "concept");
  // With the loop below, this makes the match complete: no concept is missing and none is added.
  // Each concept here has a single kind, so it has a single row.
  ASSERT_EQ(j["rows"].size(), sums_.size());
  for (const auto& row : j["rows"]) {
    const std::string concepto = row["Concepto"];
    EXPECT_EQ(row["Loans"], loans_[concepto].size()) << concepto;
    EXPECT_EQ(row["Valor"].get<double>(), sums_[concepto].value()) << concepto;
  }
  // By concept there is one total line, the one of all: LP and the three insurance loans make 4.
  EXPECT_EQ(j["totals"][0]["Loans"], 4);
  EXPECT_EQ(j["totals"][0]["Valor"].get<double>(), all_.value());

  // The table: to the cent, each total rounded once from its exact sum
  // (0.42 + 0.462 + 0.15400000000000003 = 1.036).
  const auto table = zendra({"report", book_, "--by", "concept"});
  // Rounding each premium first would give 0.42 + 0.46 + 0.15 = 1.03, so the 1.04 shows that the
  // sum is rounded, not its parts.
  EXPECT_TRUE(std::regex_search(table.out, std::regex("\nSEG +insurance +3 +3 +1\\.04\n"))) << table.out;
  // The interest of 184 and the premiums' 1.036 make 185.036, shown as 185.04.
  EXPECT_TRUE(std::regex_search(table.out, std::regex("\nall +all +4 +4 +185\\.04\n"))) << table.out;
  const auto csv = zendra({"report", book_, "--by", "concept", "--format", "csv"});
  // Unlike the table, CSV carries the total unrounded, so it is compared with the text of the
  // exact sum's value.
  EXPECT_NE(csv.out.find("\nSEG,insurance,3,3," + exact_real(sums_["SEG"].value()) + "\n"), std::string::npos)
      << csv.out;
}

// A class whose interest and insurance post under one code: the register
// gives each kind, as the run stored it, a line of its own.
TEST_F(Register, ACodeSharedByBothKindsGetsALineForEach) {
  // Written under a name of its own, apart from the fixture's book, which this test does not use.
  const std::string book = book_with(R"json({
    "periods": [{"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
    "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
    "loan_classes": [{"CODIGO": "KQ", "Cpt_Int": "INTQ", "Cpt_Seg": "INTQ"}],
    "concept_variables": [{"concept": "INTQ", "key": "MSP:TpCalcInt", "value": "N"}],
    "loans": [{"EMPLEADO": "E1", "PRESTAMO": "LQ", "CODIGO": "KQ", "VALOR": 10000, "Pag_Interes": "A", "I": 24,
               "Calendar": "J", "Tasa_Seg": 0.5, "balance": 10000}]
  })json",
                                     "shared.book");
  ASSERT_EQ(zendra({"run", book}).status, 0);
  const Json j = Json::parse(zendra({"report", book, "--by", "concept", "--format", "json"}).out);
  // 10000 x 24/100/365.25 x 28 = 183.98, rounded 184; 0.5/100 x 10000 x 28 / 1000 = 1.4.
  ASSERT_EQ(j["rows"].size(), 2u) << j.dump();
  // Rows by concept keep the order in which their code and kind first came among the stored
  // deductions, here interest before insurance.
  EXPECT_EQ(j["rows"][0]["Concepto"], "INTQ");
  EXPECT_EQ(j["rows"][0]["kind"], "interest");
  EXPECT_EQ(j["rows"][0]["Valor"], 184);
  EXPECT_EQ(j["rows"][1]["Concepto"], "INTQ");
  EXPECT_EQ(j["rows"][1]["kind"], "insurance");
  EXPECT_EQ(j["rows"][1]["Valor"], 1.4);
  // Loans are kept as a set of ids and entries as a counter, so LQ's two deductions count as one
  // loan and two entries.
  EXPECT_EQ(j["totals"][0]["Loans"], 1);
  EXPECT_EQ(j["totals"][0]["Entries"], 2);
}

TEST_F(Register, ByEmployeeOrClassCountsEachLoanOnce) {
  const Json by_employee = Json::parse(zendra({"report", book_, "--by", "employee", "--format", "json"}).out);
  // Rows are looked up by employee and concept, so these checks do not depend on the order in
  // which the register lists them.
  std::map<std::string, Json> rows;
  for (const auto& row : by_employee["rows"])
    rows[row["EMPLEADO"].get<std::string>() + "/" + row["Concepto"].get<std::string>()] = row;
  ASSERT_EQ(rows.size(), employee_sums_.size());
  // E7 has LS1 and LS2, whose premiums make 0.42 + 0.462 = 0.882; LS3 belongs to E8 and gets a row
  // of its own.
  EXPECT_EQ(rows["E7/SEG"]["Loans"], 2);
  EXPECT_EQ(rows["E7/SEG"]["Valor"].get<double>(), employee_sums_["E7/SEG"].value());
  EXPECT_EQ(rows["E8/SEG"]["Loans"], 1);

  const Json by_class = Json::parse(zendra({"report", book_, "--by", "class", "--format", "json"}).out);
  ASSERT_EQ(by_class["rows"].size(), 2u);
  // Keyed rows come out of a sorted map, so KP is row 0 and KS row 1. KS counts 3 loans, across
  // both E7 and E8.
  EXPECT_EQ(by_class["rows"][1]["CODIGO"], "KS");
  EXPECT_EQ(by_class["rows"][1]["Loans"], 3);
  // The totals: one per concept, then all.
  ASSERT_EQ(by_class["totals"].size(), 3u);
  // The totals by concept, INTP and SEG, take places 0 and 1, so the line of all is at 2.
  EXPECT_EQ(by_class["totals"][2]["Valor"].get<double>(), all_.value());
}

// Each bad request must end with status 2 and its exact message, before the output file is
// created.
TEST_F(Register, RefusesWhatTheRegisterCannotShowAndWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{"--by", "loan"}, "zendra: --by: one of concept, class or employee, not \"loan\" (see zendra report --help)\n"},
      {{"--by", "concept", "--trace"},
       "zendra: --trace is for the run's own rows; the register of --by has none to add\n"},
  };
  for (const Case& c : cases) {
    // Both cases name the same output path, so a file left by the first would also fail the
    // second.
    std::vector<std::string> args = {"report", book_, "--output", path("out.txt")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = zendra(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(path("out.txt")));
  }
}

}  // namespace
}  // namespace zendra::workbench
