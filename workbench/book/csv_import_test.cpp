// SPDX-License-Identifier: Apache-2.0
// A clerk's CSV into a real book: spreadsheet quoting, the column map, the
// declared forms of numbers and dates read strictly, and every problem named
// by its spreadsheet row and column while the book stays as it was.
#include "workbench/book/csv_import.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>

#include "workbench/tests/support.h"
#include "workbench/text/forms.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

using testing::BookTest;
using testing::file_bytes;

// A reader of TEXT in chunks of at most CHUNK bytes, so that records,
// quoted cells and CRLFs fall across chunk ends.
ReadBytes reader_of(const std::string& text, std::size_t chunk = 7) {
  // The position sits behind a shared pointer because a std::function may be copied: each copy
  // then goes on from the same place instead of starting the text again. TEXT is captured by
  // value, so a temporary string, as most tests pass, stays alive as long as the reader does.
  auto at = std::make_shared<std::size_t>(0);
  return [text, chunk, at](char* into, std::size_t room) {
    // The smallest of the three bounds keeps the copy inside the caller's buffer and inside the
    // text. Once the position reaches the size of the text the last bound is 0, and the 0 returned
    // is the end mark that ReadBytes asks for. A 16-byte text comes as 7, 7, 2 and then 0.
    const std::size_t n = std::min({room, chunk, text.size() - *at});
    text.copy(into, n, *at);
    *at += n;
    return n;
  };
}

// The book's class and one loan, for the rows to name.
constexpr const char* kBookWithClass =
    R"({"loan_classes": [{"CODIGO": "PER"}], "loans": [{"PRESTAMO": "OLD", "CODIGO": "PER"}]})";

class CsvImportTest : public BookTest {
 protected:
  // The Book is a local, so it is gone before the caller looks at the file with file_bytes or
  // rows. With the default FORM the sheet holds loans with ISO dates and a decimal point, and an
  // id already in the book is a problem.
  ImportReport import(const std::string& book_path, const std::string& csv, const CsvForm& form = {}) {
    Book book(book_path, Access::kWrite);
    return import_csv(book, form, reader_of(csv));
  }
};

// One sheet goes through the whole way at once: mapped headers, declared forms, quoting across
// chunk ends and the stored values. Three data records must come out although the text has more
// line breaks than that.
TEST_F(CsvImportTest, ReadsASpreadsheetsExportInTheClerksOwnNamesAndForms) {
  const std::string p = book_with(kBookWithClass);
  CsvForm form;
  // Tasa_Seg stands in the sheet but not in this map, so it must be found by the book's own name.
  // "Notas" maps to "-", so its cells, one with a line break in it, are parsed and then dropped.
  form.columns = {{"Prestamo", "PRESTAMO"}, {"Clase", "CODIGO"},    {"Desde", "F_Ini_Int"},
                  {"Valor", "VALOR"},       {"Nombre", "EMPLEADO"}, {"Notas", "-"}};
  // The ISO form stays readable beside the declared one: L-1 gives 31/01/2026 and L-2 gives
  // 2026-02-01, and both must be stored as ISO dates.
  form.dates = DateForm::kDayMonthSlash;
  // With a comma as the decimal mark the point becomes the grouping mark, so "12.000,50" is
  // 12000.5 and "1.234.567,5" is 1234567.5.
  form.decimal = ',';
  // A byte order mark, CRLF line ends, quoted cells with the separator, a
  // doubled quote and a line break, a book field name used as it is, and a
  // last row without a line end.
  const std::string csv =
      "\xEF\xBB\xBFPrestamo,Clase,Desde,Valor,Nombre,Notas,Tasa_Seg\r\n"
      "L-1,PER,31/01/2026,\"12.000,50\",\"Ruiz, A\",\"said \"\"no\"\"\r\nthen yes\",\"0,5\"\r\n"
      "L-2,PER,2026-02-01,7,\" E 2 \",,\r\n"
      "\r\n"
      "L-3,PER,,\"1.234.567,5\",E3,x,1";
  const ImportReport report = import(p, csv, form);
  // The message is built only when the check fails, so front() is never called on an empty list.
  ASSERT_TRUE(report.problems.empty()) << report.problems.front();
  // The blank line before L-3 adds no loan, and the break inside the quoted note of L-1 does not
  // split its row.
  EXPECT_EQ(report.loans, 3U);
  // OLD shows what a loan gets for fields that were not given: empty text, or 0.0 for a number.
  // The empty date of L-3 is stored as empty text, and the spaces around " E 2 " are kept, since a
  // text cell is not trimmed.
  EXPECT_EQ(rows(p, "SELECT PRESTAMO, EMPLEADO, F_Ini_Int, VALOR, Tasa_Seg FROM loans ORDER BY id"),
            (std::vector<std::string>{"OLD|||0.0|0.0", "L-1|Ruiz, A|2026-01-31|12000.5|0.5",
                                      "L-2| E 2 |2026-02-01|7.0|0.0", "L-3|E3||1234567.5|1.0"}));
}

