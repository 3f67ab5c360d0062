// SPDX-License-Identifier: Apache-2.0
// `zendra report`: the stored results of a run, in any format.
#include "workbench/book/book.h"
#include "workbench/commands/commands.h"
#include "workbench/commands/report_page.h"
#include "workbench/output/file.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

void report_run(Book& book, const std::string& period_id, const std::string& type_id, Format format, bool with_trace,
                std::FILE* out, bool all_rows) {
  ReadSnapshot snapshot(book);  // one consistent view of the book
  const Period period = book.select_period(period_id);
  const PayrollType type = book.select_payroll_type(type_id);
  Statement find(book, "SELECT id FROM runs WHERE period = ? AND type = ?");
  find.bind(1, std::string_view(period.id)).bind(2, std::string_view(type.id));
  if (!find.step()) {
    bad_input(name_of(book.path()) + ": no stored run of period " + in_quotes(period.id) + " and payroll type " +
              in_quotes(type.id) + " (zendra run stores one)");
  }
  const std::int64_t run = find.whole(0);
  auto sink = make_sink(format, period.id, type.id, with_trace,
                        [&] { return report_page_inputs(book, period, type, HtmlRun::kStored, all_rows); });

  Statement deductions(book,
                       "SELECT l.PRESTAMO, l.EMPLEADO, d.Concepto, d.Valor FROM deductions d "
                       "JOIN loans l ON l.id = d.loan WHERE d.run = ? ORDER BY d.loan, d.rowid");
  deductions.bind(1, run);
  while (deductions.step())
    sink->deduction(deductions.text(0), deductions.text(1), deductions.text(2), deductions.real(3));

  Statement fills(book,
                  "SELECT l.PRESTAMO, f.F_Ult_Int, f.Per_I FROM filled_fields f "
                  "JOIN loans l ON l.id = f.loan WHERE f.run = ? ORDER BY f.loan");
  fills.bind(1, run);
  while (fills.step()) {
    sink->loan(fills.text(0), fills.date(1, "filled_fields.F_Ult_Int"), static_cast<std::int32_t>(fills.whole(2)),
               true);
  }

  Statement trace(book,
                  "SELECT l.PRESTAMO, t.Texto FROM trace_lines t "
                  "JOIN loans l ON l.id = t.loan WHERE t.run = ? ORDER BY t.loan, t.rowid");
  trace.bind(1, run);
  while (trace.step()) sink->trace(trace.text(0), trace.text(1));
  snapshot.finish();
  sink->write(out);
}

void report(const ReportOptions& options, Console& /*console*/) {
  Book book(options.book, Access::kRead);
  write_output(options.output, OutputGuard{book.file_id(), holds_loan_book}, [&](std::FILE* out) {
    report_run(book, options.period, options.type, options.format, options.trace, out, options.all_rows);
  });
}

}  // namespace zendra::workbench
