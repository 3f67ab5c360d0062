// SPDX-License-Identifier: Apache-2.0
// `zendra template`: a sheet of one of the book's tables for a clerk to fill
// in, made from the column table.
#include <cstdio>
#include <optional>
#include <string>

#include "workbench/book/csv_import.h"
#include "workbench/commands/commands.h"
#include "workbench/output/escape.h"
#include "workbench/output/file.h"
#include "workbench/text/error.h"

namespace zendra::workbench {
namespace {

// CELLS as a header row and the example row of a CSV file.
std::string csv_sheet(const std::vector<TemplateCell>& cells) {
  std::string header, example;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i) {
      header += ',';
      example += ',';
    }
    append_csv_field(header, cells[i].field);
    append_csv_field(example, cells[i].example);
  }
  return header + "\n" + example + "\n";
}

// CELLS as a scenario of TABLE holding the example row.
std::string json_sheet(std::string_view table, const std::vector<TemplateCell>& cells) {
  std::string row;
  for (const TemplateCell& c : cells) {
    row += row.empty() ? "{" : ", ";
    row += json_string(c.field) + ": ";
    const bool number = c.form == Form::kReal || c.form == Form::kWhole;
    const bool no_date = c.form == Form::kDate && c.example.empty();
    row += number ? c.example : no_date ? std::string("null") : json_string(c.example);
  }
  return "{\n  " + json_string(table) + ": [\n    " + row + "}\n  ]\n}\n";
}

}  // namespace

void write_template(const TemplateOptions& options, Console& /*console*/) {
  if (options.format != Format::kCsv && options.format != Format::kJson) bad_input("template writes csv or json");
  std::optional<Book> book;
  if (options.book != "-") book.emplace(options.book, Access::kRead);
  const std::vector<TemplateCell> cells = template_row(options.table, book ? &*book : nullptr);
  const std::string text = options.format == Format::kCsv ? csv_sheet(cells) : json_sheet(options.table, cells);
  const OutputGuard guard =
      book ? output_guard(*book) : OutputGuard{{}, {}, holds_loan_book, kBookSideSuffixes, holds_side_file};
  write_output(options.output, guard, [&](std::FILE* out) { std::fputs(text.c_str(), out); });
}

}  // namespace zendra::workbench