// One wrong sheet (under a header of PRESTAMO, CODIGO, VALOR, F_Ini_Int)
// and the first problem line it must give.
struct WrongSheet {
  // Shown only through PrintTo. The suite is instantiated without a name generator, so GoogleTest
  // numbers the cases, and this label is what tells them apart in a failure.
  const char* name;
  const char* rows;  // after the header
  // Compared as a whole with the first problem, so a change of wording, of row number or of column
  // label in the importer has to be made here too.
  const char* problem;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WrongSheet. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const WrongSheet& w, std::ostream* os) { *os << w.name; }

// WithParamInterface only adds the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class CsvProblem : public CsvImportTest, public ::testing::WithParamInterface<WrongSheet> {};

TEST_P(CsvProblem, IsNamedByRowAndColumnAndNothingIsWritten) {
  const std::string p = book_with(kBookWithClass);
  // The whole file is kept, not the result of a query, so that even a write that leaves the rows
  // equal would be noticed.
  const std::string before = file_bytes(p);
  CsvForm form;
  // Only the dates are declared. The decimal mark stays a point, which is why the number problems
  // below speak of the form 1,234.56 and a comma decimal is refused.
  form.dates = DateForm::kDayMonthSlash;
  const ImportReport report = import(p, std::string("PRESTAMO,CODIGO,VALOR,F_Ini_Int\n") + GetParam().rows, form);
  // This has to stop the test, because front() of an empty vector on the next line would be
  // undefined behaviour.
  ASSERT_FALSE(report.problems.empty());
  EXPECT_EQ(report.problems.front(), GetParam().problem);
  EXPECT_EQ(report.details.size(), report.problems.size());
  EXPECT_EQ(file_bytes(p), before);
}

