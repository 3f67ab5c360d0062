// SPDX-License-Identifier: Apache-2.0
// The run driver and the report.
//
// The run's record in `runs` is found or made first, its old rows for the
// loans being run are deleted, and the new ones go in, all inside the one
// write transaction. The loans are read and the module called on a thread of
// their own (through a second connection, for a stored run), a group of
// loans at a time, while this thread writes the rows of the groups before:
// the book is written from one connection on one thread, and the module
// called from one thread, one call at a time.
#include "workbench/host/run_driver.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "workbench/book/run_writer.h"
#include "workbench/book/runs.h"
#include "workbench/commands/check.h"
#include "workbench/host/session.h"
#include "workbench/output/html.h"
#include "workbench/text/error.h"
#include "workbench/text/progress.h"
#include "workbench/text/values.h"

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

// What the module's calls on a group of loans left for the book: the rows
// to store, in the order the calls made them.
struct LoanBatch {
  struct Deduction {
    std::int64_t loan;
    std::string Concepto;
    double Valor;
  };
  struct TraceLine {
    std::int64_t loan;
    std::string Texto;
  };
  struct Fill {
    std::int64_t loan;
    std::int32_t F_Ult_Int;
    std::int32_t Per_I;
  };
  std::int64_t loans = 0;
  std::vector<Deduction> deductions;
  std::vector<TraceLine> traces;
  std::vector<Fill> fills;

  void clear() {
    loans = 0;
    deductions.clear();
    traces.clear();
    fills.clear();
  }
};

// Loans per batch, and batches in flight: the calls run ahead of the writing
// by at most kBatches * kLoansPerBatch loans, so memory stays the same
// however many loans run.
constexpr std::int64_t kLoansPerBatch = 256;
constexpr std::size_t kBatches = 4;

// Hands batches from the thread that calls the module to the one that
// writes the book, and back. A failure on either side ends both: the
// calling side's is kept for the writing side to throw.
class Handoff {
 public:
  Handoff() {
    for (auto& batch : store_) free_.push_back(&batch);
  }

  // Calling side: runs WORK, keeping its failure, then says it is done.
  template <class Work>
  void produce(Work work) noexcept {
    try {
      work();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      error_ = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    produced_ = true;
    changed_.notify_all();
  }
  // Calling side: an empty batch to fill, once one is free; nullptr when the
  // writing side has stopped.
  LoanBatch* take() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || !free_.empty(); });
    if (stopped_) return nullptr;
    LoanBatch* batch = free_.back();
    free_.pop_back();
    batch->clear();
    return batch;
  }
  // Calling side: BATCH is filled.
  void pass(LoanBatch* batch) {
    const std::lock_guard<std::mutex> lock(mutex_);
    full_.push_back(batch);
    changed_.notify_all();
  }

  // Writing side: the next filled batch, in the order filled; nullptr when
  // the calling side is done (or failed) and every batch is written.
  LoanBatch* next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !full_.empty() || produced_; });
    if (error_ || full_.empty()) return nullptr;
    LoanBatch* batch = full_.front();
    full_.pop_front();
    return batch;
  }
  // Writing side: BATCH is written and may be filled again.
  void give_back(LoanBatch* batch) {
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(batch);
    changed_.notify_all();
  }
  // Writing side: it failed; the calling side stops at its next batch.
  void stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  // Throws the calling side's failure, if any.
  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::array<LoanBatch, kBatches> store_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<LoanBatch*> free_;
  std::deque<LoanBatch*> full_;
  bool produced_ = false;
  bool stopped_ = false;
  std::exception_ptr error_;
};

