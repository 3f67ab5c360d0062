// SPDX-License-Identifier: Apache-2.0
// The messages a user sees that the commands and the command line build:
// each written once, here. Paths and ids in them are quoted as values.h
// quotes them (name_of, in_quotes).
#ifndef ZENDRA_WORKBENCH_TEXT_MESSAGES_H
#define ZENDRA_WORKBENCH_TEXT_MESSAGES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zendra::workbench {

// N and ONE or MANY: "1 loan", "2 loans".
std::string plural(std::int64_t n, const char* one, const char* many);

// ---- book versions -----------------------------------------------------------

// The book SHOWN is of the older schema VERSION: read as it is, written only
// once upgraded with zendra upgrade.
std::string older_book_message(const std::string& shown, std::int64_t version);

// The book SHOWN is of schema VERSION, newer than NEWEST, this program's.
std::string newer_book_message(const std::string& shown, std::int64_t version, std::int64_t newest);

// The book SHOWN is of VERSION already: nothing to upgrade.
std::string already_upgraded_message(const std::string& shown, std::int64_t version);

// What an upgrade did, for its journal entry: from version FROM to TO, the
// copy kept in BACKUP, and RUNS runs taken as they were.
std::string upgraded_message(std::int64_t from, std::int64_t to, const std::string& backup, std::int64_t runs);

// The book BOOK was upgraded from version FROM, its copy kept in BACKUP, with
// RUNS stored runs.
std::string upgrade_done_message(std::string_view book, std::int64_t from, const std::string& backup,
                                 std::int64_t runs);

// ---- closing and reopening -------------------------------------------------------

// The book BOOK holds no stored run of PERIOD and TYPE to close.
std::string nothing_to_close_message(std::string_view book, std::string_view period, std::string_view type);

// PERIOD and TYPE are closed since SINCE already.
std::string already_closed_message(std::string_view period, std::string_view type, std::string_view since);

// A run of PERIOD and TYPE of the book BOOK refused: closed since SINCE, and
// how to reopen it.
std::string closed_run_message(std::string_view book, std::string_view period, std::string_view type,
                               std::string_view since);

// PERIOD and TYPE are not closed: nothing to reopen.
std::string not_closed_message(std::string_view period, std::string_view type);

// A reopen without a reason (empty or blank).
std::string no_reason_message();

// PERIOD and TYPE cannot be reopened: LATER, a later period of the type, has
// run since it was closed.
std::string later_run_message(std::string_view period, std::string_view type, std::string_view later);

// The state of a stored run, for its report: "closed since SINCE", "open"
// when it was never closed (SINCE empty), or open, reopened at SINCE for
// REASON.
std::string run_state_text(bool closed, std::string_view since, std::string_view reason);

// PERIOD and TYPE closed, MOVED loans' last interest dates moved on.
std::string closed_message(std::string_view period, std::string_view type, std::int64_t moved);

// PERIOD and TYPE reopened for REASON, MOVED loans' dates put back.
std::string reopened_message(std::string_view period, std::string_view type, std::int64_t moved,
                             std::string_view reason);

// ---- the journal -------------------------------------------------------------

// The figures of the stored run of RAN_AT that a run replaced: its
// DEDUCTIONS and their DIGEST.
std::string replaced_run_message(const std::string& ran_at, std::int64_t deductions, const std::string& digest);

// TEXT, given as a journal head, is no digest.
std::string not_a_digest_message(std::string_view text);

// The loans a run of some loans ran, by PRESTAMO.
std::string loans_run_message(const std::vector<std::string>& loans);

// ---- the command line ------------------------------------------------------

// WHAT, a mistake on the command line of COMMAND (empty: the top level),
// pointing at its help: "WHAT (see zendra COMMAND --help)".
std::string usage_message(std::string_view command, const std::string& what);

// No command was given; NAMES lists the commands.
std::string no_command_message(const std::string& names);

// The words of the command line come as a terminal shows them (output's
// cell()), their control bytes made visible.

// WORD names no command; NAMES lists the commands.
std::string unknown_command_message(std::string_view word, const std::string& names);

// WORD names no option.
std::string unknown_option_message(std::string_view word);

// WORD, whose option NAME is no option of COMMAND, came while its argument
// ARG was still to come: the way to give an ARG whose name starts with "-".
std::string unknown_option_before_message(std::string_view name, std::string_view word, std::string_view arg,
                                          std::string_view command);

