// SPDX-License-Identifier: Apache-2.0
#include "workbench/text/messages.h"

#include <cstring>

#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

// Builds the sentences that the commands show or record, each from the values passed in, and
// returns them as strings for the caller to print or store. Where a count needs a noun it goes
// through plural, in which only 1 takes the singular, so zero reads "0 loans". Ids and paths given
// raw go through name_of, and free text through in_quotes; arguments that come ready for display
// are inserted as they stand, so a caller has to know which kind a function takes. Views are
// copied into a std::string before being joined, because std::string has no + for a string_view
// before C++26.
std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string older_book_message(const std::string& shown, std::int64_t version) {
  // SHOWN is inserted as it stands, both as the subject and as the argument of the suggested
  // command, so the caller passes it in display form.
  return shown + " is a loan book of version " + std::to_string(version) +
         ", which this zendra reads but does not change; upgrade it first with: zendra upgrade " + shown;
}

std::string newer_book_message(const std::string& shown, std::int64_t version, std::int64_t newest) {
  // VERSION is the book's and NEWEST the program's. Both are int64_t, so swapping them would
  // compile and turn the sentence round.
  return shown + " was made by a newer zendra (schema version " + std::to_string(version) +
         "); this one reads books up to version " + std::to_string(newest);
}

std::string already_upgraded_message(const std::string& shown, std::int64_t version) {
  return shown + " is of version " + std::to_string(version) + " already; nothing to upgrade";
}

std::string upgraded_message(std::int64_t from, std::int64_t to, const std::string& backup, std::int64_t runs) {
  // FROM is used twice, for the step and for the copy: 3 and 4 give "schema version 3 to 4; the
  // version 3 book kept in ...". BACKUP is inserted unchanged here, while upgrade_done_message
  // puts it through name_of.
  return "schema version " + std::to_string(from) + " to " + std::to_string(to) + "; the version " +
         std::to_string(from) + " book kept in " + backup + "; " + plural(runs, "stored run", "stored runs") +
         " taken as they were";
}

std::string upgrade_done_message(std::string_view book, std::int64_t from, const std::string& backup,
                                 std::int64_t runs) {
  return name_of(book) + ": upgraded from version " + std::to_string(from) + ", with " +
         plural(runs, "stored run", "stored runs") + "; the book as it was is kept in " + name_of(backup);
}

namespace {

// "period P, payroll type T".
std::string run_named(std::string_view period, std::string_view type) {
  // The shared subject of the closing and reopening messages. run_message and
  // accounts_journal_message spell out the same words themselves, so a change of wording here has
  // to be made there too.
  return "period " + name_of(period) + ", payroll type " + name_of(type);
}

}  // namespace

std::string nothing_to_close_message(std::string_view book, std::string_view period, std::string_view type) {
  return name_of(book) + ": no stored run of " + run_named(period, type) + " to close (zendra run stores one)";
}

std::string already_closed_message(std::string_view period, std::string_view type, std::string_view since) {
  return run_named(period, type) + " is closed already, since " + std::string(since);
}

std::string closed_run_message(std::string_view book, std::string_view period, std::string_view type,
                               std::string_view since) {
  // The suggested command repeats the book, period and type of the refused run, so the user only
  // has to replace TEXT. A reason is part of it because an empty one is answered with
  // no_reason_message.
  return run_named(period, type) + " is closed since " + std::string(since) +
         " and is not run again; reopen it first with: zendra reopen " + name_of(book) + " --period " +
         name_of(period) + " --type " + name_of(type) + " --reason TEXT";
}

std::string not_closed_message(std::string_view period, std::string_view type) {
  return run_named(period, type) + " is not closed: nothing to reopen";
}

std::string no_reason_message() { return "--reason is empty: say why the period is reopened"; }

std::string later_run_message(std::string_view period, std::string_view type, std::string_view later) {
  // LATER is a period alone; its payroll type is the one already named at the start of the
  // sentence.
  return run_named(period, type) + " cannot be reopened: period " + name_of(later) +
         ", a later period of the type, has run since it was closed";
}

std::string run_state_text(bool closed, std::string_view since, std::string_view reason) {
  // The order of the tests matters: SINCE is the closing time when CLOSED is true and the
  // reopening time when it is not. An empty SINCE on a run that is not closed means plain "open",
  // and REASON is used only in the last case.
  if (closed) return "closed since " + std::string(since);
  if (since.empty()) return "open";
  return "open, reopened " + std::string(since) + " because " + in_quotes(reason);
}

std::string closed_message(std::string_view period, std::string_view type, std::int64_t moved) {
  // The possessive is passed as the noun: 1 gives "1 loan's last interest date", 2 gives "2 loans'
  // last interest date".
  return "closed " + run_named(period, type) + "; " + plural(moved, "loan's", "loans'") +
         " last interest date moved on to the last interest day counted";
}

