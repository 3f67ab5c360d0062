// SPDX-License-Identifier: Apache-2.0
// Tables as a clerk reads them: cells escaped, columns padded by display
// width, numbers lined up on the decimal point, long cells cut whole.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "workbench/output/escape.h"
#include "workbench/output/table_spool.h"
#include "workbench/tests/support.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Prints a table through a real TableSpool and returns its lines, the header first. Cells are
// passed on one by one as an initializer list, so only rows of two or three cells are added; a
// test with another number of cells needs its own branch here.
std::vector<std::string> table(std::vector<std::string> header, std::vector<bool> right, const Rows& rows) {
  TableSpool t(std::move(header), std::move(right));
  for (const auto& r : rows) {
    if (r.size() == 2) t.row({r[0], r[1]});
    if (r.size() == 3) t.row({r[0], r[1], r[2]});
  }
  return testing::lines_of(testing::printed([&](std::FILE* out) { t.write(out); }));
}

TEST(Cell, EscapesWhatATerminalWouldActOn) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "P-0001 ok", "P-0001 ok"},
      {"tab and escape", "a\tb\x1b[2J", "a\\x09b\\x1B[2J"},
      {"delete", "a\x7f", "a\\x7F"},
      {"right-to-left override", "abc\u202Efed", "abc\\u{202E}fed"},
      {"isolates", "\u2066x\u2069", R"(\u{2066}x\u{2069})"},
      {"marks", "\u200Ea\u200F\u061C", R"(\u{200E}a\u{200F}\u{061C})"},
      {"embeddings", "\u202A\u202B\u202C\u202D", R"(\u{202A}\u{202B}\u{202C}\u{202D})"},
      {"C1 control", "a\xC2\x85z", "a\\u{0085}z"},
      {"line separator", "a\u2028b", "a\\u{2028}b"},
      {"invalid bytes", "a\xFF\xC3z", "a\\xFF\\xC3z"},
      {"wide and combining stay", "\u65E5e\u0301", "\u65E5e\u0301"},
      {"marks on marks stay", "a\u0301\u0323 1\u20DD", "a\u0301\u0323 1\u20DD"},
      {"zero-width space and joiners", "P-1\u200B\u200C\u200D", R"(P-1\u{200B}\u{200C}\u{200D})"},
      {"word joiner, soft hyphen, byte order mark", "\u2060a\u00ADb\uFEFF", R"(\u{2060}a\u{00AD}b\u{FEFF})"},
      {"a mark first", "\u0301P-4", R"(\u{0301}P-4)"},
      {"a mark after a space or a sign", "a \u0301|\u20DD", R"(a \u{0301}|\u{20DD})"},
      {"a mark after an escaped character", "\u200B\u0301", R"(\u{200B}\u{0301})"},
  };
  // The case's name is added to the message, since the shown text alone would not tell which one
  // failed.
  for (const Case& c : cases) EXPECT_EQ(cell(c.text), c.shown) << c.name;
}

TEST(Table, LinesNumbersUpOnTheDecimalPoint) {
  // The widest whole part has 16 digits and the widest fraction, ".00000003", takes 9 columns, so
  // Valor is 25 wide. "197" then gets 25 - 9 - 3 = 13 spaces of padding and ends where the points
  // are; "-" counts as a whole part of one column.
  const auto lines = table({"Concepto", "Valor"}, {false, true},
                           {{"INTP", "197"},
                            {"SEGV", "1.8"},
                            {"SEGS", "2.25"},
                            {"BIG", "2000000000000000"},
                            {"TINY", "0.00000003"},
                            {"NEG", "-12.5"},
                            {"NONE", "-"}});
  const std::vector<std::string> expected = {
      "Concepto                      Valor",  //
      "INTP                   197",          "SEGV                     1.8",        "SEGS                     2.25",
      "BIG       2000000000000000",          "TINY                     0.00000003", "NEG                    -12.5",
      "NONE                     -",
  };
  // Whole lines are compared, so this also holds that nothing is padded after the last column.
  EXPECT_EQ(lines, expected);
}