// The header is row 1, so the first line of each sheet is row 2. In DuplicateInFile the rows are
// L1 at 2, L2 at 3 and L1 at 4, and the problem stands at the later row and points back to the
// first. AlreadyInBook and the class cases rely on the loan OLD and the class PER of
// kBookWithClass.
INSTANTIATE_TEST_SUITE_P(
    Sheets, CsvProblem,
    ::testing::Values(
        WrongSheet{"NoCalendarDate", "L1,PER,1,31/02/2026\n",
                   "row 2, column D (F_Ini_Int): \"31/02/2026\" is no date of the form dd/mm/yyyy (or YYYY-MM-DD)"},
        WrongSheet{"DateInAnotherForm", "L1,PER,1,02.01.2026\n",
                   "row 2, column D (F_Ini_Int): \"02.01.2026\" is no date of the form dd/mm/yyyy (or YYYY-MM-DD)"},
        WrongSheet{"TwoDigitYear", "L1,PER,1,2/1/26\n",
                   "row 2, column D (F_Ini_Int): \"2/1/26\" is no date of the form dd/mm/yyyy (or YYYY-MM-DD)"},
        WrongSheet{"DecimalCommaUndeclared", "L1,PER,\"1,5\",\n",
                   "row 2, column C (VALOR): \"1,5\" is no number of the form 1,234.56"},
        WrongSheet{"ForeignGrouping", "L1,PER,\"1.234,56\",\n",
                   "row 2, column C (VALOR): \"1.234,56\" is no number of the form 1,234.56"},
        WrongSheet{"Currency", "L1,PER,$12,\n", "row 2, column C (VALOR): \"$12\" is no number of the form 1,234.56"},
        WrongSheet{"SpaceAroundNumber", "L1,PER, 12,\n",
                   "row 2, column C (VALOR): \" 12\" is no number of the form 1,234.56"},
        WrongSheet{"CellsMissing", "L1,PER\n", "row 2: 2 cells, but the header has 4 columns"},
        WrongSheet{"TextTooLong", "L1,PER1234567,1,\n", "row 2, column B (CODIGO): 10 characters, at most 9 fit"},
        WrongSheet{"DuplicateInFile", "L1,PER,1,\nL2,PER,1,\nL1,PER,1,\n",
                   "row 4, column A (PRESTAMO): \"L1\" is already used by row 2"},
        WrongSheet{"AlreadyInBook", "OLD,PER,1,\n", "row 2, column A (PRESTAMO): \"OLD\" is already in the book"},
        WrongSheet{"UnknownClass", "L1,PER,1,\nL2,PRE,1,\n", "row 3, column B (CODIGO): no loan class \"PRE\""},
        WrongSheet{"EmptyId", ",PER,1,\n", "row 2, column A (PRESTAMO): empty; every loan needs one"},
        WrongSheet{"StrayQuote", "L1,PER,1\"2,\n",
                   "row 2: not CSV as a spreadsheet writes it: a quote mark inside a cell that does not start with "
                   "one, or a quoted cell that never ends"},
        WrongSheet{"QuoteNeverEnds", "L1,PER,\"1,\n",
                   "row 2: not CSV as a spreadsheet writes it: a quote mark inside a cell that does not start with "
                   "one, or a quoted cell that never ends"}));

// A sheet into a book that holds a class and no loan yet, whose loans go
// straight into the book until a problem shows: blank lines between the
// rows, so that a row's number is not its loan's id.
struct SheetIntoNewBook {
  const char* name;
  const char* rows;  // after the header PRESTAMO,CODIGO,VALOR
  // The full list in the order of the report, unlike WrongSheet, which holds only the first line:
  // a missing, extra or reordered problem fails the case.
  std::vector<std::string> problems;
};

void PrintTo(const SheetIntoNewBook& s, std::ostream* os) { *os << s.name; }

class CsvIntoNewBook : public CsvImportTest, public ::testing::WithParamInterface<SheetIntoNewBook> {};

TEST_P(CsvIntoNewBook, FindsTheProblemsOfTheRowsAlreadyWrittenAndWritesNothing) {
  // A class but no loans: a single loan here would take the test off the path it is meant for.
  const std::string p = book_with(R"({"loan_classes": [{"CODIGO": "PER"}]})");
  const std::string before = file_bytes(p);
  const ImportReport report = import(p, std::string("PRESTAMO,CODIGO,VALOR\n") + GetParam().rows);
  EXPECT_EQ(report.problems, GetParam().problems);
  // Asked before the byte comparison, so that a failure tells loans left behind from some other
  // change to the file.
  EXPECT_EQ(rows(p, "SELECT count(*) FROM loans"), std::vector<std::string>{"0"});
  EXPECT_EQ(file_bytes(p), before);
}