// Runs the module on the loans of SOURCE (those of IDS, or all), in book
// order, on this thread: it has its own record buffers. Shows each result
// to SINK and passes the rows to store through HANDOFF.
void run_loans(Book& source, const std::vector<std::int64_t>* ids, const Period& period, const PayrollType& type,
               const std::vector<LoanClass>& classes, const std::vector<ConceptVariable>& variables, bool trace,
               ResultSink& sink, const std::unordered_set<std::int64_t>& filled_before, Handoff& handoff) {
  HostSession host(period, type, classes, variables);
  if (trace) host.force_trace_all();
  LoanReader reader = ids ? LoanReader(source, *ids) : LoanReader(source);
  LoanBatch* batch = handoff.take();
  Loan loan;
  while (batch && reader.next(loan)) {
    const CallResult& result = host.call(loan);
    for (const Posting& p : result.postings) {
      sink.deduction(loan.PRESTAMO, loan.EMPLEADO, p.Concepto, p.Valor);
      batch->deductions.push_back({loan.id, p.Concepto, p.Valor});
    }
    for (const std::string_view texto : result.trace) {
      sink.trace(loan.PRESTAMO, texto);
      batch->traces.push_back({loan.id, std::string(texto)});
    }
    sink.loan(loan.PRESTAMO, result.F_Ult_Int, result.Per_I,
              result.fields_changed || (!filled_before.empty() && filled_before.count(loan.id)));
    if (result.fields_changed) batch->fills.push_back({loan.id, result.F_Ult_Int, result.Per_I});
    if (++batch->loans == kLoansPerBatch) {
      handoff.pass(batch);
      batch = handoff.take();
    }
  }
  if (batch) handoff.pass(batch);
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

  const PeriodChoice choice = book.select_period(options.period);
  if (!choice.note.empty()) std::fprintf(stderr, "zendra: %s\n", choice.note.c_str());
  const Period& period = choice.period;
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

  const std::vector<LoanClass> classes = book.loan_classes();
  const std::vector<ConceptVariable> variables = book.concept_variables();
  auto sink = options.format == Format::kHtml
                  ? make_html_report(book, period, type, options.dry_run ? HtmlRun::kDryRun : HtmlRun::kStoring,
                                     options.all_rows)
                  : make_sink(options.format, period.id, type.id, options.trace);

  std::optional<RunWriter> writer;
  if (!options.dry_run) {
    const std::int64_t run = start_run(book, period.id, type.id, utc_now());
    if (some) {
      clear_run_rows(book, run, &ids);
    } else {
      const Activity clearing("removing the rows of the earlier run", options.progress);
      clear_run_rows(book, run, nullptr);
    }
    writer.emplace(book, run);
  }
  // The loans whose fields an earlier run of this period and type filled in:
  // the stored run keeps them, so this run lists them as `report` does.
  const std::unordered_set<std::int64_t> filled_before = filled_loans(book, period.id, type.id);

  const std::int64_t total = options.progress ? (some ? static_cast<std::int64_t>(ids.size()) : book.loan_count()) : 0;
  Progress progress(total, options.progress);

  // A stored run reads its loans through a connection of its own, so that
  // this one only writes. It reads under the write lock taken above, so it
  // sees the book the run stores on top of; it never sees this run's
  // writes, and needs not: each loan is read before the run fills it in.
  std::unique_ptr<Book> reading;
  if (writer) reading = Book::reader_beside(book);
  Handoff handoff;
  std::thread calls([&] {
    handoff.produce([&] {
      Book& source = reading ? *reading : book;
      std::optional<ReadSnapshot> view;
      if (reading) view.emplace(source);
      run_loans(source, some ? &ids : nullptr, period, type, classes, variables, options.trace, *sink, filled_before,
                handoff);
      if (view) view->finish();
    });
  });
  try {
    while (LoanBatch* batch = handoff.next()) {
      if (writer) {
        for (const auto& d : batch->deductions) writer->deduction(d.loan, d.Concepto, d.Valor);
        for (const auto& t : batch->traces) writer->trace(t.loan, t.Texto);
        for (const auto& f : batch->fills) writer->fill(f.loan, f.F_Ult_Int, f.Per_I);
      }
      summary.loans += batch->loans;
      summary.deductions += static_cast<std::int64_t>(batch->deductions.size());
      summary.trace_lines += static_cast<std::int64_t>(batch->traces.size());
      summary.filled += static_cast<std::int64_t>(batch->fills.size());
      progress.update(summary.loans);
      handoff.give_back(batch);
    }
  } catch (...) {
    handoff.stop();
    calls.join();
    throw;
  }
  calls.join();
  handoff.rethrow();
  progress.finish();
  reading.reset();

  if (transaction) {
    writer->flush();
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
  const PeriodChoice choice = book.select_period(period_id);
  if (!choice.note.empty()) std::fprintf(stderr, "zendra: %s\n", choice.note.c_str());
  const Period& period = choice.period;
  const PayrollType type = book.select_payroll_type(type_id);
  const std::int64_t run = stored_run(book, period.id, type.id).id;
  auto sink = format == Format::kHtml ? make_html_report(book, period, type, HtmlRun::kStored, all_rows)
                                      : make_sink(format, period.id, type.id, with_trace);

  DeductionReader deductions(book, run, WithLoan::kNames);
  for (StoredDeduction d; deductions.next(d);) sink->deduction(d.PRESTAMO, d.EMPLEADO, d.Concepto, d.Valor);

  FillReader fills(book, run, WithLoan::kNames);
  while (fills.next()) sink->loan(fills.PRESTAMO(), fills.F_Ult_Int(), static_cast<std::int32_t>(fills.Per_I()), true);

  TraceLineReader trace(book, run);
  for (StoredTraceLine t; trace.next(t);) sink->trace(t.PRESTAMO, t.Texto);
  snapshot.finish();
  sink->write(out);
}

}  // namespace zendra::workbench