std::string reopened_message(std::string_view period, std::string_view type, std::int64_t moved,
                             std::string_view reason) {
  // REASON is a user's free text, so it is put in quotes to keep it apart from the sentence around
  // it.
  return "reopened " + run_named(period, type) + " because " + in_quotes(reason) + "; " +
         plural(moved, "loan's", "loans'") + " last interest date put back";
}

std::string replaced_run_message(const std::string& ran_at, std::int64_t deductions, const std::string& digest) {
  return "replaced the run stored at " + ran_at + ": " + plural(deductions, "deduction", "deductions") + ", digest " +
         digest;
}

std::string not_a_digest_message(std::string_view text) {
  return "--head " + in_quotes(text) + " is no journal digest (64 hexadecimal digits, as zendra log --head prints)";
}

std::string loans_run_message(const std::vector<std::string>& loans) {
  std::string names;
  // The separator goes before each name but the first, which is recognised by NAMES still being
  // empty. An empty list leaves nothing after the colon.
  for (const std::string& loan : loans) names += (names.empty() ? "" : ", ") + name_of(loan);
  return "loans run: " + names;
}

std::string usage_message(std::string_view command, const std::string& what) {
  // The space after the command belongs to the optional part: "run" gives "(see zendra run
  // --help)", and an empty command gives "(see zendra --help)" without a double space.
  return what + " (see zendra " + (command.empty() ? std::string() : std::string(command) + " ") + "--help)";
}

std::string no_command_message(const std::string& names) { return "no command given; the commands: " + names; }

std::string unknown_command_message(std::string_view word, const std::string& names) {
  return "unknown command " + std::string(word) + "; the commands: " + names;
}

std::string unknown_option_message(std::string_view word) { return "unknown option " + std::string(word); }

std::string unknown_option_before_message(std::string_view name, std::string_view word, std::string_view arg,
                                          std::string_view command) {
  // NAME is the option as it was understood and WORD the whole word typed. With NAME "-b", WORD
  // "-book", ARG "BOOK" and COMMAND "run" the example ends "zendra run -- -book", which repeats
  // what the user typed.
  return unknown_option_message(name) + "; a " + std::string(arg) + " whose name starts with - goes after --, as in " +
         "zendra " + std::string(command) + " -- " + std::string(word);
}

std::string argument_too_many_message(std::string_view word) { return "one argument too many: " + in_quotes(word); }

std::string required_message(std::string_view name) { return std::string(name) + " is required"; }

std::string needs_value_message(std::string_view name, const std::string& form) {
  // FORM is one of the phrases made by the _form functions below, or other words of that kind;
  // when it is empty the colon goes too.
  return std::string(name) + " needs a value" + (form.empty() ? "" : ": " + form);
}

std::string accounts_refused_message(std::string_view file, std::int64_t problems) {
  return name_of(file) + ": " + plural(problems, "problem", "problems") + "; nothing was written";
}

std::string unmapped_concepts_message(std::string_view file, const std::vector<std::string>& names,
                                      std::string_view period) {
  std::string list;
  // The names arrive already passed through name_of, so they are joined without quoting them a
  // second time.
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  // The end of the word "concept" is chosen here together with its space: one name gives "concept
  // A", two give "concepts A, B".
  return name_of(file) + " maps no accounts for concept" + (names.size() == 1 ? " " : "s ") + list + " of period " +
         in_quotes(period) + "; nothing was written";
}

std::string accounts_journal_message(std::string_view period, std::string_view type, std::int64_t entries) {
  return "wrote the journal of period " + name_of(period) + ", payroll type " + name_of(type) + ": " +
         plural(entries, "entry", "entries") + ", debits equal to credits";
}

std::string export_not_scenario_message(std::string_view file, std::string_view book) {
  return name_of(file) +
         ": export writes the book as a scenario, JSON (a name ending .json, or none); the period's deductions as "
         "CSV come of zendra report " +
         name_of(book) + " --format csv";
}

std::string not_of_form_message(std::string_view name, const std::string& form, std::string_view value) {
  // FORM has to be a noun phrase, as it stands between the colon and ", not": loan_count_form(50)
  // gives "a whole number from 1 to 50, not" and then the value.
  return std::string(name) + ": " + form + ", not " + in_quotes(value);
}

std::string loan_count_form(std::int64_t most) { return "a whole number from 1 to " + std::to_string(most); }

std::string decimals_form(int most) { return "a whole number from 0 to " + std::to_string(most); }

std::string milliseconds_form() { return "a whole number of milliseconds, 0 or more"; }

std::string one_of_form(const std::string& names) { return "one of " + names; }

std::string empty_book_message(std::string_view name) { return std::string(name) + " is empty: name a loan book"; }

std::string unexpected_failure_message() { return "an unexpected failure"; }

