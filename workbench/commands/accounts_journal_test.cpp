// SPDX-License-Identifier: Apache-2.0
// The accountant's journal: the mapping file checked row by row, one
// balanced entry per concept code of exactly its deductions' total, and a
// concept without accounts refused by name with nothing written.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "workbench/commands/commands.h"
#include "workbench/output/exact_sum.h"
#include "workbench/tests/support.h"

namespace zendra::workbench {
namespace {

using Json = nlohmann::json;

// Runs read_accounts on whole mapping texts, with no book. Each case gives the full list of
// problems in row order and the number of rows still accepted.
TEST(Accounts, EveryRowIsCheckedAndNamedByItsNumber) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> problems;  // empty: read
    std::size_t accounts = 0;
  };
  // In the case of each bad row, rows 2 to 6 and row 8 are refused, each for its own reason. Only
  // row 7 is accepted, hence one account beside six problems. INTP in row 7 is no repeat, because
  // row 2 was refused.
  const Case cases[] = {
      {"good, any case, CRLF, quotes, an empty line, a byte order mark",
       "\xEF\xBB\xBF"
       "Concept,Debit,CREDIT\r\nINTP,1105,4105\r\n\r\nSEGV,\"11,05\",\"23\"\"80\"\r\n",
       {},
       2},
      {"empty", "", {"a.csv: empty; the first row is the header concept,debit,credit"}},
      {"no header", "INTP,1105,4105\n", {"a.csv: row 1: the header must be concept,debit,credit"}},
      {"each bad row",
       "concept,debit,credit\nINTP,1105\nSEGV,,2380\n,1,2\nINTF,1105,1105\nINTT, 1105,4106\nINTP,1,2\nINTP,1,2\n",
       {"a.csv: row 2: 2 fields, not 3 (concept,debit,credit)", "a.csv: row 3: no debit account",
        "a.csv: row 4: no concept", R"(a.csv: row 5: debit and credit are the same account "1105")",
        R"(a.csv: row 6: debit account " 1105" has spaces at an end)",
        R"(a.csv: row 8: concept "INTP" again (first in row 7))"},
       1},
      {"a control character",
       "concept,debit,credit\nINTP,11\x1b[2J,2\n",
       {R"(a.csv: row 2: debit account "11\x1B[2J" holds a control character)"}},
      {"an open quote", "concept,debit,credit\nINTP,\"1105,4105\n", {"a.csv: row 2: a quoted field does not end"}},
  };
  for (const Case& c : cases) {
    const AccountsReading r = read_accounts(c.text, "a.csv");
    // Compares the whole list, so a missing, extra or reordered problem fails too.
    EXPECT_EQ(r.problems, c.problems) << c.name;
    EXPECT_EQ(r.accounts.size(), c.accounts) << c.name;
  }
  // The counts above do not show how quotes were read, so the first case is read again for its
  // field values.
  const AccountsReading good = read_accounts(cases[0].text, "a.csv");
  ASSERT_EQ(good.accounts.size(), 2u);
  EXPECT_EQ(good.accounts[1].debit, "11,05");
  EXPECT_EQ(good.accounts[1].credit, "23\"80");
  // The header is row 1, INTP row 2 and the empty line row 3, so SEGV is row 4: skipped lines
  // still count.
  EXPECT_EQ(good.accounts[1].row, 4u);
}

// Gives each test a demo book with a stored run of 2026-01 and a mapping that covers all five of
// its concepts.
class Journal : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    book_ = path("demo.book");
    // A fatal failure here keeps the test body from running on a book that was not made.
    ASSERT_EQ(zendra({"init", book_, "--demo"}).status, 0);
    // The journal reads a stored run, so the period must be run before any test asks for one.
    ASSERT_EQ(zendra({"run", book_, "--period", "2026-01"}).status, 0);
    testing::write_file(path("accounts.csv"),
                        "concept,debit,credit\nINTP,1105,4105\nSEGV,1105,2380\nSEGS,1105,2381\nINTF,1105,4106\n"
                        "INTT,1105,4107\n");
  }
  std::string book_;
};

