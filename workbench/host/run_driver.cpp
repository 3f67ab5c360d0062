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
#include "workbench/commands/check.h"
#include "workbench/commands/report_page.h"
#include "workbench/host/session.h"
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

  const std::vector<LoanClass> classes = book.loan_classes();
  const std::vector<ConceptVariable> variables = book.concept_variables();
  auto sink = make_sink(options.format, period.id, type.id, options.trace, [&] {
    return report_page_inputs(book, period, type, options.dry_run ? HtmlRun::kDryRun : HtmlRun::kStoring,
                              options.all_rows);
  });

  std::optional<RunWriter> writer;
  if (!options.dry_run) {
    const std::int64_t run = run_id(book, period.id, type.id);
    if (some) {
      Statement drop_deductions(book, "DELETE FROM deductions WHERE run = ? AND loan = ?");
      Statement drop_trace(book, "DELETE FROM trace_lines WHERE run = ? AND loan = ?");
      for (const std::int64_t id : ids) {
        for (Statement* drop : {&drop_deductions, &drop_trace}) {
          drop->reset();
          drop->bind(1, run).bind(2, id).run();
        }
      }
    } else {
      const Activity clearing("removing the rows of the earlier run", options.progress);
      Statement(book, "DELETE FROM deductions WHERE run = ?").bind(1, run).run();
      Statement(book, "DELETE FROM trace_lines WHERE run = ?").bind(1, run).run();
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
  std::optional<Book> reading;
  if (writer) {
    reading.emplace(book.path(), Access::kRead, kDefaultBusyTimeoutMs);
    // The same file, not another put in its place since it was opened.
    if (!(reading->file_id() == book.file_id())) {
      failed(name_of(book.path()) + " was replaced while it was open; nothing was changed, try again");
    }
  }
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

}  // namespace zendra::workbench
