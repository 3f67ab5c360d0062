// SPDX-License-Identifier: Apache-2.0
// The table of formats: each format's writers come from it, and only the
// HTML writer asks for the page's inputs, which read the book; and a JSON
// string, whether its text goes as it is or escaped.
#include "workbench/output/format.h"

#include <gtest/gtest.h>

#include <string>

#include "workbench/output/escape.h"
#include "workbench/tests/support.h"
#include "workbench/text/error.h"

namespace zendra::workbench {
namespace {

TEST(Formats, OnlyTheHtmlWriterAsksForThePageInputsAndOnlyOnce) {
  struct Case {
    Format format;
    int asked;             // times the page's inputs are asked for
    const char* run_mark;  // a run's output holds it
    const char* compare_mark;
  };
  const Case cases[] = {
      {Format::kTable, 0, "Period P, payroll type T", "Period B against A, payroll type T"},
      {Format::kCsv, 0, "PRESTAMO,EMPLEADO,name,CODIGO,Concepto,Valor", "PRESTAMO,EMPLEADO,Concepto,from,to,change"},
      {Format::kJson, 0, R"("period": "P")", R"("from": "A")"},
      {Format::kHtml, 1, "<h1>Payroll run: period P, payroll type T</h1>", "<h1>What changed: period B against A"},
  };
  for (const Case& c : cases) {
    int asked = 0;
    auto run = make_sink(c.format, "P", "T", false, [&] {
      ++asked;
      HtmlInputs in;
      in.header = [] { return ReportHeader{"book", "P", 0, 0, "T", "", -1, -1, {}}; };
      return in;
    });
    run->deduction({.PRESTAMO = "L1", .EMPLEADO = "E1", .Concepto = "INT", .Valor = 2.5});
    const std::string printed_run = testing::printed([&](std::FILE* out) { run->write(out); });
    EXPECT_EQ(asked, c.asked) << printed_run;
    EXPECT_NE(printed_run.find(c.run_mark), std::string::npos) << printed_run;

    auto compare = make_compare_sink(c.format);
    compare->row("L1", "E1", CompareRow{"INT", 1.0, 2.0, CompareStatus::kChanged, ""});
    const CompareHeading heading{"book", {"A", 0, 0, ""}, {"B", 0, 0, ""}, "T", 0, 0, 1, 0};
    const std::string printed_compare = testing::printed([&](std::FILE* out) { compare->write(out, heading, {}); });
    EXPECT_NE(printed_compare.find(c.compare_mark), std::string::npos) << printed_compare;
  }
}

// Every format writes the deductions' columns, the loan's class and the
// employee's name among them, in one order: each column's head, then the
// row's cells in the same order (the table's widths count what a terminal
// shows, not bytes).
TEST(Formats, EveryFormatWritesTheDeductionColumnsInOrder) {
  struct Case {
    Format format;
    const char* head;  // the columns' heads, in order
    const char* row;   // the row's cells, in order
  };
  const Case cases[] = {
      {Format::kTable, "PRESTAMO  EMPLEADO  name       CODIGO  Concepto  Valor",
       "L1        E1        Ana Núñez  K1      INT        2.50"},
      {Format::kCsv, "PRESTAMO,EMPLEADO,name,CODIGO,Concepto,Valor", "L1,E1,Ana Núñez,K1,INT,2.5"},
      {Format::kJson, "",
       R"({"PRESTAMO": "L1", "EMPLEADO": "E1", "name": "Ana Núñez", "CODIGO": "K1", "Concepto": "INT", "Valor": 2.5})"},
      {Format::kHtml, R"(<th>PRESTAMO</th><th>EMPLEADO</th><th>name</th><th>CODIGO</th><th>Concepto</th><th class="n")",
       R"(<tr><td>L1</td><td>E1</td><td>Ana Núñez</td><td>K1</td><td>INT</td><td class="n" data-v="2.5">2.50</td></tr>)"},
  };
  for (const Case& c : cases) {
    auto run = make_sink(c.format, "P", "T", false, [] {
      HtmlInputs in;
      in.header = [] { return ReportHeader{"book", "P", 0, 0, "T", "", -1, -1, {}}; };
      return in;
    });
    run->deduction(
        {.PRESTAMO = "L1", .EMPLEADO = "E1", .name = "Ana Núñez", .CODIGO = "K1", .Concepto = "INT", .Valor = 2.5});
    const std::string printed = testing::printed([&](std::FILE* out) { run->write(out); });
    const std::size_t head = printed.find(c.head);
    ASSERT_NE(head, std::string::npos) << printed;
    EXPECT_NE(printed.find(c.row, head), std::string::npos) << printed;
  }
}

TEST(Formats, EachNameIsItsFormatAndAnyOtherIsBadInput) {
  for (const FormatEntry& f : formats()) EXPECT_EQ(format_named(f.name), f.format) << f.name;
  EXPECT_EQ(format_names(), "table, csv, json, html or xlsx");
  try {
    format_named("xml");
    ADD_FAILURE() << "xml is no format";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kBadInput);
  }
}

// Texts of every length around the four- and eight-byte steps a text is
// looked at in, with the byte that must be escaped first, last or inside,
// and texts that go as they are up to the edges of printable ASCII.
TEST(Formats, AJsonStringEscapesWhatItMustWhereverItIs) {
  struct Case {
    std::string_view text;
    std::string_view json;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"a", R"("a")"},
      {"PER", R"("PER")"},
      {"INTP", R"("INTP")"},
      {"E000001", R"("E000001")"},
      {"P-000001", R"("P-000001")"},
      {"P-0000001", R"("P-0000001")"},
      {" ~ !}", R"(" ~ !}")"},
      {"\"", R"("\"")"},
      {"ab\\", R"("ab\\")"},
      {"\"bcd", R"("\"bcd")"},
      {"abcdef\x1f", R"("abcdef\u001f")"},
      {"abcdefg\\", R"("abcdefg\\")"},
      {"abcdefgh\x7f", R"("abcdefgh\u007f")"},
      {"abcdefgh\"jklmnopq", R"("abcdefgh\"jklmnopq")"},
      {"\tabcdefgh", R"("\tabcdefgh")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xcc\x81x", R"("\u0301x")"},
      {"P-1\xff", "\"P-1\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

}  // namespace
}  // namespace zendra::workbench
