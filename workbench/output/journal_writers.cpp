// SPDX-License-Identifier: Apache-2.0
// The journal in each format: a block of lines per entry (table), a row per
// entry (csv), an array of objects (json), a page with one table (html).
#include <cstdio>
#include <string>

#include "workbench/output/escape.h"
#include "workbench/output/writers.h"

namespace zendra::workbench {
namespace {

// Writes TEXT to OUT.
void put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

// The longest field name: the table's names are padded to it.
std::size_t name_width() {
  // Taken from the field table, so a longer name added there widens the padding by itself; now it
  // is 8, from "replaced" and "previous".
  std::size_t width = 0;
  for (const JournalField& f : kJournalFields) width = std::max(width, std::string_view(f.name).size());
  return width;
}

}  // namespace

void write_table_journal(std::FILE* out, const JournalListing& journal) {
  const std::size_t width = name_width();
  std::string text;
  for (const JournalRow& row : journal.rows) {
    // The block before already ended its last line, so this one newline makes the blank line
    // between entries; the first block gets none.
    if (!text.empty()) text += '\n';
    for (const JournalField& f : kJournalFields) {
      const std::string& value = row.*f.value;
      // An empty field loses its whole line here, while the other three formats keep a place for
      // it.
      if (value.empty()) continue;
      text += f.name;
      // Values start two columns past the longest name: "at" gets 8 + 2 - 2 = 8 spaces. The
      // unsigned subtraction can't wrap, as width is at least every name's length.
      text.append(width + 2 - std::string_view(f.name).size(), ' ');
      text += cell(value);
      text += '\n';
    }
  }
  put(out, text);
}

void write_csv_journal(std::FILE* out, const JournalListing& journal) {
  std::string text;
  for (const JournalField& f : kJournalFields) {
    // The first column is known by its member pointer, so the separators hold only while no later
    // field in the table points at the same member.
    if (f.value != kJournalFields.front().value) text += ',';
    append_csv_field(text, f.name);
  }
  text += '\n';
  for (const JournalRow& row : journal.rows) {
    for (const JournalField& f : kJournalFields) {
      if (f.value != kJournalFields.front().value) text += ',';
      // Empty values are still appended, which keeps each row at as many columns as the header.
      append_csv_field(text, row.*f.value);
    }
    text += '\n';
  }
  put(out, text);
}

void write_json_journal(std::FILE* out, const JournalListing& journal) {
  std::string text = "{\"book\": " + json_string(journal.book) + ", \"journal\": [";
  bool first_row = true;
  for (const JournalRow& row : journal.rows) {
    text += first_row ? "\n  {" : ",\n  {";
    first_row = false;
    bool first = true;
    for (const JournalField& f : kJournalFields) {
      text += first ? "" : ", ";
      first = false;
      text += json_string(f.name) + ": " + json_string(row.*f.value);
    }
    text += "}";
  }
  // first_row is still true when there were no rows, giving "[]" on one line; otherwise the
  // bracket closes on its own line.
  text += first_row ? "]}\n" : "\n]}\n";
  put(out, text);
}

void write_html_journal(std::FILE* out, const JournalListing& journal) {
  std::string text = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Journal of ";
  append_html_escaped(text, journal.book);
  text +=
      "</title>\n<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
      "td,th{border:1px solid #ccc;padding:.3em .5em;text-align:left;vertical-align:top}"
      "td.hash{font-family:monospace;font-size:.8em}</style>\n</head>\n<body>\n<h1>Journal of ";
  append_html_escaped(text, journal.book);
  text += "</h1>\n<table>\n<tr>";
  for (const JournalField& f : kJournalFields) {
    text += "<th>";
    append_html_escaped(text, f.name);
    text += "</th>";
  }
  text += "</tr>\n";
  for (const JournalRow& row : journal.rows) {
    text += "<tr>";
    for (const JournalField& f : kJournalFields) {
      // Chosen by member, not by name, so renaming a column keeps its style; the class must match
      // the td.hash rule in the page head.
      const bool digest = f.value == &JournalRow::previous || f.value == &JournalRow::hash;
      text += digest ? "<td class=\"hash\">" : "<td>";
      append_html_escaped(text, row.*f.value);
      text += "</td>";
    }
    text += "</tr>\n";
  }
  text += "</table>\n</body>\n</html>\n";
  put(out, text);
}

}  // namespace zendra::workbench
