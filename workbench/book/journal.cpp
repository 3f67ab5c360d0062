// SPDX-License-Identifier: Apache-2.0
// The journal's entries, their digests and the digests of stored runs.
#include "workbench/book/journal.h"

#include <nlohmann/json.hpp>

#include "workbench/book/schema.h"
#include "workbench/book/statement.h"
#include "workbench/text/digest.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

using Json = nlohmann::ordered_json;

// Both the columns and the order go into the run's digest: with another order, the same deductions
// would give another digest.
constexpr const char* kRunDeductions =
    "SELECT loan, Concepto, kind, Valor FROM deductions WHERE run = ? ORDER BY loan, rowid";
constexpr const char* kLastEntry = "SELECT id, hash FROM journal ORDER BY id DESC LIMIT 1";

// Adds FIELD to D in the canonical form: its length, a colon, its bytes, a
// line feed.
void add_field(Digest& d, std::string_view field) {
  // The length keeps neighbouring fields apart: "ab", "c" becomes "2:ab", "1:c", while "a", "bc"
  // becomes "1:a", "2:bc". Without it, text could move from one field to the next unnoticed.
  d.add(std::to_string(field.size()));
  d.add(":");
  d.add(field);
  d.add("\n");
}

}  // namespace

// Stands as the previous digest of the first entry, which has no entry before it; its length is
// that of a real digest.
const std::string& chain_start() {
  static const std::string zeros(kDigestDigits, '0');
  return zeros;
}

std::string entry_digest(const JournalEntry& e) {
  Digest d;
  d.add("zendra journal entry\n");
  const std::string id = std::to_string(e.id);
  // The order is part of the format: changing it changes every digest. hash is left out, being the
  // result. previous is taken in, so each digest depends on all the entries before it.
  for (const std::string* field : {&id, &e.at, &e.command, &e.user, &e.touched, &e.runs, &e.replaced, &e.previous}) {
    add_field(d, *field);
  }
  return d.hex();
}

std::string runs_text(const std::vector<JournalRun>& runs) {
  Json all = Json::array();
  for (const JournalRun& r : runs) {
    all.push_back({{"period", r.period}, {"type", r.type}, {"deductions", r.deductions}, {"digest", r.digest}});
  }
  // This text is hashed as part of the entry, so it must come out the same for the same runs;
  // ordered_json keeps the keys as inserted. Bytes that are not valid UTF-8 are replaced where
  // dump would otherwise throw.
  return all.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<JournalRun> runs_of(const std::string& text) {
  std::vector<JournalRun> runs;
  // With exceptions off, text that does not parse gives a discarded value, which is no array and
  // so meets the same refusal as JSON of another shape.
  const Json all = Json::parse(text, nullptr, false);
  if (!all.is_array()) bad_input("not a list of runs: " + in_quotes(text));
  for (const Json& r : all) {
    // is_object comes first because value() throws on anything else. A missing key yields null,
    // which fails its type test, so the get calls below cannot throw for type.
    const bool good = r.is_object() && r.value("period", Json()).is_string() && r.value("type", Json()).is_string() &&
                      r.value("deductions", Json()).is_number_integer() && r.value("digest", Json()).is_string();
    if (!good) bad_input("not a run: " + in_quotes(r.dump(-1, ' ', false, Json::error_handler_t::replace)));
    runs.push_back({r["period"].get<std::string>(), r["type"].get<std::string>(), r["deductions"].get<std::int64_t>(),
                    r["digest"].get<std::string>()});
  }
  return runs;
}

// One line of what journal_run hashes: four fields with tabs between and a line feed at the end.
// Any change to this form changes the digests of runs already journaled.
void append_deduction_line(std::string& out, std::int64_t loan, std::string_view concepto, std::string_view kind,
                           double valor) {
  out += std::to_string(loan);
  out += '\t';
  out += concepto;
  out += '\t';
  out += kind;
  out += '\t';
  append_exact_real(out, valor);
  out += '\n';
}

// Goes from the newest entry back and stops at the first match, so older entries are not even
// parsed. An entry met on the way whose runs do not parse ends the search with a bad input error.
std::optional<JournalRun> last_named_run(Book& book, std::string_view period, std::string_view type) {
  Statement s(book, "SELECT runs FROM journal ORDER BY id DESC");
  while (s.step()) {
    for (JournalRun& r : runs_of(std::string(s.text(0)))) {
      if (r.period == period && r.type == type) return std::move(r);
    }
  }
  return std::nullopt;
}

// Hashes line by line, so a large run is never held in memory whole. A run without deductions gets
// a count of 0 and the digest of no input.
JournalRun journal_run(Book& book, std::int64_t run, const std::string& period, const std::string& type) {
  JournalRun out{period, type, 0, {}};
  Statement s(book, kRunDeductions);
  s.bind(1, run);
  Digest d;
  std::string line;
  while (s.step()) {
    line.clear();
    append_deduction_line(line, s.whole(0), s.text(1), s.text(2), s.real(3));
    d.add(line);
    ++out.deductions;
  }
  out.digest = d.hex();
  return out;
}

JournalEntry append_journal(Book& book, const JournalNote& note) {
  // Must come before the last entry is read: id and previous are derived from it, and an entry
  // added in between would leave two with the same predecessor.
  book.hold_journal();
  JournalEntry e;
  e.previous = chain_start();
  {
    Statement last(book, kLastEntry);
    if (last.step()) {
      e.id = last.whole(0);
      e.previous = std::string(last.text(1));
    }
  }
  e.id += 1;
  e.at = utc_now();
  e.command = note.command;
  e.user = note.user;
  e.touched = note.touched;
  e.runs = runs_text(note.runs);
  e.replaced = note.replaced;
  // Comes after all the other fields are set, since the digest covers them; a field changed later
  // would no longer match it.
  e.hash = entry_digest(e);
  // The nine placeholders and the binds below follow the column order of the journal table in the
  // schema; a column added there needs both changed.
  static const std::string insert =
      "INSERT INTO journal (" + column_list(book_table("journal"), true) + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
  Statement s(book, insert);
  s.bind(1, e.id).bind(2, std::string_view(e.at)).bind(3, std::string_view(e.command));
  s.bind(4, std::string_view(e.user)).bind(5, std::string_view(e.touched)).bind(6, std::string_view(e.runs));
  s.bind(7, std::string_view(e.replaced)).bind(8, std::string_view(e.previous)).bind(9, std::string_view(e.hash));
  s.run();
  return e;
}

std::vector<JournalEntry> read_journal(Book& book) {
  std::vector<JournalEntry> out;
  if (book.version() < 2) return out;
  static const std::string sql = select_sql(book_table("journal"), "ORDER BY id");
  Statement s(book, sql);
  const auto text = [&](int i) { return std::string(s.text(i)); };
  while (s.step()) {
    // Filled by position: the table's columns and the members of JournalEntry must keep the same
    // order.
    out.push_back({s.whole(0), text(1), text(2), text(3), text(4), text(5), text(6), text(7), text(8)});
  }
  return out;
}

std::string journal_head(Book& book) {
  if (book.version() < 2) return {};
  Statement last(book, kLastEntry);
  // An empty journal answers an empty string, as does a book of version 1, and not the zeros of
  // chain_start.
  return last.step() ? std::string(last.text(1)) : std::string();
}

}  // namespace zendra::workbench