std::string already_exists_message(const std::string& shown) {
  return shown + " already exists; init never overwrites a file";
}

std::string cannot_read_message(std::string_view file, int error) {
  // ERROR is the caller's copy of errno, so calls made while the text is built cannot change the
  // number reported.
  return name_of(file) + ": cannot read: " + errno_text(error);
}

std::string new_book_message(std::string_view book, bool demo, std::int64_t loans) {
  // LOANS is ignored for a book that is not a demo.
  if (!demo) return name_of(book) + ": new, empty loan book";
  // The periods and the payroll type are fixed text, not read from the book, so they have to be
  // kept in step with what the demo holds.
  return name_of(book) + ": new demo loan book: " + plural(loans, "loan", "loans") +
         ", periods 2026-01 and 2026-02, payroll type M";
}

std::string imported_message(std::string_view book, std::int64_t periods, std::int64_t payroll_types,
                             std::int64_t loan_classes, std::int64_t concept_variables, std::int64_t loans,
                             std::int64_t period_states) {
  // Zero counts are still printed, as in "0 loans", except for period states, which are left out
  // when there are none. The counts share one type, so the compiler will not notice two passed in
  // the wrong order.
  return name_of(book) + ": imported " + plural(periods, "period", "periods") + ", " +
         plural(payroll_types, "payroll type", "payroll types") + ", " +
         plural(loan_classes, "loan class", "loan classes") + ", " +
         plural(concept_variables, "concept variable", "concept variables") + ", " + plural(loans, "loan", "loans") +
         (period_states ? ", " + plural(period_states, "period state", "period states") : std::string());
}

std::string updated_message(std::string_view book, std::string_view table, std::int64_t added, std::int64_t changed,
                            const std::string& fields, std::int64_t unchanged) {
  // FIELDS is a ready-made list and its brackets appear only when it has text: "changed 2 (balance
  // 2)", but "changed 0".
  return name_of(book) + ": " + std::string(table) + ": added " + std::to_string(added) + ", changed " +
         std::to_string(changed) + (fields.empty() ? "" : " (" + fields + ")") + ", left as they were " +
         std::to_string(unchanged);
}

std::string nothing_imported_message(std::string_view file, std::int64_t problems) {
  return name_of(file) + ": " + plural(problems, "problem", "problems") + "; nothing was imported";
}

std::string run_message(bool stored, std::string_view period, std::string_view type, std::int64_t loans,
                        std::int64_t deductions, std::int64_t trace_lines, std::int64_t filled) {
  // The std::string around the choice is needed, since two character pointers cannot be added.
  // Only the dry run's words end in a colon, because " period" follows both.
  return std::string(stored ? "stored the run of" : "dry run, nothing stored:") + " period " + name_of(period) +
         ", payroll type " + name_of(type) + ": " + plural(loans, "loan", "loans") + ", " +
         plural(deductions, "deduction", "deductions") + ", " + plural(trace_lines, "trace line", "trace lines") +
         ", " + plural(filled, "loan with fields filled in", "loans with fields filled in");
}

std::string stored_not_written_message(const std::string& what, const std::string& reprint) {
  // WHAT comes first as the failure itself; the rest tells the user that the run need not be
  // repeated, only printed.
  return what + "; the run is stored all the same, print it again with: " + reprint;
}

std::string read_only_run_message(const std::string& what) { return what + " (run --dry-run stores nothing)"; }

std::string check_message(std::string_view book, std::int64_t findings) {
  // Zero is worded "no findings" instead of going through plural, which would give "0 findings".
  return name_of(book) + ": " + (findings ? plural(findings, "finding", "findings") : std::string("no findings"));
}

std::string compare_message(std::string_view to, std::string_view from, std::string_view type, std::int64_t added,
                            std::int64_t ended, std::int64_t changed, std::int64_t same) {
  // TO is named first and is the period being looked at: "new" and "ended" are counted from FROM
  // to TO, so swapping the two would reverse their meaning.
  return "compared period " + std::string(to) + " against " + std::string(from) + ", payroll type " +
         std::string(type) + ": " + std::to_string(added) + " new, " + std::to_string(ended) + " ended, " +
         std::to_string(changed) + " changed, " + std::to_string(same) + " same";
}

std::string period_warning_message(std::string_view period, std::string_view what) {
  return "warning: period " + name_of(period) + ": " + std::string(what);
}

std::string payroll_type_warning_message(std::string_view type, std::string_view what) {
  return "warning: payroll type " + name_of(type) + ": " + std::string(what);
}

std::string ended_loan_message(std::string_view prestamo, std::string_view closed, std::string_view period) {
  // CLOSED is inserted as given, so the caller passes a date already written out, not a day
  // number.
  return "loan " + name_of(prestamo) + " ended on " + std::string(closed) + ", before period " + name_of(period) +
         " starts: not run";
}

}  // namespace zendra::workbench
