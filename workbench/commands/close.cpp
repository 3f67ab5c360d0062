// SPDX-License-Identifier: Apache-2.0
// `zendra close` and `zendra reopen`: a stored run closed, and reopened only
// with a reason.
#include <optional>

#include "workbench/book/period_states.h"
#include "workbench/book/runs.h"
#include "workbench/commands/commands.h"
#include "workbench/text/error.h"
#include "workbench/text/messages.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

CloseResult close(const CloseOptions& options, Console& console) {
  Book book(options.book, Access::kWrite, options.busy_timeout_ms);
  WriteTransaction transaction(book);
  const PeriodChoice choice = book.select_period(options.period);
  if (!choice.note.empty()) console.notice(choice.note);
  const PayrollType type = book.select_payroll_type(options.type);
  CloseResult result{choice.period.id, type.id, {}, 0};
  const auto run = find_run(book, result.period, result.type);
  if (!run) bad_input(nothing_to_close_message(options.book, result.period, result.type));
  const auto state = period_state(book, result.period, result.type);
  if (state && state->closed) bad_input(already_closed_message(result.period, result.type, state->since));
  result.since = utc_now();
  result.moved = close_run(book, run->id, result.period, result.type, result.since);
  append_journal(book, journal_note(console, closed_message(result.period, result.type, result.moved)));
  transaction.commit();
  return result;
}

CloseResult reopen(const ReopenOptions& options, Console& console) {
  if (is_blank(options.reason)) bad_input(no_reason_message());
  Book book(options.book, Access::kWrite, options.busy_timeout_ms);
  WriteTransaction transaction(book);
  const Period period = book.select_period(options.period).period;
  const PayrollType type = book.select_payroll_type(options.type);
  CloseResult result{period.id, type.id, {}, 0};
  const auto state = period_state(book, result.period, result.type);
  if (!state || !state->closed) bad_input(not_closed_message(result.period, result.type));
  if (const auto later = later_run_since(book, result.period, result.type, state->since)) {
    bad_input(later_run_message(result.period, result.type, *later));
  }
  // A state imported from another book's scenario may close a period this
  // book never ran: reopening it lets the period run, and puts back no
  // dates, as no closing here moved any (no run has the id 0).
  const std::optional<StoredRun> run = find_run(book, result.period, result.type);
  result.since = utc_now();
  result.moved = reopen_run(book, run ? run->id : 0, result.period, result.type, result.since, options.reason);
  append_journal(book,
                 journal_note(console, reopened_message(result.period, result.type, result.moved, options.reason)));
  transaction.commit();
  return result;
}

}  // namespace zendra::workbench
