// SPDX-License-Identifier: Apache-2.0
// `zendra journal`: the accountant's journal of a stored run, one balanced
// entry per concept code: the exact total of the concept's deductions
// debited to one account and credited to another, as the clerk's mapping
// file names them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/runs.h"
#include "workbench/commands/commands.h"
#include "workbench/output/file.h"
#include "workbench/output/listing.h"
#include "workbench/text/error.h"
#include "workbench/text/messages.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// The most bytes a mapping file may hold: a mapping is a few lines a concept.
constexpr std::size_t kMaxAccountsBytes = std::size_t{1} << 20;

// The mapping file's columns, in order, as its header names them.
constexpr const char* kAccountColumns[] = {"concept", "debit", "credit"};

// The fields of one CSV record of TEXT from AT (quoted fields with "" for a
// quote); AT moves past the record's line end. False with PROBLEM set for a
// quote that does not close.
bool csv_record(std::string_view text, std::size_t& at, std::vector<std::string>& fields, std::string& problem) {
  // One empty field to begin with, so an empty line comes back as a single empty field, which
  // read_accounts skips.
  fields.assign(1, std::string());
  bool quoted = false;
  while (at < text.size()) {
    const char c = text[at++];
    if (quoted) {
      if (c != '"') {
        // Commas and line ends inside quotes are plain text, so one record may span several lines
        // of the file.
        fields.back() += c;
      } else if (at < text.size() && text[at] == '"') {
        // A doubled quote stands for one: "23""80" in the file is read as 23"80.
        fields.back() += '"';
        ++at;
      } else {
        quoted = false;
      }
    } else if (c == '"' && fields.back().empty()) {
      // A quote opens a quoted field only where nothing of the field has been read yet; in 11"05
      // it is kept as text.
      quoted = true;
    } else if (c == ',') {
      // The new field exists even when nothing follows the comma, so INTP,1105, has three fields,
      // the last one empty.
      fields.emplace_back();
    } else if (c == '\n') {
      break;
    } else if (c == '\r' && at < text.size() && text[at] == '\n') {
      // Only a CR directly before LF ends the record. A lone CR stays in the field, where
      // field_problem refuses it as a control character.
      ++at;
      break;
    } else {
      fields.back() += c;
    }
  }
  if (quoted) {
    problem = "a quoted field does not end";
    return false;
  }
  return true;
}

// What is wrong with the text FIELD of a mapping row, called WHAT; empty when nothing.
std::string field_problem(const std::string& field, const char* what) {
  // Tested first, because front() and back() below need a field that is not empty.
  if (field.empty()) return std::string("no ") + what;
  if (field.front() == ' ' || field.back() == ' ')
    return std::string(what) + " " + in_quotes(field) + " has spaces at an end";
  for (const char c : field) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // below 0x20, refusing accented names in UTF-8.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return std::string(what) + " " + in_quotes(field) + " holds a control character";
  }
  return {};
}

