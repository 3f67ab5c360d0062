// SPDX-License-Identifier: Apache-2.0
// `zendra run`: a payroll run over the book.
//
// A run takes the period and payroll type (either may be left out when the
// book holds only one), and runs the module on each loan of the book, or on
// each named one, in book order, one loan at a time: it never holds the book
// in memory. Unless it is a dry run, everything is stored in one transaction
// taken at the start: the deductions, the trace lines, and the loan fields the
// module filled in (into the loan and into the run's record of fills). A run
// of a period and payroll type stored before replaces that run's deductions
// and trace lines for the loans it runs, so no deduction is ever stored
// twice; its record of the loan fields filled in is kept (the loans keep
// them), and `run` lists those loans under the fields filled in as `report`
// does. A period that `check` flags (no dates, or an end before its start)
// is run, with a warning of one line each, and so is a payroll type whose
// insurance factors make every premium 0. A loan that ended (its `closed`
// date lies before the period's first day) is not run: the loans run are
// then the others, and the ended loan's rows of an earlier run stay. Nothing is printed until the run
// is stored; a run that fails stores nothing and prints nothing but its
// error.
//
// The run's record in `runs` is found or made first, its old rows for the
// loans being run are deleted, and the new ones go in, all inside the one
// write transaction; the driver (host/run_driver.h) calls the module and
// hands the rows on. When every loan runs again, the old rows are not
// deleted first: each loan's go only when its new ones differ, as it runs,
// so that a loan whose rows stay as they were costs no write.
#include <algorithm>
#include <iterator>
#include <optional>

#include "workbench/book/history.h"
#include "workbench/book/journal.h"
#include "workbench/book/period_states.h"
#include "workbench/book/run_writer.h"
#include "workbench/book/runs.h"
#include "workbench/commands/check.h"
#include "workbench/commands/commands.h"
#include "workbench/commands/report_page.h"
#include "workbench/host/run_driver.h"
#include "workbench/output/file.h"
#include "workbench/text/error.h"
#include "workbench/text/messages.h"
#include "workbench/text/progress.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// The command that prints the run SUMMARY stored in the book OPTIONS name
// again, as OPTIONS would have printed it.
std::string reprint_command(const RunOptions& options, const RunSummary& summary) {
  std::string command = "zendra report " + name_of(options.book) + " --period " + name_of(summary.period) + " --type " +
                        name_of(summary.type);
  if (options.run.format != Format::kTable) {
    for (const FormatEntry& entry : formats()) {
      if (entry.format == options.run.format) command += " --format " + std::string(entry.name);
    }
  }
  if (options.run.trace) command += " --trace";
  if (options.run.all_rows) command += " --all-rows";
  if (!options.output.empty() && options.output != kToStandardOutput) command += " --output " + name_of(options.output);
  return command;
}

}  // namespace

