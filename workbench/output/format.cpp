// SPDX-License-Identifier: Apache-2.0
// The table of formats: each format's name, help and writers.
#include "workbench/output/format.h"

#include "workbench/output/writers.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

// Ties each output format to its name, help and writer functions in one table, and sends every
// request through it. format_named() turns a name into a Format; entry_of() finds that format's
// row, and make_sink(), make_compare_sink(), write_listing() and write_journal() call the function
// pointer held there. The table is a local static, built on the first call and then shared by
// reference. Row order matters: format_names() lists it as it stands, and entry_of() falls back to
// the first row.
const std::vector<FormatEntry>& formats() {
  static const std::vector<FormatEntry> all = {
      {Format::kTable, "table", "aligned columns and the totals", make_table_sink, make_table_compare,
       write_table_journal, write_table_listing},
      {Format::kCsv, "csv", "the deductions, values exact", make_csv_sink, make_csv_compare, write_csv_journal,
       write_csv_listing},
      {Format::kJson, "json", "everything, values exact", make_json_sink, make_json_compare, write_json_journal,
       write_json_listing},
      {Format::kHtml, "html", "one page to open in a browser", make_html_run, make_html_compare, write_html_journal,
       write_html_listing},
      {Format::kXlsx, "xlsx", "a spreadsheet, needs --output FILE", make_xlsx_run, make_xlsx_compare,
       write_xlsx_journal, write_xlsx_listing, true},
  };
  return all;
}

std::string format_names() {
  std::string names;
  const auto& all = formats();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The separator goes before each name but the first, so the five rows give "table, csv, json,
    // html or xlsx".
    if (i > 0) names += i + 1 == all.size() ? " or " : ", ";
    names += all[i].name;
  }
  return names;
}

Format format_named(std::string_view name) {
  for (const FormatEntry& f : formats()) {
    if (f.name == name) return f.format;
  }
  // The match is exact, so "CSV" ends here too; bad_input() throws, which is why no return
  // follows.
  bad_input("no format " + in_quotes(name) + " (" + format_names() + ")");
}

namespace {

// The entry of FORMAT in the table.
const FormatEntry& entry_of(Format format) {
  for (const FormatEntry& f : formats()) {
    if (f.format == format) return f;
  }
  return formats().front();
}

}  // namespace

std::unique_ptr<ResultSink> make_sink(Format format, std::string_view period, std::string_view type, bool with_trace,
                                      std::function<HtmlInputs()> page, int decimals, std::optional<RunState> state) {
  // The braces fill RunOutput by position, so their order must follow its fields.
  return entry_of(format).run({period, type, with_trace, std::move(page), decimals, std::move(state)});
}

void check_output_of(Format format, std::string_view output) {
  const FormatEntry& f = entry_of(format);
  if (f.file_only && output == "-") {
    bad_input(std::string(f.name) + " writes a file, never standard output: name it with --output FILE");
  }
}

void write_listing(Format format, const Listing& listing, int decimals, std::FILE* out) {
  entry_of(format).listing(listing, decimals, out);
}

std::unique_ptr<CompareSink> make_compare_sink(Format format, int decimals) {
  return entry_of(format).compare(decimals);
}

void write_journal(Format format, std::FILE* out, const JournalListing& journal) {
  entry_of(format).journal(out, journal);
}

}  // namespace zendra::workbench
