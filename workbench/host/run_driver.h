// SPDX-License-Identifier: Apache-2.0
// The run driver: the module called on a book's loans, as its host.
//
// The loans are read and the module called on a thread of their own
// (through a second connection, for a stored run), a group of loans at a
// time, while the calling thread hands the rows of the groups before to the
// book's writer: the book is written from one connection on one thread, and
// the module called from one thread, one call at a time. Each result is shown
// to a sink as it comes (any type with the deduction, trace and loan calls of
// the output's sinks: a template, so that a row costs one call).
#ifndef ZENDRA_WORKBENCH_HOST_RUN_DRIVER_H
#define ZENDRA_WORKBENCH_HOST_RUN_DRIVER_H

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/journal.h"
#include "workbench/book/run_writer.h"
#include "workbench/book/runs.h"
#include "workbench/host/deduction_kind.h"
#include "workbench/host/session.h"
#include "workbench/text/digest.h"
#include "workbench/text/progress.h"
#include "zendra/rules.hpp"

namespace zendra::workbench {

// What the module's calls on a group of loans left for the book: the rows
// to store, in the order the calls made them.
struct LoanBatch {
  using Deduction = RunDeduction;
  using TraceLine = RunTraceLine;
  struct Fill {
    std::int64_t loan;
    std::int32_t F_Ult_Int;
    std::int32_t Per_I;
  };
  struct Input {
    Loan loan;
    std::int32_t interest_end;
    ServiceAnswers answers;
  };
  std::int64_t loans = 0;
  // The loans whose stored rows of the run go before the rows below go in;
  // and when FORGET_AFTER is set, those of every loan after it too.
  std::vector<std::int64_t> stale;
  std::optional<std::int64_t> forget_after;
  std::vector<Deduction> deductions;
  std::vector<TraceLine> traces;
  std::vector<Fill> fills;
  std::vector<Input> inputs;
  // The rows made that the run stored before already holds as they are, and
  // that are not written again.
  std::int64_t kept_deductions = 0;
  std::int64_t kept_traces = 0;

