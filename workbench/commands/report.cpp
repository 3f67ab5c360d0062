// SPDX-License-Identifier: Apache-2.0
// `zendra report`: the stored results of a run, in any format.
#include "workbench/book/book.h"
#include "workbench/book/runs.h"
#include "workbench/commands/commands.h"
#include "workbench/commands/report_page.h"
#include "workbench/output/file.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

void report_run(Book& book, const std::string& period_id, const std::string& type_id, Format format, bool with_trace,
                std::FILE* out, bool all_rows, Notices& notices, int decimals) {
  ReadSnapshot snapshot(book);  // one consistent view of the book
  refuse_damaged_book(book);    // what it shows is what was stored, or nothing
  const PeriodChoice choice = book.select_period(period_id);
  if (!choice.note.empty()) notices.notice(choice.note);
  const Period& period = choice.period;
  const PayrollType type = book.select_payroll_type(type_id);
  const std::int64_t run = stored_run(book, period.id, type.id).id;
  auto sink = make_sink(
      format, period.id, type.id, with_trace,
      [&] { return report_page_inputs(book, period, type, HtmlRun::kStored, all_rows); }, decimals,
      stored_run_state(book, period.id, type.id));

  DeductionReader deductions(book, run, WithLoan::kNames);
  for (StoredDeduction d; deductions.next(d);) {
    sink->deduction({.PRESTAMO = d.PRESTAMO,
                     .EMPLEADO = d.EMPLEADO,
                     .name = d.name,
                     .CODIGO = d.CODIGO,
                     .Concepto = d.Concepto,
                     .Valor = d.Valor});
  }

  FillReader fills(book, run, WithLoan::kNames);
  while (fills.next()) sink->loan(fills.PRESTAMO(), fills.F_Ult_Int(), static_cast<std::int32_t>(fills.Per_I()), true);

  TraceLineReader trace(book, run);
  for (StoredTraceLine t; trace.next(t);) sink->trace(t.PRESTAMO, t.Texto);
  snapshot.finish();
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
