// SPDX-License-Identifier: Apache-2.0
// The HTML run report: its escaping and its caps, and the page as a real
// browser shows it (Debian's chromium, headless; these tests are skipped when
// it is not installed).
#include "workbench/output/html.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "workbench/output/escape.h"
#include "workbench/output/money.h"
#include "workbench/tests/support.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

using testing::BookTest;
using testing::file_bytes;
using testing::printed;

// Already escaped text is escaped again, so &lt; comes out as &amp;lt; and shows as it was
// written. A tab stays a tab, while other control characters become visible text: the bell byte
// turns into the four characters \x07. UTF-8 letters pass unchanged.
TEST(HtmlEscaped, EveryMarkupCharacterBecomesAnEntity) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {R"(a "b" & 'c')", "a &quot;b&quot; &amp; &#39;c&#39;"},
      {"&lt;", "&amp;lt;"},
      {"tab\there, bell\a, del\x7f", "tab\there, bell\\x07, del\\x7F"},
      {"Préstamo ñ", "Préstamo ñ"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(html_escaped(c.text), c.shown) << c.text;
}

// The rows of the table whose id is ID in PAGE, each row's cells joined by |;
// HIDDEN, when given, receives whether each row is hidden.
std::vector<std::string> table_rows(const std::string& page, const std::string& id,
                                    std::vector<bool>* hidden = nullptr) {
  // The id must be the first attribute of the table tag, and the closing quote keeps a longer id
  // that starts the same from matching.
  const auto start = page.find("<table id=\"" + id + "\"");
  // A missing table gives the same result as one without rows, so callers compare sizes or
  // contents rather than rely on a failure here.
  if (start == std::string::npos) return {};
  const auto body = page.find("<tbody>", start);
  const auto end = page.find("</tbody>", body);
  const std::string rows = page.substr(body, end - body);
  // Matches a bare tr, or one with hidden="", which is how a browser writes the set attribute when
  // it dumps the DOM. A tr with a class does not match, so the compare page's rows need their own
  // pattern. [\s\S] is used because a dot stops at line ends.
  static const std::regex row(R"re(<tr( hidden="")?>([\s\S]*?)</tr>)re");
  static const std::regex cell(R"(<td[^>]*>([\s\S]*?)</td>)");
  std::vector<std::string> out;
  // The default-built iterator none marks the end of any match sequence, so the inner loop over
  // cells uses it too.
  for (std::sregex_iterator r(rows.begin(), rows.end(), row), none; r != none; ++r) {
    // Appended once per row in step with the result, so hidden[i] belongs to the i-th row
    // returned, provided the caller passes an empty vector.
    if (hidden) hidden->push_back((*r)[1].matched);
    std::string line;
    // The cells need a named string that outlives the inner loop: the regex iterator keeps
    // positions in the text it walks and does not copy it. Cell contents stay as markup, so
    // callers compare against escaped text.
    const std::string cells = (*r)[2];
    for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != none; ++c) {
      if (!line.empty()) line += '|';
      line += (*c)[1];
    }
    out.push_back(line);
  }
  return out;
}

// How many times WHAT occurs in TEXT.
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search resumes after the whole match, so overlapping hits count once. WHAT must not be
  // empty, or the position would never advance.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Five deductions go in under three caps. The totals row must be the same each time, since totals