// Blank lines count for the row number but not for the loans. In the first sheet L1 is row 2, L2
// row 4 and L3 row 7, although L3 is the third loan, so a number taken from the loan's id would be
// wrong. In the last sheet row 8 has two problems: the unreadable number comes before the repeated
// id.
INSTANTIATE_TEST_SUITE_P(
    Sheets, CsvIntoNewBook,
    ::testing::Values(SheetIntoNewBook{"UnknownClassOfAWrittenRow",
                                       "L1,PER,1\n\nL2,PER,1\n\n\nL3,NONE,1\nL4,PER,1\n",
                                       {"row 7, column B (CODIGO): no loan class \"NONE\""}},
                      SheetIntoNewBook{"RepeatOfAWrittenRow",
                                       "L1,PER,1\n\nL2,PER,1\nL3,NONE,1\n\nL2,PER,1\n",
                                       {"row 5, column B (CODIGO): no loan class \"NONE\"",
                                        "row 7, column A (PRESTAMO): \"L2\" is already used by row 4"}},
                      SheetIntoNewBook{"ProblemAfterWrittenRows",
                                       "L1,NONE,1\n\nL2,PER,x\nL1,PER,1\nL3,PER,1\n\nL3,PER,y\n",
                                       {"row 2, column B (CODIGO): no loan class \"NONE\"",
                                        "row 4, column C (VALOR): \"x\" is no number of the form 1,234.56",
                                        "row 5, column A (PRESTAMO): \"L1\" is already used by row 2",
                                        "row 8, column C (VALOR): \"y\" is no number of the form 1,234.56",
                                        "row 8, column A (PRESTAMO): \"L3\" is already used by row 6"}}));

TEST_F(CsvImportTest, LoansWrittenStraightIntoANewBookAreNumberedInSheetOrder) {
  const std::string p = book_with(R"({"loan_classes": [{"CODIGO": "PER"}]})");
  ASSERT_TRUE(import(p, "PRESTAMO,CODIGO\nL1,PER\n\nL2,PER\n\n\nL3,PER\n").problems.empty());
  // The ids run 1, 2, 3 although the loans stand on rows 2, 4 and 7: blank lines leave no gaps in
  // the numbering.
  EXPECT_EQ(rows(p, "SELECT id, PRESTAMO FROM loans ORDER BY id"), (std::vector<std::string>{"1|L1", "2|L2", "3|L3"}));
}

TEST_F(CsvImportTest, EveryProblemOfEveryRowIsListedInRowOrder) {
  const std::string p = book_with(kBookWithClass);
  const ImportReport report = import(p,
                                     "PRESTAMO,CODIGO,VALOR,Per_I\n"
                                     "L1,NOPE,x,1.5\n"
                                     "L2,PER,2,3\n"
                                     "L3,PER,y,\n");
  // Inside a row the cells that cannot be read come first, in column order, and the class that the
  // book lacks after them, so row 2 gives C, D and then B. Row 3 is good and adds nothing, yet it
  // is not imported either. Per_I takes whole numbers only: 3 passes and 1.5 does not.
  EXPECT_EQ(report.problems, (std::vector<std::string>{
                                 "row 2, column C (VALOR): \"x\" is no number of the form 1,234.56",
                                 "row 2, column D (Per_I): \"1.5\" is no whole number",
                                 "row 2, column B (CODIGO): no loan class \"NOPE\"",
                                 "row 4, column C (VALOR): \"y\" is no number of the form 1,234.56",
                             }));
  // The details name the same problems by row, column, field and value.
  ASSERT_EQ(report.details.size(), 4U);
  // Index 2 is the third problem line, the class of row 2. Its column holds letter and header
  // together, its field the book's name alone, and its value the cell without the quotes that the
  // line puts around it.
  EXPECT_EQ(report.details[2].row, 2U);
  EXPECT_EQ(report.details[2].column, "B (CODIGO)");
  EXPECT_EQ(report.details[2].field, "CODIGO");
  EXPECT_EQ(report.details[2].value, "NOPE");
}