// WORD is an argument more than the command takes.
std::string argument_too_many_message(std::string_view word);

// The argument or option NAME was not given.
std::string required_message(std::string_view name);

// The option NAME was given without its value, which has FORM (words;
// empty: any text).
std::string needs_value_message(std::string_view name, const std::string& form);

// The mapping file FILE had PROBLEMS problems, each said on a line of its
// own; nothing was written.
std::string accounts_refused_message(std::string_view file, std::int64_t problems);

// The mapping file FILE names no accounts for the concept codes NAMES
// (each as name_of gives it) of PERIOD; nothing was written.
std::string unmapped_concepts_message(std::string_view file, const std::vector<std::string>& names,
                                      std::string_view period);

// The journal of PERIOD and TYPE was written: ENTRIES entries.
std::string accounts_journal_message(std::string_view period, std::string_view type, std::int64_t entries);

// FILE, named for the export of BOOK, has an extension export does not
// write: what export writes, and the command that gives the deductions as CSV.
std::string export_not_scenario_message(std::string_view file, std::string_view book);

// VALUE, given for NAME, is not of FORM.
std::string not_of_form_message(std::string_view name, const std::string& form, std::string_view value);

// The forms of values, in words: a number of loans from 1 to MOST; a wait
// in milliseconds; one of NAMES (a list as a sentence gives it).
std::string loan_count_form(std::int64_t most);
std::string milliseconds_form();
std::string decimals_form(int most);
std::string one_of_form(const std::string& names);

// The book NAME was given as the empty text.
std::string empty_book_message(std::string_view name);

// A failure that says nothing of itself.
std::string unexpected_failure_message();

// ---- what the commands did -------------------------------------------------

// init refuses SHOWN (a file's name as messages show it): it exists.
std::string already_exists_message(const std::string& shown);

// FILE could not be read: errno ERROR.
std::string cannot_read_message(std::string_view file, int error);

// init: BOOK made, empty, or a demo of LOANS loans (LOANS 0: empty).
std::string new_book_message(std::string_view book, bool demo, std::int64_t loans);

// What import added to BOOK: periods, payroll types, loan classes, concept
// variables, loans and, when any, period states.
std::string imported_message(std::string_view book, std::int64_t periods, std::int64_t payroll_types,
                             std::int64_t loan_classes, std::int64_t concept_variables, std::int64_t loans,
                             std::int64_t period_states);

// import: FILE has PROBLEMS problems, so nothing went in.
// What an import with updates did to TABLE of BOOK: the rows ADDED, the rows
// CHANGED (FIELDS: "balance 40, I 1"), the rows given as they already were.
std::string updated_message(std::string_view book, std::string_view table, std::int64_t added, std::int64_t changed,
                            const std::string& fields, std::int64_t unchanged);
std::string nothing_imported_message(std::string_view file, std::int64_t problems);

// A run's summary: stored (or a dry run) of PERIOD and TYPE, with the loans
// run, the deductions and trace lines they made, and the loans whose fields
// the module filled in.
std::string run_message(bool stored, std::string_view period, std::string_view type, std::int64_t loans,
                        std::int64_t deductions, std::int64_t trace_lines, std::int64_t filled);

// A run stored whose output could not be written (WHAT says why), with the
// command REPRINT that prints it again.
std::string stored_not_written_message(const std::string& what, const std::string& reprint);

// A read-only book's refusal WHAT, with the way to run it all the same.
std::string read_only_run_message(const std::string& what);

// check: FINDINGS findings in BOOK.
std::string check_message(std::string_view book, std::int64_t findings);

// compare: the loans of period TO against FROM, payroll type TYPE: new,
// ended, changed and the same.
std::string compare_message(std::string_view to, std::string_view from, std::string_view type, std::int64_t added,
                            std::int64_t ended, std::int64_t changed, std::int64_t same);

// A warning on the period PERIOD: WHAT is wrong with it.
std::string period_warning_message(std::string_view period, std::string_view what);

// A warning on the payroll type TYPE: WHAT is wrong with it.
std::string payroll_type_warning_message(std::string_view type, std::string_view what);

// run: the loan PRESTAMO, named, ended on CLOSED (YYYY-MM-DD) before the
// period PERIOD starts, and is not run.
std::string ended_loan_message(std::string_view prestamo, std::string_view closed, std::string_view period);

}  // namespace zendra::workbench

#endif