// The case-folded TEXT, for the header's names.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Problems are gathered, not thrown, so one reading reports every bad row. Good rows are kept even
// beside bad ones, so a caller must look at problems before using accounts, as accounts_journal
// does.
AccountsReading read_accounts(std::string_view text, std::string_view shown) {
  AccountsReading reading;
  const auto problem = [&](std::size_t row, const std::string& what) {
    reading.problems.push_back(name_of(shown) + ": row " + std::to_string(row) + ": " + what);
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a spreadsheet's byte order mark
  std::size_t at = 0, row = 0;
  bool header = false;
  std::vector<std::string> fields;
  while (at < text.size()) {
    // Counts records from 1, with the header and empty lines included, so that messages match the
    // rows a spreadsheet shows.
    ++row;
    std::string what;
    if (!csv_record(text, at, fields, what)) {
      problem(row, what);
      // The open quote has taken in the rest of the text, so there are no more rows to check.
      break;
    }
    if (fields.size() == 1 && fields[0].empty()) continue;  // an empty line
    if (!header) {
      header = true;
      std::vector<std::string> names(fields.size());
      std::transform(fields.begin(), fields.end(), names.begin(), lower);
      if (names != std::vector<std::string>(std::begin(kAccountColumns), std::end(kAccountColumns))) {
        problem(row, "the header must be concept,debit,credit");
        // Without the expected header the meaning of the columns is unknown, and checking the rows
        // would only add noise.
        break;
      }
      continue;
    }
    if (fields.size() != 3) {
      problem(row, std::to_string(fields.size()) + " fields, not 3 (concept,debit,credit)");
      continue;
    }
    std::string wrong;
    for (const auto& [field, name] :
         {std::pair{&fields[0], "concept"}, {&fields[1], "debit account"}, {&fields[2], "credit account"}}) {
      // Only the first problem of a row is told, in column order.
      if (wrong.empty()) wrong = field_problem(*field, name);
    }
    if (wrong.empty() && fields[1] == fields[2])
      wrong = "debit and credit are the same account " + in_quotes(fields[1]);
    // Searches accepted rows only: a concept whose earlier row was refused is not a repeat. With
    // INTP refused in row 2, accepted in row 7 and given again in row 8, the message names row 7.
    const auto same = std::find_if(reading.accounts.begin(), reading.accounts.end(),
                                   [&](const ConceptAccounts& a) { return a.concept_code == fields[0]; });
    if (wrong.empty() && same != reading.accounts.end()) {
      wrong = "concept " + in_quotes(fields[0]) + " again (first in row " + std::to_string(same->row) + ")";
    }
    if (!wrong.empty()) {
      problem(row, wrong);
      continue;
    }
    reading.accounts.push_back({fields[0], fields[1], fields[2], row});
  }
  // Reached by a text with nothing but empty lines or a byte order mark. An open quote in the
  // first row also leaves header false, but has already been reported.
  if (!header && reading.problems.empty()) {
    reading.problems.push_back(name_of(shown) + ": empty; the first row is the header concept,debit,credit");
  }
  return reading;
}

AccountsJournalSummary accounts_journal(const AccountsJournalOptions& options, Console& console) {
  AccountsJournalSummary summary;
  // The mapping first: a refused mapping opens no book and writes nothing.
  std::ifstream in(options.accounts, std::ios::binary);
  if (!in) failed(cannot_read_message(options.accounts, errno));
  // One byte over the limit, so a file that is too large shows itself without being read whole.
  std::string text(kMaxAccountsBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Reaching the end before the buffer is full sets the eof and fail bits, which is the normal
  // case here; only bad() means a read error.
  if (in.bad()) failed(cannot_read_message(options.accounts, errno));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxAccountsBytes) {
    bad_input(name_of(options.accounts) + ": more than " + std::to_string(kMaxAccountsBytes) +
              " bytes; a mapping of accounts is a line a concept");
  }
  AccountsReading accounts = read_accounts(text, options.accounts);
  if (!accounts.problems.empty()) {
    // Handed back in the summary for the caller to report; the entry count stays as it began.
    summary.problems = std::move(accounts.problems);
    return summary;
  }

  Book book(options.book, Access::kRead);
  // The period, type, run and deductions are all read before finish() below, so that they describe
  // one state of the book.
  ReadSnapshot snapshot(book);
  const PeriodChoice choice = book.select_period(options.period);
  if (!choice.note.empty()) console.notice(choice.note);
  const Period& period = choice.period;
  const PayrollType type = book.select_payroll_type(options.type);
  const std::int64_t run = stored_run(book, period.id, type.id).id;
  // Parallel lists: sums[i] is the total of concepts[i], and mapped[i] below holds its accounts.
  // Their order, that of each concept's first deduction, is also the order of the entries.
  std::vector<std::string> concepts;
  std::vector<ExactSum> sums;
  DeductionReader deductions(book, run, WithLoan::kIds);
  for (StoredDeduction d; deductions.next(d);) {
    auto at = std::find(concepts.begin(), concepts.end(), d.Concepto);
    if (at == concepts.end()) {
      concepts.emplace_back(d.Concepto);
      sums.emplace_back();
      // emplace_back may have moved the elements, which leaves the old iterator invalid.
      at = concepts.end() - 1;
    }
    sums[static_cast<std::size_t>(at - concepts.begin())].add(d.Valor);
  }
  snapshot.finish();

  std::vector<std::string> unmapped;
  // Points into accounts.accounts, which must not change until the rows are built.
  std::vector<const ConceptAccounts*> mapped;
  for (const std::string& c : concepts) {
    const auto a = std::find_if(accounts.accounts.begin(), accounts.accounts.end(),
                                [&](const ConceptAccounts& x) { return x.concept_code == c; });
    if (a == accounts.accounts.end()) unmapped.push_back(name_of(c));
    // A null keeps the indexes in step with concepts. The loop over the entries uses these
    // pointers unchecked, so it relies on bad_input not returning when any concept is unmapped.
    // Mapping rows for concepts without deductions are simply not used.
    mapped.push_back(a == accounts.accounts.end() ? nullptr : &*a);
  }
  if (!unmapped.empty()) bad_input(unmapped_concepts_message(options.accounts, unmapped, period.id));

  Listing listing;
  listing.title = "Journal of period " + period.id + ", payroll type " + type.id;
  listing.sheet = "Journal";
  listing.about = {{"period", period.id}, {"type", type.id}};
  listing.columns = {{"period", CellKind::kText},   {"reference", CellKind::kText}, {"account", CellKind::kText},
                     {"Concepto", CellKind::kText}, {"debit", CellKind::kAmount},   {"credit", CellKind::kAmount}};
  ExactSum debits, credits;
  for (std::size_t i = 0; i < concepts.size(); ++i) {
    const std::string reference = period.id + "/" + type.id + "/" + concepts[i];
    // A total below zero reverses the entry: the credit account is debited.
    ExactSum amount = sums[i];
    const bool reversed = amount.value() < 0;
    if (reversed) {
      ExactSum negated;
      // Negated by subtracting from an empty sum, so the amount stays an exact sum and does not
      // pass through a rounded double.
      negated.subtract(amount);
      amount = negated;
    }
    // For example, a total of -50 mapped to debit 1105 and credit 4105 becomes 50 debited to 4105
    // and 50 credited to 1105, so no amount in the journal is negative.
    const std::string& debit = reversed ? mapped[i]->credit : mapped[i]->debit;
    const std::string& credit = reversed ? mapped[i]->debit : mapped[i]->credit;
    // Two rows an entry, with the same amount first as debit and then as credit; the side not used
    // is an empty cell.
    listing.rows.push_back({text_cell(period.id), text_cell(reference), text_cell(debit), text_cell(concepts[i]),
                            sum_cell(amount), empty_cell()});
    listing.rows.push_back({text_cell(period.id), text_cell(reference), text_cell(credit), text_cell(concepts[i]),
                            empty_cell(), sum_cell(amount)});
    debits.add(amount);
    credits.add(amount);
    ++summary.entries;
  }
  listing.totals.push_back(
      {text_cell(period.id), text_cell("all"), empty_cell(), empty_cell(), sum_cell(debits), sum_cell(credits)});
  summary.period = period.id;
  summary.type = type.id;
  // Output comes last, after every refusal above, so a refused journal leaves no file behind.
  write_output(options.output, output_guard(book),
               [&](std::FILE* out) { write_listing(options.format, listing, options.decimals, out); });
  return summary;
}

}  // namespace zendra::workbench