TEST_F(CsvImportTest, TheHeaderIsCheckedBeforeAnyRow) {
  const std::string p = book_with(kBookWithClass);
  CsvForm form;
  // Two headers may name one field in the map. It becomes a problem when the sheet has both of
  // them, and the later column, B, is the one named.
  form.columns = {{"Loan", "PRESTAMO"}, {"Loan no.", "PRESTAMO"}};
  const ImportReport report = import(p, "Loan,Loan no.,Nombre\nL1,L1,x\n", form);
  // All problems of the header are collected before the import gives up, those of the columns
  // first and the missing required field last. No line for row 2 may appear.
  EXPECT_EQ(report.problems,
            (std::vector<std::string>{
                "row 1, column B (\"Loan no.\"): a second column for PRESTAMO",
                "row 1, column C (Nombre): \"Nombre\" is no field of loans and not in the column map (the fields: "
                "EMPLEADO, PRESTAMO, CODIGO, F_Ini_Int, VALOR, Pag_Interes, I, Per_I, F_Ult_Int, Tasa_Seg, "
                "Calendar, balance, name, closed; \"-\" in the column map leaves a column out)",
                "row 1: no column for CODIGO, which every row needs",
            }));
}

TEST_F(CsvImportTest, OtherTablesComeInByTheSameChecks) {
  const std::string p = book_with(kBookWithClass);
  CsvForm form;
  form.table = "periods";
  form.dates = DateForm::kDayMonthDot;
  ASSERT_TRUE(import(p, "id,F_Ini,F_Fin\n2026-01,01.01.2026,31.01.2026\n", form).problems.empty());
  EXPECT_EQ(rows(p, "SELECT * FROM periods"), std::vector<std::string>{"2026-01|2026-01-01|2026-01-31"});
  // The same form is used again, so the dotted dates stay declared; this table's sheet has no date
  // column to be affected by them.
  form.table = "concept_variables";
  const ImportReport report = import(p, "concept,key\nINTP,MSP:TpCalcInt\n", form);
  // A table other than loans has its own required columns: here value is needed besides concept
  // and key, and its absence ends the import at row 1.
  EXPECT_EQ(report.problems, std::vector<std::string>{"row 1: no column for value, which every row needs"});
}

TEST_F(CsvImportTest, AHugeCellEndsTheReadingAndIsShownByItsStart) {
  const std::string p = book_with(kBookWithClass);
  // The cell is 1000 bytes over the limit and properly closed, so its size is the only thing wrong
  // with it.
  const ImportReport report = import(p, "PRESTAMO,CODIGO\nL1,\"" + std::string(kMaxCellBytes + 1000, 'x') + "\"\n");
  EXPECT_EQ(report.problems, std::vector<std::string>{"row 2: a cell larger than 1 MiB, the most a cell may be"});
  EXPECT_EQ(shown_cell(std::string(100, 'a')), "\"" + std::string(40, 'a') + "\"...");
  // Cut between characters, never inside one: 39 bytes and a 2-byte one.
  EXPECT_EQ(shown_cell(std::string(39, 'a') + "\xC3\xB1zz"), "\"" + std::string(39, 'a') + "\"...");
  // A line break is shown as an escape, which keeps a problem on one line.
  EXPECT_EQ(shown_cell("a\nb"), "\"a\\x0Ab\"");
}

