// The run driver and the report.
//
// One prepared SELECT streams the loans; the INSERTs and the UPDATE are
// prepared once and reused for every loan. The run's record in `runs` is
// found or made first, its old rows for the loans being run are deleted, and
// the new ones go in, all inside the one write transaction.
#include "workbench/run_driver.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <unordered_set>

#include "workbench/check.h"
#include "workbench/failure.h"
#include "workbench/host_call.h"
#include "workbench/html_report.h"
#include "workbench/progress.h"
#include "workbench/values.h"

namespace zendra::workbench {
namespace {

// Now, in UTC, as YYYY-MM-DDTHH:MM:SSZ.
std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The id of the stored run of PERIOD and TYPE, made when there is none yet.
std::int64_t run_id(Book& book, const std::string& period, const std::string& type) {
  Statement find(book, "SELECT id FROM runs WHERE period = ? AND type = ?");
  find.bind(1, std::string_view(period)).bind(2, std::string_view(type));
  if (find.step()) {
    const std::int64_t id = find.whole(0);
    Statement touch(book, "UPDATE runs SET ran_at = ? WHERE id = ?");
    touch.bind(1, std::string_view(utc_now())).bind(2, id).run();
    return id;
  }
  Statement make(book, "INSERT INTO runs (period, type, ran_at) VALUES (?, ?, ?)");
  make.bind(1, std::string_view(period)).bind(2, std::string_view(type)).bind(3, std::string_view(utc_now())).run();
  Statement last(book, "SELECT last_insert_rowid()");
  last.step();
  return last.whole(0);
}

// The ids of the loans named, in book order, each once; a Failure for a
// name the book does not hold.
std::vector<std::int64_t> loan_ids(Book& book, const std::vector<std::string>& names) {
  Statement find(book, "SELECT id FROM loans WHERE PRESTAMO = ?");
  std::vector<std::int64_t> ids;
  for (const auto& name : names) {
    find.reset();
    find.bind(1, std::string_view(name));
    if (!find.step()) bad_input(name_of(book.path()) + ": no loan " + in_quotes(name));
    ids.push_back(find.whole(0));
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// The loans whose fields the stored run of PERIOD and TYPE filled in.
std::unordered_set<std::int64_t> filled_loans(Book& book, const std::string& period, const std::string& type) {
  Statement s(book, "SELECT f.loan FROM filled_fields f JOIN runs r ON r.id = f.run WHERE r.period = ? AND r.type = ?");
  s.bind(1, std::string_view(period)).bind(2, std::string_view(type));
  std::unordered_set<std::int64_t> loans;
  while (s.step()) loans.insert(s.whole(0));
  return loans;
}

}  // namespace

RunSummary run_book(Book& book, const RunOptions& options, std::FILE* out) {
  RunSummary summary;
  // Order matters: the write lock comes first, so that everything read below
  // is what the run stores on top of.
  std::optional<WriteTransaction> transaction;
  std::optional<ReadSnapshot> snapshot;
  if (options.dry_run) {
    snapshot.emplace(book);  // one consistent view of the book; nothing is written
  } else {
    transaction.emplace(book);
  }

  const Period period = book.select_period(options.period);
  if (options.warnings) {
    for (const std::string& what : period_findings(period)) {
      std::fprintf(options.warnings, "zendra: warning: period %s: %s\n", name_of(period.id).c_str(), what.c_str());
    }
  }
  const PayrollType type = book.select_payroll_type(options.type);
  summary.period = period.id;
  summary.type = type.id;
  const bool some = !options.loans.empty();
  std::vector<std::int64_t> ids;
  if (some) ids = loan_ids(book, options.loans);

  HostSession host(period, type, book.loan_classes(), book.concept_variables());
  if (options.trace) host.force_trace_all();
  auto sink = options.format == Format::kHtml
                  ? make_html_report(book, period, type, options.dry_run ? HtmlRun::kDryRun : HtmlRun::kStoring,
                                     options.all_rows)
                  : make_sink(options.format, period.id, type.id, options.trace);

  std::optional<Statement> insert_deduction, insert_trace, update_loan, insert_fill, drop_deductions, drop_trace;
  std::int64_t run = 0;
  if (!options.dry_run) {
    run = run_id(book, period.id, type.id);
    if (some) {
      drop_deductions.emplace(book, "DELETE FROM deductions WHERE run = ? AND loan = ?");
      drop_trace.emplace(book, "DELETE FROM trace_lines WHERE run = ? AND loan = ?");
      for (const std::int64_t id : ids) {
        for (auto* drop : {&drop_deductions, &drop_trace}) {
          (*drop)->reset();
          (*drop)->bind(1, run).bind(2, id).run();
        }
      }
    } else {
      Statement(book, "DELETE FROM deductions WHERE run = ?").bind(1, run).run();
      Statement(book, "DELETE FROM trace_lines WHERE run = ?").bind(1, run).run();
    }
    insert_deduction.emplace(book, "INSERT INTO deductions (run, loan, Concepto, Valor) VALUES (?, ?, ?, ?)");
    insert_trace.emplace(book, "INSERT INTO trace_lines (run, loan, Texto) VALUES (?, ?, ?)");
    update_loan.emplace(book, "UPDATE loans SET F_Ult_Int = ?, Per_I = ? WHERE id = ?");
    insert_fill.emplace(book, "INSERT OR REPLACE INTO filled_fields (run, loan, F_Ult_Int, Per_I) VALUES (?, ?, ?, ?)");
  }
  // The loans whose fields an earlier run of this period and type filled in:
  // the stored run keeps them, so this run lists them as `report` does.
  const std::unordered_set<std::int64_t> filled_before = filled_loans(book, period.id, type.id);

  const std::int64_t total = options.progress ? (some ? static_cast<std::int64_t>(ids.size()) : book.loan_count()) : 0;
  Progress progress(total, options.progress);
  LoanReader reader = some ? LoanReader(book, ids) : LoanReader(book);
  Loan loan;
  while (reader.next(loan)) {
    const CallResult& result = host.call(loan);
    for (const Posting& p : result.postings) {
      sink->deduction(loan.PRESTAMO, loan.EMPLEADO, p.Concepto, p.Valor);
      if (insert_deduction) {
        insert_deduction->reset();
        insert_deduction->bind(1, run).bind(2, loan.id).bind_static(3, p.Concepto).bind(4, p.Valor).run();
      }
    }
    for (const std::string_view texto : result.trace) {
      sink->trace(loan.PRESTAMO, texto);
      if (insert_trace) {
        insert_trace->reset();
        insert_trace->bind(1, run).bind(2, loan.id).bind_static(3, texto).run();
      }
    }
    sink->loan(loan.PRESTAMO, result.F_Ult_Int, result.Per_I,
               result.fields_changed || (!filled_before.empty() && filled_before.count(loan.id)));
    if (result.fields_changed) {
      ++summary.filled;
      if (update_loan) {
        // Safe while the SELECT is open: it changes the current row, never
        // its place in book order.
        update_loan->reset();
        update_loan->bind_date(1, result.F_Ult_Int).bind(2, result.Per_I).bind(3, loan.id).run();
        insert_fill->reset();
        insert_fill->bind(1, run).bind(2, loan.id).bind_date(3, result.F_Ult_Int).bind(4, result.Per_I).run();
      }
    }
    summary.deductions += static_cast<std::int64_t>(result.postings.size());
    summary.trace_lines += static_cast<std::int64_t>(result.trace.size());
    progress.update(++summary.loans);
  }
  progress.finish();

  if (transaction) {
    transaction->commit();
    summary.stored = true;
  } else {
    snapshot->finish();
  }
  sink->write(out);
  return summary;
}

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
  auto sink = format == Format::kHtml ? make_html_report(book, period, type, HtmlRun::kStored, all_rows)
                                      : make_sink(format, period.id, type.id, with_trace);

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

}  // namespace zendra::workbench