TEST(Table, PadsByDisplayWidthAndPointsInInnerColumns) {
  // The first column takes 11 columns, from the escaped name; the five ideographs take 10 and the
  // two accented letters 2. Valor needs 2 before the point and 3 from it on, so "1.5" gets one
  // space on each side. The last row is plain ASCII once escaped and goes through write's faster
  // path, which must line up with the slower one.
  const auto lines = table({"EMPLEADO", "Valor", "Concepto"}, {false, true, false},
                           {{"\u65E5\u672C\u8A9E\u6F22\u5B57", "1.5", "INTP"},
                            {"e\u0301e\u0301", "10", "SEGV"},
                            {"abc\u202E", "0.25", "X"}});
  const std::vector<std::string> expected = {
      "EMPLEADO     Valor  Concepto", "\u65E5\u672C\u8A9E\u6F22\u5B57    1.5   INTP",
      "e\u0301e\u0301           10     SEGV",
      "abc\\u{202E}   0.25  X",  // the escape takes its 11 columns
  };
  EXPECT_EQ(lines, expected);
}

TEST(Table, CutsLongCellsByColumnsNeverWithinACharacter) {
  // The uncut row shows that a cell under the cap is padded to the width the cut ones set.
  const std::string wide(40, 'x');
  std::string ideographs;
  for (int i = 0; i < 40; ++i) ideographs += "\u6F22";  // 80 columns
  std::string accented;
  for (int i = 0; i < 70; ++i) accented += "e\u0301";  // 70 columns
  const auto lines = table({"A", "B"}, {false, false}, {{ideographs, "end"}, {accented, "end"}, {wide, "end"}});
  ASSERT_EQ(lines.size(), 4u);
  std::string ideographs_cut;
  for (int i = 0; i < 29; ++i) ideographs_cut += "\u6F22";  // 58 columns: a 30th would pass 59
  std::string accented_cut;
  for (int i = 0; i < 59; ++i) accented_cut += "e\u0301";
  // The cut text takes 58 columns and the ellipsis one, so one space of padding comes before the
  // gap of two. The accented cell below fills all 60 and has only the gap.
  EXPECT_EQ(lines[1], ideographs_cut + "\u2026   end");
  EXPECT_EQ(lines[2], accented_cut + "\u2026  end");
  EXPECT_EQ(lines[3], wide + std::string(20, ' ') + "  end");
  // The last pair of spaces is the gap before the second column, so what precedes it is the first
  // cell with its padding, in the header line too.
  for (const auto& line : lines) EXPECT_EQ(display_width(line.substr(0, line.rfind("  "))), kCellCap) << line;
}

TEST(Totals, AreExactAndInTheOrderTheCodesCame) {
  Totals totals;
  for (const double v : {1.8, 1.8, 1.8, 1.8, 1.8, 1.8, 1.2, 0.75, 0.45, 1.35, 1.8}) {
    // Adding a second code in between checks that each value finds its own total again and that
    // the order stays that of the first arrivals.
    totals.add("SEGV", v);
    totals.add("INTP", 1);
  }
  // The lines below index into the totals, so a wrong count has to stop the test here.
  ASSERT_EQ(totals.all().size(), 2u);
  EXPECT_EQ(totals.all()[0].concept_code, "SEGV");
  EXPECT_EQ(totals.all()[0].entries, 11);
  // EXPECT_EQ compares doubles without tolerance, so a sum off by its last bit would fail.
  EXPECT_EQ(totals.all()[0].value, 16.35);
  EXPECT_EQ(json_number(totals.all()[0].value), "16.35");
  EXPECT_EQ(totals.all()[1].value, 11);
}

class DemoTable : public testing::BookTest {};