TEST_F(CsvImportTest, TheCommandListsTheProblemsAndWritesThemAsCsvNeverOverItsInputs) {
  const std::string p = book_with(kBookWithClass);
  const std::string before = file_bytes(p);
  testing::write_file(path("sheet.csv"), "PRESTAMO,CODIGO,VALOR\nL1,PER,=1+1\nL2,NONE,2\n");
  const testing::Cli r = zendra({"import", p, path("sheet.csv"), "--errors", path("errors.csv")});
  // A sheet with problems ends the command with status 2. The same status is expected further down
  // when the errors file would overwrite an input.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "row 2, column C (VALOR): \"=1+1\" is no number of the form 1,234.56\n"
            "row 3, column B (CODIGO): no loan class \"NONE\"\n"
            "zendra: " +
                path("sheet.csv") + ": 2 problems; nothing was imported\n");
  // A value a spreadsheet would take for a formula stays text.
  EXPECT_EQ(file_bytes(path("errors.csv")),
            "row,column,field,value,problem\n"
            "2,C (VALOR),VALOR,'=1+1,\"\"\"=1+1\"\" is no number of the form 1,234.56\"\n"
            "3,B (CODIGO),CODIGO,NONE,\"no loan class \"\"NONE\"\"\"\n");
  EXPECT_EQ(file_bytes(p), before);
  // The problems never go over the sheet, the column map or the book.
  const std::string sheet = file_bytes(path("sheet.csv"));
  // The path is refused although the sheet has problems to write. The comparisons after the two
  // calls make sure that neither file was touched before the refusal.
  EXPECT_EQ(zendra({"import", p, path("sheet.csv"), "--errors", path("sheet.csv")}).status, 2);
  EXPECT_EQ(zendra({"import", p, path("sheet.csv"), "--errors", p}).status, 2);
  EXPECT_EQ(file_bytes(path("sheet.csv")), sheet);
  EXPECT_EQ(file_bytes(p), before);
  // A scenario takes none of the options of a sheet.
  testing::write_file(path("s.json"), "{}");
  EXPECT_NE(zendra({"import", p, path("s.json"), "--decimal", ","}).err.find("are for CSV files"), std::string::npos);
}

TEST_F(CsvImportTest, AnUpdateChangesOnlyTheGivenFieldsAndAddsTheNewIds) {
  const std::string p = book_with(
      R"({"loan_classes": [{"CODIGO": "PER"}, {"CODIGO": "NEW"}],
          "loans": [{"EMPLEADO": "E1", "PRESTAMO": "L1", "CODIGO": "PER", "VALOR": 100, "I": 24, "balance": 90},
                    {"EMPLEADO": "E2", "PRESTAMO": "L2", "CODIGO": "PER", "VALOR": 200, "I": 24, "balance": 150},
                    {"EMPLEADO": "E3", "PRESTAMO": "L3", "CODIGO": "PER", "VALOR": 300, "I": 24, "balance": 250}]})");
  CsvForm form;
  // Set for the rest of the test: each later import with this form is an update as well.
  form.update = true;
  // No CODIGO column: the loans in the book keep theirs. An empty cell
  // leaves its field as it is; a value equal to the book's is no change.
  const ImportReport report = import(p,
                                     "PRESTAMO,balance,I,EMPLEADO\n"
                                     "L1,80,,\n"
                                     "L2,150,26,\n"
                                     "L3,250,24,E3\n",
                                     form);
  ASSERT_TRUE(report.problems.empty()) << report.problems.front();
  // L1 and L2 count as changed, while L3 gives only values the book already has. The loans counter
  // is for added rows, so it stays 0 here.
  EXPECT_EQ(report.changed, 2U);
  EXPECT_EQ(report.unchanged, 1U);
  EXPECT_EQ(report.loans, 0U);
  EXPECT_EQ(report.changed_fields, (std::map<std::string, std::size_t>{{"I", 1}, {"balance", 1}}));
  EXPECT_EQ(rows(p, "SELECT PRESTAMO, EMPLEADO, CODIGO, VALOR, I, balance FROM loans ORDER BY id"),
            (std::vector<std::string>{"L1|E1|PER|100.0|24.0|80.0", "L2|E2|PER|200.0|26.0|150.0",
                                      "L3|E3|PER|300.0|24.0|250.0"}));

  // A new loan goes last; a class given changes; a new loan without a class
  // is a problem, and then nothing changes at all.
  const std::string before = file_bytes(p);
  // L1 alone would be a good change, but it must be dropped together with the bad L4. For a new
  // loan the empty class is not "leave as it is", since there is nothing to leave, so it is looked
  // up and not found.
  const ImportReport wrong = import(p, "PRESTAMO,balance,CODIGO\nL1,1,NEW\nL4,5,\n", form);
  EXPECT_EQ(wrong.problems, std::vector<std::string>{"row 3, column C (CODIGO): no loan class \"\""});
  EXPECT_EQ(file_bytes(p), before);
  const ImportReport added = import(p, "PRESTAMO,balance,CODIGO\nL1,1,NEW\nL4,5,PER\n", form);
  ASSERT_TRUE(added.problems.empty()) << added.problems.front();
  EXPECT_EQ(added.loans, 1U);
  EXPECT_EQ(rows(p, "SELECT PRESTAMO, CODIGO, balance FROM loans ORDER BY id"),
            (std::vector<std::string>{"L1|NEW|1.0", "L2|PER|150.0", "L3|PER|250.0", "L4|PER|5.0"}));

  // The employee's name and the end date, the book's own columns, come in
  // under the clerk's names and date form like any other; an empty cell
  // still leaves them as they are.
  form.columns = {{"Prestamo", "PRESTAMO"}, {"Nombre", "name"}, {"Baja", "closed"}};
  form.dates = DateForm::kDayMonthSlash;
  const ImportReport named = import(p, "Prestamo,Nombre,Baja\nL2,\"Núñez, Ana\",31/01/2026\nL3,Luis,\n", form);
  ASSERT_TRUE(named.problems.empty()) << named.problems.front();
  // Both rows give a name, but only L2 gives an end date; the empty cell of L3 is no change of
  // closed.
  EXPECT_EQ(named.changed_fields, (std::map<std::string, std::size_t>{{"closed", 1}, {"name", 2}}));
  EXPECT_EQ(rows(p, "SELECT PRESTAMO, name, closed FROM loans ORDER BY id"),
            (std::vector<std::string>{"L1||", "L2|Núñez, Ana|2026-01-31", "L3|Luis|", "L4||"}));
}