// are summed over what the sink was told and not over the rows shown.
TEST(HtmlSink, TheRowCapLeavesRowsOutButNeverTheTotals) {
  struct Case {
    std::int64_t cap;
    std::size_t shown;
    const char* left_out;  // the line on rows left out; empty: none
  };
  // Cap 3 leaves 5 - 3 = 2 rows out, cap 0 means no cap, and cap 5 is the boundary: exactly as
  // many rows as fit, so no line on missing rows may appear.
  const Case cases[] = {
      {3, 3, "2 more deductions left out: the page shows the first 3."},
      {0, 5, ""},
      {5, 5, ""},
  };
  for (const Case& c : cases) {
    HtmlInputs in;
    in.row_cap = c.cap;
    in.all_rows_command = "zendra report b --format html --all-rows";
    auto sink = make_html_sink(in);
    for (const char* loan : {"L1", "L2", "L3", "L4", "L5"})
      sink->deduction({.PRESTAMO = loan, .EMPLEADO = "E", .Concepto = "INT", .Valor = 4.5});
    const std::string page = printed([&](std::FILE* out) { sink->write(out); });
    EXPECT_EQ(table_rows(page, "deductions-table").size(), c.shown) << c.cap;
    // The count 5 and the sum 5 x 4.50 = 22.50 hold for cap 3 as well, where the rows shown add up
    // to only 13.50.
    EXPECT_EQ(table_rows(page, "totals-table"), std::vector<std::string>{"INT|5|22.50"}) << c.cap;
    if (*c.left_out) {
      EXPECT_NE(page.find(c.left_out), std::string::npos) << page;
      EXPECT_NE(page.find("zendra report b --format html --all-rows shows them all"), std::string::npos);
    } else {
      EXPECT_EQ(page.find("left out"), std::string::npos) << c.cap;
    }
  }
}

TEST(HtmlSink, ExplainsTheFirstLoansWithOutputOrAFindingAndCountsTheRest) {
  HtmlInputs in;
  std::vector<std::string> asked;
  // Records which loans are asked for and in what order. The sink gets its own copy of the inputs,
  // but the lambda still refers to this vector, so it must outlive the sink's write.
  in.explain = [&](std::string_view prestamo) {
    asked.emplace_back(prestamo);
    // The angle brackets let the check on the pre element below prove that explanations are
    // escaped too.
    return "explained <" + std::string(prestamo) + ">";
  };
  in.take_findings = [](std::string_view prestamo) {
    return prestamo == "Q" ? std::vector<std::string>{"a finding"} : std::vector<std::string>{};
  };
  auto sink = make_html_sink(in);
  sink->loan("N", 0, 0, false);  // no output, no finding: never explained
  sink->loan("Q", 0, 0, false);  // a finding only
  // With Q, kExplainCap + 4 + 1 = 205 loans qualify. The 200 explained are Q and L0 to L198; L199
  // to L203 are the 5 that are only counted. N is in neither number.
  for (std::int64_t i = 0; i < kExplainCap + 4; ++i) {
    const std::string name = std::string(1, 'L').append(std::to_string(i));
    sink->deduction({.PRESTAMO = name, .EMPLEADO = "E", .Concepto = "INT", .Valor = 1});
    sink->trace(name, "a line");
    sink->loan(name, 0, 0, false);
  }
  const std::string page = printed([&](std::FILE* out) { sink->write(out); });
  // This has to stop the test on a mismatch, because the next lines index into the vector.
  ASSERT_EQ(asked.size(), static_cast<std::size_t>(kExplainCap));
  EXPECT_EQ(asked[0], "Q");
  EXPECT_EQ(asked[1], "L0");
  EXPECT_EQ(occurrences(page, "<details>"), static_cast<std::size_t>(kExplainCap));
  EXPECT_NE(page.find("<pre>explained &lt;L0&gt;</pre>"), std::string::npos);
  EXPECT_NE(page.find("5 more loans have a deduction, trace lines or a finding"), std::string::npos);
  EXPECT_EQ(table_rows(page, "findings-table"), std::vector<std::string>{"Q|a finding"});
}

class HtmlCommand : public BookTest {};

// The page's explanations run the module again; the run must store the same
// as a run printed as a table, and the file must hold the page.
TEST_F(HtmlCommand, ARunWrittenAsHtmlStoresWhatAnyRunStores) {
  // Two separate books made from the same demo data, so that the two runs cannot influence each
  // other and what they store can be compared.
  for (const char* name : {"table.book", "html.book"}) ASSERT_EQ(zendra({"init", path(name), "--demo"}).status, 0);
  const auto table = zendra({"run", path("table.book"), "--period", "2026-01", "--trace"});
  const auto html = zendra(
      {"run", path("html.book"), "--period", "2026-01", "--trace", "--format", "html", "--output", path("run.html")});
  ASSERT_EQ(html.status, 0) << html.err;
  // With --output the page goes to the file, so standard output must stay empty, while the
  // messages on standard error must equal those of the table run.
  EXPECT_EQ(html.out, "");
  EXPECT_EQ(html.err, table.err);
  // Both books are read back through the same JSON report, which compares what was stored rather
  // than what either run printed.
  EXPECT_EQ(zendra({"report", path("html.book"), "--period", "2026-01", "--format", "json"}).out,
            zendra({"report", path("table.book"), "--period", "2026-01", "--format", "json"}).out);
  const std::string page = file_bytes(path("run.html"));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 100);
  EXPECT_TRUE(page.ends_with("</html>\n"));
  EXPECT_EQ(table_rows(page, "deductions-table").size(), 23u);
  EXPECT_NE(page.find("<summary>P-0000006</summary><pre>"), std::string::npos);
}

