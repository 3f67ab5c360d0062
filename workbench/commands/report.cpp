// SPDX-License-Identifier: Apache-2.0
// `zendra report`: the stored results of a run, in any format.
#include "workbench/book/book.h"
#include "workbench/book/runs.h"
#include "workbench/commands/commands.h"
#include "workbench/commands/report_page.h"
#include "workbench/output/file.h"
#include "workbench/output/sink_thread.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

namespace {

// The run a report shows: its period, payroll type and stored run's id.
struct ReportedRun {
  Period period;
  PayrollType type;
  std::int64_t run = 0;
};

// The run of PERIOD_ID and TYPE_ID, the note of the period taken (when the
// user named none) given to NOTICES if the choice fails, and into NOTE
// otherwise: it goes out with the report, never before a refusal of the
// run's rows, which goes alone.
ReportedRun reported_run(Book& book, const std::string& period_id, const std::string& type_id, Notices& notices,
                         std::string& note) {
  PeriodChoice choice = book.select_period(period_id);
  try {
    PayrollType type = book.select_payroll_type(type_id);
    const std::int64_t run = stored_run(book, choice.period.id, type.id).id;
    note = std::move(choice.note);
    return {std::move(choice.period), std::move(type), run};
  } catch (...) {
    if (!choice.note.empty()) notices.notice(choice.note);
    throw;
  }
}

}  // namespace

void report_run(Book& book, const std::string& period_id, const std::string& type_id, Format format, bool with_trace,
                std::FILE* out, bool all_rows, Notices& notices, int decimals) {
  ReadSnapshot snapshot(book);  // one consistent view of the book
  // What it shows is what was stored, or nothing: every run's references are
  // looked at here, the run's own rows and the loans they show as they are
  // read (RowCheck::kValues), before a byte is written; the texts of trace
  // lines a format does not show are held to their rule all the same. The
  // HTML page, which lists the whole book's findings, holds the whole book
  // to its rules.
  refuse_stray_run_rows(book);
  std::string note;
  const ReportedRun shown = reported_run(book, period_id, type_id, notices, note);
  const Period& period = shown.period;
  const PayrollType& type = shown.type;
  // The rows are read on this thread and made into the format's text on
  // the writer's own.
  const auto sink = on_own_thread(make_sink(
      format, period.id, type.id, with_trace,
      [&] {
        refuse_damaged_book(book);
        return report_page_inputs(book, period, type, HtmlRun::kStored, all_rows);
      },
      decimals, stored_run_state(book, period.id, type.id)));

  DeductionReader deductions(book, shown.run, WithLoan::kNames, RowCheck::kValues);
  for (StoredDeduction d; deductions.next(d);) {
    sink->deduction({.PRESTAMO = d.PRESTAMO,
                     .EMPLEADO = d.EMPLEADO,
                     .name = d.name,
                     .CODIGO = d.CODIGO,
                     .Concepto = d.Concepto,
                     .Valor = d.Valor});
  }

  FillReader fills(book, shown.run, WithLoan::kNames, RowCheck::kValues);
  while (fills.next()) sink->loan(fills.PRESTAMO(), fills.F_Ult_Int(), static_cast<std::int32_t>(fills.Per_I()), true);

  if (sink->shows_trace()) {
    TraceLineReader trace(book, shown.run, RowCheck::kValues);
    for (StoredTraceLine t; trace.next(t);) sink->trace(t.PRESTAMO, t.Texto);
  } else {
    refuse_damaged_trace(book, shown.run);  // not shown, and still what the run stored
  }
  snapshot.finish();
  if (!note.empty()) notices.notice(note);
  sink->write(out);
}

void report(const ReportOptions& options, Console& console) {
  if (options.by != Grouping::kNone && (options.trace || options.all_rows)) {
    bad_input(std::string(options.trace ? "--trace" : "--all-rows") +
              " is for the run's own rows; the register of --by has none to add");
  }
  Book book(options.book, Access::kRead, options.busy_timeout_ms);
  write_output(options.output, output_guard(book), [&](std::FILE* out) {
    if (options.by != Grouping::kNone) {
      report_register(book, options, out, console);
      return;
    }
    report_run(book, options.period, options.type, options.format, options.trace, out, options.all_rows, console,
               options.decimals);
  });
}

}  // namespace zendra::workbench