TEST_F(CsvImportTest, AnUpdateOfASmallTableChangesItsRowsByTheirIds) {
  const std::string p = book_with(
      R"({"payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
          "concept_variables": [{"concept": "SEG", "key": "Seguro", "value": "N"}]})");
  CsvForm form;
  form.update = true;
  form.table = "payroll_types";
  // M is in the table and changes only Fac_Seg_D, from 1 to 2. Q is new, and the numbers that have
  // no column here become 0.
  ASSERT_TRUE(import(p, "id,Fac_Seg_D\nM,2\nQ,1\n", form).problems.empty());
  EXPECT_EQ(rows(p, "SELECT * FROM payroll_types ORDER BY id"),
            (std::vector<std::string>{"M|30.0|1.0|2.0", "Q|0.0|0.0|1.0"}));
  form.table = "concept_variables";
  // Concept and key together name the row. Both match the one in the book, so its value turns from
  // N to S and no second row is added.
  const ImportReport report = import(p, "concept,key,value\nSEG,Seguro,S\n", form);
  ASSERT_TRUE(report.problems.empty()) << report.problems.front();
  EXPECT_EQ(report.changed, 1U);
  EXPECT_EQ(rows(p, "SELECT * FROM concept_variables"), std::vector<std::string>{"SEG|Seguro|S"});
}

TEST_F(CsvImportTest, EveryTablesTemplateImportsAsItIs) {
  const std::string p = book_with(kBookWithClass);
  // All rounds write to the same book and none uses --update, so each template's example id must
  // still be free in its table.
  for (const char* table : {"loans", "loan_classes", "periods", "payroll_types", "concept_variables"}) {
    // Puts the table's name on any failure inside the loop.
    SCOPED_TRACE(table);
    const testing::Cli sheet = zendra({"template", p, "--table", table, "--output", path("t.csv")});
    // Stops the test here, because t.csv is reused: after a failed template the import would read
    // the sheet of the round before.
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    const testing::Cli imported = zendra({"import", p, path("t.csv"), "--table", table});
    EXPECT_EQ(imported.status, 0) << imported.err;
  }
  // The example loan names the book's class and went in.
  EXPECT_EQ(rows(p, "SELECT PRESTAMO, CODIGO FROM loans ORDER BY id"),
            (std::vector<std::string>{"OLD|PER", "EXAMPLE-1|PER"}));
  EXPECT_EQ(zendra({"template", "-", "--format", "html"}).err, "zendra: template writes csv or json\n");
}