// A book with findings on hundreds of loans, more than one index bucket
// holds: the page shows the findings of each loan of the run beside its
// name, in check's order, none lost and none twice (a loan the run did not
// reach is not on the page, nor are its findings).
TEST_F(HtmlCommand, EveryLoanFindingOfCheckIsShownOnceBesideItsLoan) {
  ASSERT_EQ(zendra({"init", path("b.book"), "--demo", "--loans", "3000"}).status, 0);
  ASSERT_EQ(zendra({"run", path("b.book"), "--period", "2026-01"}).status, 0);
  // --all-rows lifts the row caps. With them, findings could be cut, and the loans gathered from
  // the two tables below would be incomplete.
  const auto report = zendra({"report", path("b.book"), "--period", "2026-01", "--format", "html", "--all-rows",
                              "--output", path("page.html")});
  ASSERT_EQ(report.status, 0) << report.err;
  const std::string page = file_bytes(path("page.html"));
  // The loans the run reached, taken from the first cell of the deductions and filled-field rows.
  // The names are in their escaped form, which is why the names read from check are escaped before
  // the lookup.
  std::set<std::string> of_the_run;
  for (const char* table : {"deductions-table", "filled-table"}) {
    for (const std::string& row : table_rows(page, table)) of_the_run.insert(row.substr(0, row.find('|')));
  }
  const auto check = zendra({"check", path("b.book")});
  std::vector<std::string> expected;
  std::size_t elsewhere = 0;
  std::stringstream lines(check.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("loan ")) continue;
    const auto colon = line.find(": ");
    // Skips the five characters of "loan " and ends before the colon. For "loan P-1: text" the
    // colon is at 8, so this takes 3 characters from 5, "P-1", and the finding starts at 8 + 2.
    const std::string loan = html_escaped(line.substr(5, colon - 5));
    if (!of_the_run.count(loan)) {
      ++elsewhere;
      continue;
    }
    expected.push_back(loan + "|" + html_escaped(line.substr(colon + 2)));
  }
  // Guards the test itself: with few findings, the comparison below would pass without exercising
  // a large set.
  ASSERT_GT(expected.size(), 300u) << check.out;
  EXPECT_GT(elsewhere, 0u);  // the book has findings on loans the run did not reach
  // Comparing whole vectors catches a lost finding, a repeated one and a changed order at once.
  EXPECT_EQ(table_rows(page, "findings-table"), expected);
}

// ---- in a real browser ------------------------------------------------------