// The column where VALUE's point is, or would be; the end of LINE when it
// holds no number.
std::size_t point_column(const std::string& line) {
  // Only the text after the last space is searched, so a point in an earlier cell does not count;
  // this relies on Valor being the last column. A line without a space gives its own length.
  const std::size_t last_space = line.rfind(' ');
  const std::size_t point = line.find('.', last_space);
  return point == std::string::npos ? line.size() : point;
}

TEST_F(DemoTable, ShowsValorToTheCentAndLinedUpOnThePoint) {
  const std::string book = path("demo.book");
  ASSERT_EQ(zendra({"init", book, "--demo"}).status, 0);
  const auto r = zendra({"run", book, "--period", "2026-01"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = testing::lines_of(r.out);
  // The heading, a blank line and the column names come first, so the first deduction is at index
  // 3 and at least four lines are needed.
  ASSERT_GE(lines.size(), 4u);
  ASSERT_EQ(lines[2].substr(0, 8), "PRESTAMO");
  // regex_match takes the whole line, so it must end in exactly two decimals.
  static const std::regex cents(R"(.* -?[0-9]+\.[0-9]{2})");
  // The blank line before the totals ends the deductions. Every row is held against the first one,
  // so the test needs no fixed column number.
  for (std::size_t i = 3; i < lines.size() && !lines[i].empty(); ++i) {
    EXPECT_EQ(point_column(lines[i]), point_column(lines[3])) << lines[i];
    EXPECT_TRUE(std::regex_match(lines[i], cents)) << lines[i];
  }
  // The SEGV total is the exact sum, 16.35, in the table and the JSON.
  EXPECT_NE(r.out.find("\nSEGV           11    16.35\n"), std::string::npos) << r.out;
  const auto json = zendra({"report", book, "--period", "2026-01", "--format", "json"});
  EXPECT_NE(json.out.find("\"SEGV\": 16.35,"), std::string::npos) << json.out;
}

// One total shows the same in every command that shows it to people, to
// the decimals asked for; CSV and JSON keep the exact sum.
TEST_F(DemoTable, ATotalShowsTheSameInRunReportAndCompareToTheDecimalsAsked) {
  const std::string book = path("demo.book");
  ASSERT_EQ(zendra({"init", book, "--demo"}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-01"}).status, 0);
  // The comparison further down needs a run of both months.
  ASSERT_EQ(zendra({"run", book, "--period", "2026-02"}).status, 0);
  struct Case {
    const char* decimals;
    const char* total;  // the SEGV total of 2026-01, 16.35 exactly summed
  };
  // The same sum is asked for rounded to a whole number, as it is, and with zeros added.
  for (const Case& c : {Case{"0", "16"}, Case{"2", "16.35"}, Case{"4", "16.3500"}}) {
    // The totals' line of SEGV: its entries in a report, then the total
    // (first of a comparison's two).
    const std::string escaped = std::regex_replace(c.total, std::regex("\\."), "\\.");
    // The entries are optional, as a comparison's totals have no such column. The space or line
    // break at the end matters: without it "16" would also match the start of "16.35".
    const std::regex line("\nSEGV +(11 +)?" + escaped + "( |\n)");
    const auto report = zendra({"report", book, "--period", "2026-01", "--decimals", c.decimals});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_TRUE(std::regex_search(report.out, line)) << report.out;
    const auto compare = zendra({"compare", book, "--from", "2026-01", "--to", "2026-02", "--decimals", c.decimals});
    ASSERT_EQ(compare.status, 0) << compare.err;
    EXPECT_TRUE(std::regex_search(compare.out, line)) << compare.out;
  }
  const auto csv = zendra({"compare", book, "--from", "2026-01", "--to", "2026-02", "--format", "csv"});
  // CSV is given no --decimals and writes 1.8, not 1.80.
  EXPECT_NE(csv.out.find(",SEGV,1.8,1.68,"), std::string::npos) << csv.out;
  // A number of decimals out of range is refused with status 2.
  EXPECT_EQ(zendra({"report", book, "--decimals", "21"}).status, 2);
}

}  // namespace
}  // namespace zendra::workbench