TEST(ColumnLetters, CountAsASpreadsheetDoes) {
  // The letters have no zero, so it is not plain base 26: A to Z take indexes 0 to 25, the 676
  // pairs take 26 to 701, and 702 is the first with three letters.
  EXPECT_EQ(column_letters(0), "A");
  EXPECT_EQ(column_letters(25), "Z");
  EXPECT_EQ(column_letters(26), "AA");
  EXPECT_EQ(column_letters(701), "ZZ");
  EXPECT_EQ(column_letters(702), "AAA");
}

// A text, the decimal mark, and the value it must give (nothing: no number).
struct NumberCase {
  const char* text;
  // The other one of point and comma is then the grouping mark.
  char decimal;
  std::optional<double> value;
};

TEST(FormNumbers, AreReadOnlyInTheDeclaredForm) {
  // Grouping may be left out, but where it is used each group after the first must have three
  // digits. That is why "1.5" under a decimal comma is refused and not read as 15. Digits are
  // needed on both sides of the decimal mark, and a plus sign, an exponent or a space makes the
  // text no number.
  const NumberCase cases[] = {
      {"1234.56", '.', 1234.56},
      {"1,234.56", '.', 1234.56},
      {"1,234,567", '.', 1234567.0},
      {"-0.5", '.', -0.5},
      {"1.234,56", ',', 1234.56},
      {"1234,56", ',', 1234.56},
      {"1,5", ',', 1.5},
      {"1.5", ',', std::nullopt},
      {"1,5", '.', std::nullopt},
      {"12,34", '.', std::nullopt},
      {"1234,567.8", '.', std::nullopt},
      {",5", '.', std::nullopt},
      {"5.", '.', std::nullopt},
      {"+5", '.', std::nullopt},
      {"1e3", '.', std::nullopt},
      {"", '.', std::nullopt},
      {"-", '.', std::nullopt},
      {"1 234", '.', std::nullopt},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(parse_form_number(c.text, c.decimal), c.value) << c.text << " with " << c.decimal;
  }
}

// A text, the date form, and the date it must give (nothing: no date).
struct DateCase {
  const char* text;
  DateForm form;
  const char* iso;  // nullptr: no date
};

TEST(FormDates, AreReadOnlyInTheDeclaredForm) {
  // The same text can be two dates: 1/2/2026 is 1 February with the day first and 2 January with
  // the month first. Day and month may have one digit but not three, the year needs four, and the
  // separator must be the declared one. The day must exist, so 29 February passes in 2024 and
  // fails in 2025.
  const DateCase cases[] = {
      {"31/01/2026", DateForm::kDayMonthSlash, "2026-01-31"}, {"1/2/2026", DateForm::kDayMonthSlash, "2026-02-01"},
      {"1/2/2026", DateForm::kMonthDaySlash, "2026-01-02"},   {"29.02.2024", DateForm::kDayMonthDot, "2024-02-29"},
      {"2026-01-31", DateForm::kDayMonthSlash, "2026-01-31"}, {"29.02.2025", DateForm::kDayMonthDot, nullptr},
      {"31/01/2026", DateForm::kMonthDaySlash, nullptr},      {"31.01.2026", DateForm::kDayMonthSlash, nullptr},
      {"31/01/26", DateForm::kDayMonthSlash, nullptr},        {"031/01/2026", DateForm::kDayMonthSlash, nullptr},
      {"31/01/2026 ", DateForm::kDayMonthSlash, nullptr},     {"31/01/2026", DateForm::kIso, nullptr},
  };
  for (const DateCase& c : cases) {
    const auto day = parse_form_date(c.text, c.form);
    if (c.iso) {
      // Has to stop the test, since the next line dereferences the result.
      ASSERT_TRUE(day) << c.text;
      EXPECT_EQ(iso_date(*day), c.iso) << c.text;
    } else {
      EXPECT_FALSE(day) << c.text;
    }
  }
}

}  // namespace
}  // namespace zendra::workbench