// Where chromium is; empty when it is not installed.
std::string chromium() {
  const char* path = std::getenv("PATH");
  // A std::string cannot be built from a null pointer, so an unset PATH is read as an empty one
  // and yields no directories.
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/chromium";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// What the browser left: the DOM it dumped and the console messages it logged.
struct Shown {
  // Stays -1 when the browser could not be started or was ended for taking too long, so a check
  // for status 0 covers both.
  int status = -1;
  std::string dom;
  std::vector<std::string> console;
};

class InBrowser : public BookTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first. A skip raised in SetUp keeps the test body from running,
    // so the bodies can count on browser_ being set.
    BookTest::SetUp();
    browser_ = chromium();
    if (browser_.empty()) GTEST_SKIP() << "chromium is not installed (apt-get install chromium): browser test skipped";
  }

  // Opens the page at PATH (with FRAGMENT) in headless chromium, 1200x900;
  // SCREENSHOT: takes one into that file instead of dumping the DOM.
  Shown open(const std::string& page, const std::string& fragment, const std::string& screenshot = "") {
    // Numbers the launches so that each gets a profile directory of its own and carries over no
    // state from an earlier one.
    static int runs = 0;
    const std::string profile = path("profile-" + std::to_string(++runs));
    // The first entry becomes argv[0]. Logging to standard error is what makes the page's console
    // messages readable afterwards, and the window height of 900 is the figure the layout check on
    // the deductions table counts with.
    std::vector<std::string> args = {browser_,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile,
                                     "--enable-logging=stderr",
                                     "--v=0",
                                     "--window-size=1200,900"};
    if (::geteuid() == 0) args.emplace_back("--no-sandbox");  // chromium refuses root otherwise
    args.push_back(screenshot.empty() ? "--dump-dom" : "--screenshot=" + screenshot);
    // PAGE must be an absolute path for this to form a file address; FRAGMENT brings its own
    // leading # or is empty.
    args.push_back("file://" + page + fragment);
    // These pointers lead into the strings of args, so args must not be changed from here until
    // the process has been spawned.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string out = path("browser.out"), err = path("browser.err");
    // The browser's output goes to files rather than pipes, so it cannot block on a full pipe
    // while the loop below only waits for it to end. O_TRUNC clears what an earlier launch in the
    // same test left.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // Returns an error number instead of setting errno, and does not search PATH, so browser_ has
    // to be the full path that chromium() found.
    const int spawned = posix_spawn(&pid, browser_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Shown shown;
    if (spawned != 0) return shown;
    // A browser that hangs is ended after a minute rather than holding the suite.
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With WNOHANG the call returns 0 while the browser still runs, which lets the loop watch the
    // deadline between short sleeps.
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wstatus, 0);
        // ASSERT macros need a function that returns void, so the failure is recorded and the
        // function returns by hand. The killed process has been waited for by then and leaves no
        // zombie.
        ADD_FAILURE() << "chromium did not end within a minute";
        return shown;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // An end by signal is reported as shells do it, 128 plus the signal number: signal 11 gives
    // 139, which cannot be taken for success.
    shown.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    shown.dom = file_bytes(out);
    for (const auto& line : testing::lines_of(file_bytes(err))) {
      if (line.find(":CONSOLE") != std::string::npos) shown.console.push_back(line);
    }
    return shown;
  }

  // The demo book, its latest period (February) run and stored, and its HTML
  // report in report.html.
  std::string demo_report() {
    const std::string book = path("demo.book");
    // Only EXPECT works here, as the function returns a value; a failing step is reported and the
    // rest still runs.
    EXPECT_EQ(zendra({"init", book, "--demo"}).status, 0);
    EXPECT_EQ(zendra({"run", book}).status, 0);
    std::string page = path("report.html");
    const auto r = zendra({"report", book, "--format", "html", "--output", page});
    EXPECT_EQ(r.status, 0) << r.err;
    return page;
  }

  std::string browser_;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST_F(InBrowser, TheDemoReportLoadsWithEveryDeductionAndOneBarPerConcept) {
  const std::string page = demo_report();
  // The JSON report of the same stored run gives the expected rows, so the page is checked against
  // the data and not against fixed text.
  const auto json = nlohmann::json::parse(zendra({"report", path("demo.book"), "--format", "json"}).out);
  const Shown shown = open(page, "#test:measure");
  ASSERT_EQ(shown.status, 0);
  // The browser logs a console message when the page's policy blocks something or the script
  // fails, so silence here covers both.
  EXPECT_TRUE(shown.console.empty()) << joined(shown.console);

  std::vector<std::string> expected;
  for (const auto& d : json["deductions"]) {
    // Joined in the column order of the table and with the amount formatted as the page shows it.
    // Nothing is escaped here, so the comparison needs demo texts without markup characters.
    expected.push_back(d["PRESTAMO"].get<std::string>() + "|" + d["EMPLEADO"].get<std::string>() + "|" +
                       d["name"].get<std::string>() + "|" + d["CODIGO"].get<std::string>() + "|" +
                       d["Concepto"].get<std::string>() + "|" + money_text(d["Valor"].get<double>(), kDefaultDecimals));
  }
  ASSERT_EQ(expected.size(), 24u);
  EXPECT_EQ(table_rows(shown.dom, "deductions-table"), expected);

  std::set<std::string> bars;
  static const std::regex bar(R"re(<rect class="bar[^"]*"[^>]* data-concept="([^"]*)")re");
  for (std::sregex_iterator b(shown.dom.begin(), shown.dom.end(), bar), none; b != none; ++b) bars.insert((*b)[1]);
  std::set<std::string> concepts;
  for (const auto& [code, value] : json["totals"].items()) concepts.insert(code);
  // A set hides repeats, so the count on the next line is needed as well: together they prove
  // exactly one bar per concept.
  EXPECT_EQ(bars, concepts);
  EXPECT_EQ(occurrences(shown.dom, "<rect class=\"bar"), concepts.size());

  // The script ran (the filter box shows) and the table starts within the window.
  EXPECT_NE(shown.dom.find("<p class=\"controls\" id=\"controls\">"), std::string::npos);
  std::smatch top;
  ASSERT_TRUE(std::regex_search(shown.dom, top, std::regex(R"re(data-table-top="(\d+)")re")));
  // The table must start above 800 of the window's 900 pixels, which leaves at least 100 pixels of
  // it in view without scrolling.
  EXPECT_LT(std::stoi(top[1]), 900 - 100);
}