RunSummary run_book(Book& book, const RunBookOptions& options, std::FILE* out, Notices& notices, RunSummary* stored) {
  RunSummary summary;
  // Order matters: the write lock comes first, so that everything read below
  // is what the run stores on top of.
  std::optional<WriteTransaction> transaction;
  std::optional<ReadSnapshot> snapshot;
  if (options.dry_run) {
    snapshot.emplace(book);  // one consistent view of the book; nothing is written
  } else {
    transaction.emplace(book, Writes::kBulk);  // every row names its run and a loan read under the lock
  }

  const PeriodChoice choice = book.select_period(options.period);
  if (!choice.note.empty()) notices.notice(choice.note);
  const Period& period = choice.period;
  for (const std::string& what : period_findings(period)) notices.notice(period_warning_message(period.id, what));
  const PayrollType type = book.select_payroll_type(options.type);
  if (auto what = insurance_factors_finding(type)) notices.notice(payroll_type_warning_message(type.id, *what));
  summary.period = period.id;
  summary.type = type.id;
  // A second clerk on the same run waits here, before reading anything the
  // run stores on top of.
  if (!options.dry_run) book.hold_run(period.id, type.id);
  // A closed period is history: only a dry run may run it.
  if (!options.dry_run) {
    if (const auto state = period_state(book, period.id, type.id); state && state->closed) {
      bad_input(closed_run_message(book.path(), period.id, type.id, state->since));
    }
  }
  // The loans named, by themselves or by their employee.
  std::vector<std::string> chosen = options.loans;
  for (const std::string& employee : options.employees) {
    const std::vector<std::string> theirs = employee_loans(book, employee);
    if (theirs.empty()) book.refuse_unknown(IdKind::kEmployee, employee);
    chosen.insert(chosen.end(), theirs.begin(), theirs.end());
  }
  std::vector<std::int64_t> ids;
  const bool ended = book.has_loans_ended_before(period.F_Ini);
  const bool some = !chosen.empty() || ended;  // not every loan of the book runs
  if (!chosen.empty()) {
    ids = loan_ids(book, chosen);
    if (ended) {
      std::vector<std::int64_t> running = book.loans_running_on(period.F_Ini);
      std::vector<std::int64_t> kept;
      std::set_intersection(ids.begin(), ids.end(), running.begin(), running.end(), std::back_inserter(kept));
      ids.swap(kept);
    }
    // The loans named that ended are said to be left out, here and in the
    // journal's note of the loans run.
    std::vector<std::string> running_names;
    for (const std::string& name : chosen) {
      const auto loan = book.find_loan(name);
      if (loan && loan->closed >= 1 && loan->closed < period.F_Ini)
        notices.notice(ended_loan_message(name, iso_date(loan->closed), period.id));
      else
        running_names.push_back(name);
    }
    chosen.swap(running_names);
  } else if (ended) {
    ids = book.loans_running_on(period.F_Ini);
  }

  const std::vector<LoanClass> classes = book.loan_classes();
  const std::vector<ConceptVariable> variables = book.concept_variables();
  auto sink = make_sink(
      options.format, period.id, type.id, options.trace,
      [&] {
        return report_page_inputs(book, period, type, options.dry_run ? HtmlRun::kDryRun : HtmlRun::kStoring,
                                  options.all_rows);
      },
      options.decimals);

  std::optional<RunWriter> writer;
  std::int64_t run = 0;
  std::int64_t replaced_run = 0;
  std::string replaced;  // the figures of the run this one replaces, for the journal
  if (!options.dry_run) {
    const bool earlier = find_run(book, period.id, type.id).has_value();
    if (const auto before = find_run(book, period.id, type.id)) {
      // As the journal last named it: what check holds the stored run to.
      const auto named = last_named_run(book, period.id, type.id);
      const JournalRun old = named ? *named : journal_run(book, before->id, period.id, type.id);
      replaced = replaced_run_message(before->ran_at, old.deductions, old.digest);
    }
    run = start_run(book, period.id, type.id, utc_now());
    if (some) {
      clear_run_rows(book, run, &ids);
    } else if (earlier) {
      // Every loan runs again: each loan's stored rows are replaced as the
      // loan runs, and only when they change.
      replaced_run = run;
    }
    writer.emplace(book, run);
  }
  const std::int64_t total = options.progress ? (some ? static_cast<std::int64_t>(ids.size()) : book.loan_count()) : 0;
  Progress progress(total, options.progress);

  const RunInputs in{period, type, classes, variables, some ? &ids : nullptr, options.trace, replaced_run};
  static_cast<RunCounts&>(summary) = drive_run(book, in, *sink, writer ? &*writer : nullptr, progress);

  if (transaction) {
    writer->flush();
    JournalNote note = options.journal;
    note.touched =
        run_message(true, period.id, type.id, summary.loans, summary.deductions, summary.trace_lines, summary.filled);
    if (!chosen.empty()) note.touched += "; " + loans_run_message(chosen);
    // Every loan ran: the deductions stored are those digested as they were
    // made; of some loans, the run's others stay, so it is read back whole.
    note.runs.push_back(some ? journal_run(book, run, period.id, type.id)
                             : JournalRun{period.id, type.id, summary.deductions, summary.digest});
    note.replaced = std::move(replaced);
    append_journal(book, note);
    transaction->commit();
    summary.stored = true;
    if (stored) *stored = summary;
  } else {
    snapshot->finish();
  }
  sink->write(out);
  return summary;
}

RunSummary run(const RunOptions& options, Console& console) {
  try {
    Book book(options.book, options.run.dry_run ? Access::kRead : Access::kWrite, options.busy_timeout_ms);
    RunSummary summary;
    RunBookOptions run = options.run;
    run.journal = journal_note(console, {});
    RunSummary stored;
    try {
      write_output(options.output, output_guard(book),
                   [&](std::FILE* out) { summary = run_book(book, run, out, console, &stored); });
    } catch (const Error& e) {
      // Stored, but not printed: the error says so, and how to print it.
      if (!stored.stored) throw;
      throw Error(e.kind(), stored_not_written_message(e.what(), reprint_command(options, stored)));
    }
    return summary;
  } catch (const Error& e) {
    // A read-only book can still be run without storing.
    if (e.kind() != ErrorKind::kReadOnly) throw;
    throw Error(e.kind(), read_only_run_message(e.what()));
  }
}

}  // namespace zendra::workbench
