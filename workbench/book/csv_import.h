// SPDX-License-Identifier: Apache-2.0
// A clerk's spreadsheet into the loan book: one input table as CSV.
//
// The first record is the header: it names each column by the book's own
// field name, or by the clerk's name that the column map gives a field (or
// "-", a column left out on purpose). A column neither known nor mapped is a
// problem, and so is a field named twice or a required field (an id, a
// loan's class) without a column. Each cell is read in the form of its field:
// a text as it is, a number in the declared decimal form, a whole number, a
// date as YYYY-MM-DD or in the declared date form (workbench/text/forms.h);
// an empty number or date cell is a value left out. The values then take the
// same checks as a scenario's rows and go in the same way: one row at a time,
// all of them in one transaction, or nothing on any problem.
//
// Records are read by libcsv as a spreadsheet writes them: a UTF-8 byte order
// mark, CRLF or LF line ends, quoted cells with commas, doubled quotes and
// line breaks. Rows are numbered as the spreadsheet shows them, the header
// being row 1; a problem names its row, its column (letter and header), the
// start of the cell, and why.
#ifndef ZENDRA_WORKBENCH_BOOK_CSV_IMPORT_H
#define ZENDRA_WORKBENCH_BOOK_CSV_IMPORT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/scenario.h"
#include "workbench/text/forms.h"

namespace zendra::workbench {

// The most bytes one cell may hold.
inline constexpr std::size_t kMaxCellBytes = std::size_t{1} << 20;  // 1 MiB

// What a source of bytes gives: the bytes it put into INTO (at most ROOM); 0
// at the end.
using ReadBytes = std::function<std::size_t(char* into, std::size_t room)>;

// A clerk's name for a column and the field it is ("-": left out).
struct ColumnName {
  std::string header;
  std::string field;
};

// How the file is written.
struct CsvForm {
  std::string table = "loans";
  std::vector<ColumnName> columns;  // the column map; may be empty
  DateForm dates = DateForm::kIso;
  char decimal = '.';
  // A row whose id is in the book changes the fields of its non-empty
  // cells; without, it is a problem. The header needs only the ids then.
  bool update = false;
};

// The column map that READ gives (two columns: the file's header, the field
// of TABLE or "-"); its problems, each a line naming MAP_NAME and the row,
// into PROBLEMS.
std::vector<ColumnName> read_column_map(const ReadBytes& read, std::string_view table, std::string_view map_name,
                                        std::vector<std::string>& problems);

// Reads the CSV that READ gives, of at most MAX_BYTES, as FORM says, and adds
// its rows to BOOK (opened for writing) when none has a problem. What went
// in, or every problem (ImportReport::details: row, field, place; the
// problem's value the start of the cell).
// BEFORE_COMMIT, when given, is called with the report inside the import's
// transaction once everything is in (the journal's entry).
ImportReport import_csv(Book& book, const CsvForm& form, const ReadBytes& read,
                        std::uint64_t max_bytes = kMaxScenarioBytes,
                        const std::function<void(const ImportReport&)>& before_commit = {});

// One column of a sheet a clerk fills in: the field, its form and a value
// of the example row.
struct TemplateCell {
  std::string field;
  Form form = Form::kText;
  std::string example;  // as a cell of the file: "2026-01-31", "1000.5"
};

// The columns of a sheet of TABLE, every field but the row id in book
// order, with an example row: an id "EXAMPLE-1", a date, 0 for a number,
// an empty text; a loan's class the first of BOOK's when given.
std::vector<TemplateCell> template_row(std::string_view table, Book* book);

// CELL as a problem shows it: in quotes and escaped, its first 40 bytes at
// most (cut between characters) and "..." after when it is longer.
std::string shown_cell(std::string_view cell);

// The spreadsheet's letters of the column at INDEX (0: "A", 26: "AA").
std::string column_letters(std::size_t index);

}  // namespace zendra::workbench

#endif