TEST_F(InBrowser, AScreenshotOfTheDemoReportIsNotBlank) {
  const std::string page = demo_report();
  const std::string png = path("report.png");
  const Shown shown = open(page, "", png);
  ASSERT_EQ(shown.status, 0);
  const std::string bytes = file_bytes(png);
  // A PNG file opens with an eight-byte signature that holds the letters PNG in its second to
  // fourth bytes; the size is checked first so that substr has something to read.
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // A screenshot of one colour, 1200x900, compresses to about 5 KB; the
  // report's header, chart and table make it over ten times that.
  EXPECT_GT(bytes.size(), 30000u);
}

TEST_F(InBrowser, TextsThatHoldMarkupAreShownAsWrittenAndRunNothing) {
  // Markup stands in ids, names, concepts and a calendar value. The two console.log calls would
  // leave a message if the page let them run, and the stray </td> would break the table's cells.
  const std::string book = book_with(R"json({
    "periods": [{"id": "<i>P</i>", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
    "payroll_types": [{"id": "<b>M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
    "loan_classes": [{"CODIGO": "<u>K</u>", "Cpt_Int": "<b>", "Cpt_Seg": "</td>"}],
    "concept_variables": [{"concept": "<b>", "key": "MSP:TpCalcInt", "value": "N"}],
    "loans": [
      {"EMPLEADO": "<b onclick=x>E</b>", "PRESTAMO": "<script>console.log(\"xss-1\")</script>", "CODIGO": "<u>K</u>",
       "name": "<i>N</i>", "VALOR": 1000, "Pag_Interes": "A", "I": 24, "Calendar": "J", "Tasa_Seg": 3, "balance": 1000},
      {"EMPLEADO": "E2", "PRESTAMO": "<img src=x onerror=console.log(\"xss-2\")>", "CODIGO": "<u>K</u>",
       "VALOR": 1000, "Pag_Interes": "A", "I": 24, "Calendar": "<x>", "balance": 1000}
    ]
  })json");
  const std::string page = path("hostile.html");
  const auto r = zendra({"run", book, "--format", "html", "--output", page});
  ASSERT_EQ(r.status, 0) << r.err;
  const Shown shown = open(page, "");
  ASSERT_EQ(shown.status, 0);
  EXPECT_TRUE(shown.console.empty()) << joined(shown.console);
  // Only the page's own script and no element the texts spell.
  EXPECT_EQ(occurrences(shown.dom, "<script"), 1u);
  // Both "<b>" and "<b " are looked for, since one of the texts spells the element with an
  // attribute.
  for (const char* element : {"<img", "<b>", "<b ", "<i>", "<u>", "<x>"})
    EXPECT_EQ(shown.dom.find(element), std::string::npos);
  const auto rows = table_rows(shown.dom, "deductions-table");
  ASSERT_EQ(rows.size(), 3u) << shown.dom;
  // The last cell, the amount, is cut off so that the check depends on the texts alone. Quotes
  // appear bare because a browser dumping the DOM escapes &, < and > in text but not quotes.
  EXPECT_EQ(rows[0].substr(0, rows[0].rfind('|')),
            "&lt;script&gt;console.log(\"xss-1\")&lt;/script&gt;|&lt;b onclick=x&gt;E&lt;/b&gt;|&lt;i&gt;N&lt;/i&gt;|"
            "&lt;u&gt;K&lt;/u&gt;|"
            "&lt;b&gt;");
  EXPECT_EQ(rows[2].substr(0, rows[2].find('|')), "&lt;img src=x onerror=console.log(\"xss-2\")&gt;");
  EXPECT_NE(shown.dom.find("<title>Payroll run &lt;i&gt;P&lt;/i&gt;, payroll type &lt;b&gt;M</title>"),
            std::string::npos);
}

TEST_F(InBrowser, SortingByValorOrdersTheRowsAndTheFilterNarrowsThem) {
  const std::string page = demo_report();
  // Drives the page's script through its test hook: sort by Valor downwards, then filter by a
  // lower-case text that must also find SEGV.
  const Shown shown = open(page, "#test:sort=Valor,desc&filter=segv");
  ASSERT_EQ(shown.status, 0);
  EXPECT_TRUE(shown.console.empty()) << joined(shown.console);
  std::vector<bool> hidden;
  const auto rows = table_rows(shown.dom, "deductions-table", &hidden);
  // Filtering hides rows and does not remove them, so all 24 are still in the DOM.
  ASSERT_EQ(rows.size(), 24u);
  std::vector<double> values;
  std::size_t visible = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    values.push_back(std::stod(rows[i].substr(rows[i].rfind('|') + 1)));
    if (!hidden[i]) {
      ++visible;
      EXPECT_NE(rows[i].find("|SEGV|"), std::string::npos) << rows[i];
    }
  }
  // Walking backwards must give ascending values, which means descending from the top; equal
  // neighbours are allowed. Hidden rows are included, so the sort has to cover them too.
  EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend())) << joined(rows);
  EXPECT_EQ(visible, 11u);
  EXPECT_NE(shown.dom.find("11 of 24 rows shown"), std::string::npos);
  EXPECT_NE(shown.dom.find("aria-sort=\"descending\">Valor"), std::string::npos);
}

