// SPDX-License-Identifier: Apache-2.0
// The listing writers of the table, CSV, JSON and HTML formats
// (workbench/output/listing.h); the spreadsheet's is in xlsx.cpp.
#include "workbench/output/listing.h"

#include <cstdio>
#include <string>
#include <vector>

#include "workbench/output/escape.h"
#include "workbench/output/html.h"
#include "workbench/output/money.h"
#include "workbench/output/table_spool.h"
#include "workbench/output/writers.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

Cell text_cell(std::string_view text) {
  Cell c;
  c.text = text;
  return c;
}

Cell count_cell(std::int64_t n) {
  Cell c;
  c.count = n;
  return c;
}

Cell amount_cell(double value) {
  Cell c;
  c.amount.add(value);
  return c;
}

Cell sum_cell(const ExactSum& sum) {
  Cell c;
  c.amount = sum;
  return c;
}

Cell date_cell(std::int32_t day_number) {
  Cell c;
  c.day = day_number;
  c.empty = day_number <= 0;
  return c;
}

Cell empty_cell() {
  Cell c;
  c.empty = true;
  return c;
}

namespace {

// C, of kind KIND, as people read it: amounts to DECIMALS places, dates
// YYYY-MM-DD, "-" when empty.
std::string shown_cell(const Cell& c, CellKind kind, int decimals) {
  if (c.empty) return "-";
  switch (kind) {
    case CellKind::kText: return c.text;
    case CellKind::kCount: return std::to_string(c.count);
    case CellKind::kAmount: return money_text(c.amount, decimals);
    case CellKind::kDate: return display_date(c.day);
  }
  return {};
}

// C, of kind KIND, exactly as a CSV field: amounts the shortest text that
// reads back as the same double; empty when empty.
std::string exact_csv_cell(const Cell& c, CellKind kind) {
  if (c.empty) return {};
  switch (kind) {
    case CellKind::kText: return csv_field(c.text);
    case CellKind::kCount: return std::to_string(c.count);
    case CellKind::kAmount: return exact_real(c.amount.value());
    case CellKind::kDate: return iso_date(c.day);
  }
  return {};
}

// C, of kind KIND, as a JSON value.
std::string json_cell(const Cell& c, CellKind kind) {
  if (c.empty) return "null";
  switch (kind) {
    case CellKind::kText: return json_string(c.text);
    case CellKind::kCount: return std::to_string(c.count);
    case CellKind::kAmount: return json_number(c.amount.value());
    case CellKind::kDate: return json_string(iso_date(c.day));
  }
  return "null";
}

// True for the kinds a table lines up on the right.
bool numeric(CellKind kind) { return kind == CellKind::kCount || kind == CellKind::kAmount; }

// Prints ROWS of LISTING to OUT as a table of text columns; false when
// there are none (nothing printed).
bool print_table(const Listing& listing, const std::vector<std::vector<Cell>>& rows, int decimals, std::FILE* out) {
  if (rows.empty()) return false;
  std::vector<std::string> header;
  std::vector<bool> right;
  for (const ListingColumn& c : listing.columns) {
    header.push_back(c.name);
    right.push_back(numeric(c.kind));
  }
  TableSpool table(header, right);
  for (const auto& row : rows) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < listing.columns.size(); ++i) {
      texts.push_back(cell(shown_cell(row[i], listing.columns[i].kind, decimals)));
    }
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    table.row(views);
  }
  table.write(out);
  return true;
}

// One JSON array of objects, ROWS under the column names.
std::string json_rows(const Listing& listing, const std::vector<std::vector<Cell>>& rows) {
  std::string out = "[";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += r == 0 ? "\n    {" : ",\n    {";
    for (std::size_t i = 0; i < listing.columns.size(); ++i) {
      if (i > 0) out += ", ";
      out += json_string(listing.columns[i].name) + ": " + json_cell(rows[r][i], listing.columns[i].kind);
    }
    out += "}";
  }
  out += rows.empty() ? "]" : "\n  ]";
  return out;
}

// One HTML table row of ROW, in cells of TAG.
std::string html_row(const Listing& listing, const std::vector<Cell>& row, int decimals, const char* tag) {
  std::string out = "<tr>";
  for (std::size_t i = 0; i < listing.columns.size(); ++i) {
    const CellKind kind = listing.columns[i].kind;
    out += std::string("<") + tag + (numeric(kind) ? " class=\"n\"" : "");
    if (kind == CellKind::kAmount && !row[i].empty) out += " data-v=\"" + json_number(row[i].amount.value()) + "\"";
    out += ">";
    append_html_escaped(out, shown_cell(row[i], kind, decimals));
    out += std::string("</") + tag + ">";
  }
  return out + "</tr>\n";
}

}  // namespace

void write_table_listing(const Listing& listing, int decimals, std::FILE* out) {
  std::fprintf(out, "%s\n", cell(listing.title).c_str());
  if (!listing.note.empty()) std::fprintf(out, "%s\n", cell(listing.note).c_str());
  std::fputs("\n", out);
  if (!print_table(listing, listing.rows, decimals, out)) std::fputs("No rows.\n", out);
  if (!listing.totals.empty()) {
    std::fputs("\nTotals\n", out);
    print_table(listing, listing.totals, decimals, out);
  }
}

void write_csv_listing(const Listing& listing, int /*decimals: values exact*/, std::FILE* out) {
  std::string text;
  for (std::size_t i = 0; i < listing.columns.size(); ++i) {
    if (i > 0) text += ',';
    text += csv_field(listing.columns[i].name);
  }
  text += '\n';
  for (const auto& row : listing.rows) {
    for (std::size_t i = 0; i < listing.columns.size(); ++i) {
      if (i > 0) text += ',';
      text += exact_csv_cell(row[i], listing.columns[i].kind);
    }
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), out);
}

void write_json_listing(const Listing& listing, int /*decimals: values exact*/, std::FILE* out) {
  std::string text = "{\n";
  for (const auto& [key, value] : listing.about) text += "  " + json_string(key) + ": " + json_string(value) + ",\n";
  text += "  \"rows\": " + json_rows(listing, listing.rows) + ",\n";
  text += "  \"totals\": " + json_rows(listing, listing.totals) + "\n}\n";
  std::fwrite(text.data(), 1, text.size(), out);
}

void write_html_listing(const Listing& listing, int decimals, std::FILE* out) {
  std::string page = html_page_start(listing.title, html_page_nonce());
  page += "<header>\n<h1>";
  append_html_escaped(page, listing.title);
  page += "</h1>\n";
  if (!listing.note.empty()) {
    page += "<p>";
    append_html_escaped(page, listing.note);
    page += "</p>\n";
  }
  page += "</header>\n<section>\n<table id=\"listing\">\n<thead><tr>";
  for (const ListingColumn& c : listing.columns) {
    page += numeric(c.kind) ? "<th class=\"n\">" : "<th>";
    append_html_escaped(page, c.name);
    page += "</th>";
  }
  page += "</tr></thead>\n<tbody>\n";
  for (const auto& row : listing.rows) page += html_row(listing, row, decimals, "td");
  page += "</tbody>\n";
  if (!listing.totals.empty()) {
    page += "<tfoot>\n";
    for (const auto& row : listing.totals) page += html_row(listing, row, decimals, "th");
    page += "</tfoot>\n";
  }
  page += "</table>\n</section>\n</body>\n</html>\n";
  std::fwrite(page.data(), 1, page.size(), out);
}

}  // namespace zendra::workbench