  void clear() {
    loans = 0;
    stale.clear();
    forget_after.reset();
    deductions.clear();
    traces.clear();
    fills.clear();
    inputs.clear();
    kept_deductions = 0;
    kept_traces = 0;
  }
};

// Loans per batch, and batches in flight: the calls run ahead of the writing
// by at most kBatches * kLoansPerBatch loans, so memory stays the same
// however many loans run.
constexpr std::int64_t kLoansPerBatch = 256;
constexpr std::size_t kBatches = 4;

// A run of every loan again keeps each loan's stored rows that stay as they
// were, which costs a read of them beside the call; once, past a batch of
// loans, more than this part of the loans compared had rows that changed,
// the rest of the earlier rows are removed at once and no longer compared:
// for such a run that is the cheaper way (measured on demo books).
constexpr std::int64_t kChangedPartTenths = 4;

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
// What the concept-variable service answers for each class of CLASSES (by
// CODIGO), from VARIABLES, which the answers point into.
inline std::unordered_map<std::string, ServiceAnswers> service_answers(const std::vector<LoanClass>& classes,
                                                                       const std::vector<ConceptVariable>& variables) {
  const auto find = [&](const std::string& concept_code, std::string_view key) -> const std::string* {
    for (const ConceptVariable& v : variables) {
      if (v.concept_code == concept_code && v.key == key) return &v.value;
    }
    return nullptr;
  };
  std::unordered_map<std::string, ServiceAnswers> answers;
  for (const LoanClass& c : classes) {
    answers[c.CODIGO] = {find(c.Cpt_Int, rules::kKeyTpCalcInt), find(c.Cpt_Int, rules::kKeyDebugInt),
                         find(c.Cpt_Seg, rules::kKeySeguro)};
  }
  return answers;
}

// BEFORE: the stored run's rows as they were, when every loan runs again
// (null: none to keep; the run's rows were cleared).
template <class Sink>
void run_loans(Book& source, const std::vector<std::int64_t>* ids, const Period& period, const PayrollType& type,
               const std::vector<LoanClass>& classes, const std::vector<ConceptVariable>& variables, bool trace,
               Sink& sink, Handoff& handoff, Digest& digest, StoredRunRows* before) {
  HostSession host(period, type, classes, variables);
  if (trace) host.force_trace_all();
  const std::unordered_map<std::string, ServiceAnswers> answers = service_answers(classes, variables);
  LoanReader reader = ids ? LoanReader(source, *ids) : LoanReader(source);
  // The loans whose fields an earlier run of this period and type filled in:
  // the stored run keeps them, so this run lists them as `report` does.
  FilledLoans filled_before(source, period.id, type.id, ids != nullptr);
  LoanBatch* batch = handoff.take();
  std::int64_t compared = 0, changed = 0;  // loans compared with the stored run's rows, and of them changed
  Loan loan;
  // The batch's deductions in the canonical form of the run's digest, which
  // takes them a batch at a time: the digest of the lines one after another
  // is the same however they are handed to it.
  std::string lines;
  while (batch && reader.next(loan)) {
    const CallResult& result = host.call(loan);
    const std::size_t first_posting = batch->deductions.size();
    const std::size_t first_trace = batch->traces.size();
    for (const Posting& p : result.postings) {
      sink.deduction({.PRESTAMO = loan.PRESTAMO,
                      .EMPLEADO = loan.EMPLEADO,
                      .name = loan.name,
                      .CODIGO = loan.CODIGO,
                      .Concepto = p.Concepto,
                      .Valor = p.Valor});
      batch->deductions.push_back({loan.id, p.Concepto, p.Valor, DeductionKind::kInterest});
    }
    for (const std::string_view texto : result.trace) {
      sink.trace(loan.PRESTAMO, texto);
      batch->traces.push_back({loan.id, std::string(texto)});
    }
    sink.loan(loan.PRESTAMO, result.F_Ult_Int, result.Per_I, filled_before.contains(loan.id) || result.fields_changed);
    if (result.fields_changed) batch->fills.push_back({loan.id, result.F_Ult_Int, result.Per_I});
    std::int32_t interest_end = 0;
    if (!result.postings.empty()) {
      const LoanClass* loan_class = host.class_of(loan);
      const std::vector<DeductionKind> kinds =
          loan_class ? posting_kinds(loan, *loan_class, period, type, variables, result.postings.size())
                     : std::vector<DeductionKind>(result.postings.size(), DeductionKind::kInterest);
      for (std::size_t k = 0; k < kinds.size(); ++k) batch->deductions[first_posting + k].kind = kinds[k];
      interest_end = host.interest_end_counted(loan, kinds);
      for (std::size_t k = first_posting; k < batch->deductions.size(); ++k) {
        const auto& d = batch->deductions[k];
        append_deduction_line(lines, d.loan, d.Concepto, kind_name(d.kind), d.Valor);
      }
    }
    const auto answered = answers.find(loan.CODIGO);
    const ServiceAnswers answer = answered == answers.end() ? ServiceAnswers{} : answered->second;
    const std::span<const RunDeduction> made(batch->deductions.begin() + static_cast<std::ptrdiff_t>(first_posting),
                                             batch->deductions.end());
    const std::span<const RunTraceLine> traced(batch->traces.begin() + static_cast<std::ptrdiff_t>(first_trace),
                                               batch->traces.end());
    if (before && before->same(loan, made, traced, interest_end, answer, batch->stale)) {
      // Stored as they are: none of the loan's rows is written again.
      batch->kept_deductions += static_cast<std::int64_t>(made.size());
      batch->kept_traces += static_cast<std::int64_t>(traced.size());
      batch->deductions.resize(first_posting);
      batch->traces.resize(first_trace);
    } else {
      batch->inputs.push_back({loan, interest_end, answer});
      if (before && ++changed * 10 > compared * kChangedPartTenths && compared >= kLoansPerBatch) {
        batch->forget_after = loan.id;
        before = nullptr;
      }
    }
    ++compared;
    if (++batch->loans == kLoansPerBatch) {
      digest.add(lines);
      lines.clear();
      handoff.pass(batch);
      batch = handoff.take();
    }
  }
  digest.add(lines);
  if (before && batch) before->rest(batch->stale);
  if (batch) handoff.pass(batch);
}

// What the calls of a run gave: the loans run and the rows they made.
struct RunCounts {
  std::int64_t loans = 0;
  std::int64_t deductions = 0;
  std::int64_t trace_lines = 0;
  std::int64_t filled = 0;  // loans whose fields the module filled in
  // The digest of the deductions made, in the canonical form of a stored
  // run's (book/journal.h): the stored run's own when every loan ran.
  std::string digest;
};

// The loans a run calls the module on, and what the module needs for them.
struct RunInputs {
  const Period& period;
  const PayrollType& type;
  const std::vector<LoanClass>& classes;
  const std::vector<ConceptVariable>& variables;
  const std::vector<std::int64_t>* ids;  // the loans to run; null: every loan
  bool trace;                            // trace switch on for every interest concept
  // The stored run whose rows this run replaces loan by loan, writing only
  // those that change (0: its rows were cleared, or there is none).
  std::int64_t replaced_run = 0;
};

// Runs the module on the loans IN names, in book order, showing each
// result to SINK and handing the rows to WRITER (null: a dry run, nothing
// is stored), and telling PROGRESS the loans done. Returns the counts.
template <class Sink>
RunCounts drive_run(Book& book, const RunInputs& in, Sink& sink, RunWriter* writer, Progress& progress) {
  RunCounts summary;
  // A stored run reads its loans through a connection of its own, so that
  // this one only writes. It reads under the write lock taken before, so it
  // sees the book the run stores on top of; it never sees this run's
  // writes, and needs not: each loan is read before the run fills it in.
  std::unique_ptr<Book> reading;
  if (writer) reading = Book::reader_beside(book);
  Handoff handoff;
  Digest digest;
  std::thread calls([&] {
    handoff.produce([&] {
      Book& source = reading ? *reading : book;
      std::optional<ReadSnapshot> view;
      if (reading) view.emplace(source);
      std::optional<StoredRunRows> before;
      if (writer && in.replaced_run) before.emplace(source, in.replaced_run);
      run_loans(source, in.ids, in.period, in.type, in.classes, in.variables, in.trace, sink, handoff, digest,
                before ? &*before : nullptr);
      before.reset();
      if (view) view->finish();
    });
  });
  try {
    while (LoanBatch* batch = handoff.next()) {
      if (writer) {
        for (const std::int64_t loan : batch->stale) writer->forget(loan);
        if (batch->forget_after) writer->forget(*batch->forget_after, true);
        for (const auto& d : batch->deductions) writer->deduction(d.loan, d.Concepto, d.Valor, d.kind);
        for (const auto& t : batch->traces) writer->trace(t.loan, t.Texto);
        for (const auto& f : batch->fills) writer->fill(f.loan, f.F_Ult_Int, f.Per_I);
        for (const auto& i : batch->inputs) writer->input(i.loan, i.interest_end, i.answers);
      }
      summary.loans += batch->loans;
      summary.deductions += static_cast<std::int64_t>(batch->deductions.size()) + batch->kept_deductions;
      summary.trace_lines += static_cast<std::int64_t>(batch->traces.size()) + batch->kept_traces;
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
  summary.digest = digest.hex();
  return summary;
}

}  // namespace zendra::workbench

#endif