// The page of `zendra compare` has the report's look and no script: it loads
// under its policy with no console message, the rows by the size of the change.
TEST_F(InBrowser, TheComparePageLoadsWithTheLargestChangeFirst) {
  const std::string book = path("demo.book");
  ASSERT_EQ(zendra({"init", book, "--demo"}).status, 0);
  // Both periods must be run and stored first, because the comparison reads stored runs.
  for (const char* period : {"2026-01", "2026-02"}) ASSERT_EQ(zendra({"run", book, "--period", period}).status, 0);
  const std::string page = path("compare.html");
  ASSERT_EQ(
      zendra({"compare", book, "--from", "2026-01", "--to", "2026-02", "--format", "html", "--output", page}).status,
      0);
  const Shown shown = open(page, "");
  ASSERT_EQ(shown.status, 0);
  EXPECT_TRUE(shown.console.empty()) << joined(shown.console);
  // The status class on the tr sets these rows apart from the totals table, whose rows have none.
  // The groups are status, loan and concept; the employee cell is matched but not kept.
  static const std::regex row(
      R"re(<tr class="(new|ended|changed|same)"><td>([^<]*)</td><td>[^<]*</td><td>([^<]*)</td>)re");
  std::vector<std::string> rows;
  for (std::sregex_iterator r(shown.dom.begin(), shown.dom.end(), row), none; r != none; ++r) {
    rows.push_back((*r)[2].str() + " " + (*r)[3].str() + " " + (*r)[1].str());
  }
  // Far below kDefaultRowCap, so no row is left out and the last one really is the smallest
  // change.
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows.front(), "P-0000007 INTF new");
  // Among equal changes the row that came later goes further down, so the last place is settled
  // even when several rows are unchanged.
  EXPECT_EQ(rows.back(), "P-0000003 INTP same");
}

}  // namespace
}  // namespace zendra::workbench