// Holds the journal against the totals of the report command on the same run, so the expected
// amounts are not written out here.
TEST_F(Journal, EachConceptIsOneBalancedEntryOfItsExactTotal) {
  const auto r =
      zendra({"journal", book_, "--period", "2026-01", "--accounts", path("accounts.csv"), "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The summary goes to the error stream, which leaves the output as pure JSON to parse.
  EXPECT_EQ(r.err, "wrote the journal of period 2026-01, payroll type M: 5 entries, debits equal to credits\n");
  const Json j = Json::parse(r.out);
  const Json report = Json::parse(zendra({"report", book_, "--period", "2026-01", "--format", "json"}).out);
  std::map<std::string, ExactSum> debits, credits;
  ExactSum all_debits, all_credits;
  // Five entries of two rows each.
  ASSERT_EQ(j["rows"].size(), 10u);
  for (const auto& line : j["rows"]) {
    EXPECT_EQ(line["period"], "2026-01");
    EXPECT_EQ(line["reference"], "2026-01/M/" + line["Concepto"].get<std::string>());
    // Each row must have a number on one side and null on the other. The amounts are added up by
    // concept and over all rows, to be compared below.
    if (line["debit"].is_number()) {
      EXPECT_TRUE(line["credit"].is_null());
      debits[line["Concepto"]].add(line["debit"].get<double>());
      all_debits.add(line["debit"].get<double>());
    } else {
      credits[line["Concepto"]].add(line["credit"].get<double>());
      all_credits.add(line["credit"].get<double>());
    }
  }
  // Rows 2 and 3 are the second entry, SEGV: its debit row comes first, then its credit row, with
  // the accounts of the mapping.
  EXPECT_EQ(j["rows"][2]["account"], "1105");
  EXPECT_EQ(j["rows"][3]["account"], "2380");
  // A concept in the report but not in the journal gets an empty sum from the map, which differs
  // from any total other than 0.
  for (const auto& [concepto, total] : report["totals"].items()) {
    EXPECT_EQ(debits[concepto].value(), total.get<double>()) << concepto;  // 16.35 for SEGV, not 16.349999999999998
    EXPECT_EQ(credits[concepto].value(), total.get<double>()) << concepto;
  }
  ASSERT_EQ(j["totals"].size(), 1u);
  EXPECT_EQ(j["totals"][0]["debit"], j["totals"][0]["credit"]);
  // The totals row must agree with the sum of the rows themselves, not only balance within itself.
  EXPECT_EQ(j["totals"][0]["debit"].get<double>(), all_debits.value());
  EXPECT_EQ(all_debits.value(), all_credits.value());
}

// Covers three refusals at different points: after the book is read, after the mapping is checked,
// and when the mapping cannot be opened.
TEST_F(Journal, AConceptWithoutAccountsOrABadMappingWritesNothing) {
  // Leaves out SEGS and INTT; both must be named in one message, not just the first one found.
  testing::write_file(path("part.csv"), "concept,debit,credit\nINTP,1105,4105\nSEGV,1105,2380\nINTF,1105,4106\n");
  testing::write_file(path("bad.csv"), "concept,debit,credit\nINTP,1105\n");
  struct Case {
    std::string accounts;
    std::string err;
  };
  // A bad mapping prints its row problems first and then a closing line with their count. The file
  // none.csv is never created.
  const Case cases[] = {
      {path("part.csv"), "zendra: " + path("part.csv") +
                             R"( maps no accounts for concepts SEGS, INTT of period "2026-01"; nothing was written)"
                             "\n"},
      {path("bad.csv"), path("bad.csv") + ": row 2: 2 fields, not 3 (concept,debit,credit)\nzendra: " +
                            path("bad.csv") + ": 1 problem; nothing was written\n"},
      {path("none.csv"), "zendra: " + path("none.csv") + ": cannot read: no such file or directory\n"},
  };
  for (const Case& c : cases) {
    const auto r = zendra({"journal", book_, "--period", "2026-01", "--accounts", c.accounts, "--output",
                           path("journal.csv"), "--format", "csv"});
    EXPECT_NE(r.status, 0) << c.accounts;
    EXPECT_EQ(r.err, c.err);
    // All cases share this output path, and the file must be absent after each one.
    EXPECT_FALSE(std::filesystem::exists(path("journal.csv")));
  }
}

}  // namespace
}  // namespace zendra::workbench
