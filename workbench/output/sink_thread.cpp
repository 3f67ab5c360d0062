// SPDX-License-Identifier: Apache-2.0
// A run's writer on a thread of its own.
#include "workbench/output/sink_thread.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zendra::workbench {
namespace {

// The rows a batch holds, and how many batches may wait for the writer's
// thread: enough that neither thread waits on the other for long, few
// enough that the memory is a few hundred KiB.
constexpr std::size_t kBatchRows = 512;
constexpr std::size_t kBatchesAhead = 4;

// One call the writer is to be given, its texts copied.
struct Call {
  enum class Kind : std::uint8_t { kDeduction, kLoan, kTrace };
  Kind kind = Kind::kDeduction;
  // A deduction's PRESTAMO, EMPLEADO, name, CODIGO and Concepto; a loan's
  // PRESTAMO; a trace line's PRESTAMO and Texto.
  std::array<std::string, 5> texts;
  double Valor = 0;
  std::int32_t f_ult_int = 0;
  std::int32_t per_i = 0;
  bool filled = false;

  // Gives this call to SINK.
  void give(ResultSink& sink) const {
    switch (kind) {
      case Kind::kDeduction:
        sink.deduction({.PRESTAMO = texts[0],
                        .EMPLEADO = texts[1],
                        .name = texts[2],
                        .CODIGO = texts[3],
                        .Concepto = texts[4],
                        .Valor = Valor});
        break;
      case Kind::kLoan: sink.loan(texts[0], f_ult_int, per_i, filled); break;
      case Kind::kTrace: sink.trace(texts[0], texts[1]); break;
    }
  }
};

// Calls in the order given: the first USED of CALLS, whose texts keep their
// room from one filling to the next.
struct Batch {
  std::vector<Call> calls;
  std::size_t used = 0;
};

class SinkThread final : public ResultSink {
 public:
  explicit SinkThread(std::unique_ptr<ResultSink> sink)
      : sink_(std::move(sink)), shows_trace_(sink_->shows_trace()), thread_([this] { work(); }) {}
  ~SinkThread() override { stop(true); }
  SinkThread(const SinkThread&) = delete;
  SinkThread& operator=(const SinkThread&) = delete;

  void deduction(const DeductionRow& row) override {
    Call& c = next(Call::Kind::kDeduction);
    c.texts[0].assign(row.PRESTAMO);
    c.texts[1].assign(row.EMPLEADO);
    c.texts[2].assign(row.name);
    c.texts[3].assign(row.CODIGO);
    c.texts[4].assign(row.Concepto);
    c.Valor = row.Valor;
  }
  void loan(std::string_view prestamo, std::int32_t f_ult_int, std::int32_t per_i, bool filled) override {
    Call& c = next(Call::Kind::kLoan);
    c.texts[0].assign(prestamo);
    c.f_ult_int = f_ult_int;
    c.per_i = per_i;
    c.filled = filled;
  }
  void trace(std::string_view prestamo, std::string_view texto) override {
    Call& c = next(Call::Kind::kTrace);
    c.texts[0].assign(prestamo);
    c.texts[1].assign(texto);
  }
  bool shows_trace() const override { return shows_trace_; }
  void write(std::FILE* out) override {
    stop(false);
    sink_->write(out);
  }

 private:
  // The next call of the batch being filled, handing that batch over first
  // when it is full.
  Call& next(Call::Kind kind) {
    if (filling_.used == kBatchRows) hand_over();
    if (filling_.used == filling_.calls.size()) filling_.calls.emplace_back();
    Call& c = filling_.calls[filling_.used++];
    c.kind = kind;
    return c;
  }

  // Hands the batch being filled over, waiting while enough are ahead;
  // throws the writer's failure if it failed.
  void hand_over() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || full_.size() < kBatchesAhead; });
    if (failure_) std::rethrow_exception(failure_);
    full_.push_back(std::move(filling_));
    changed_.notify_all();
    filling_ = Batch{};
    if (!spare_.empty()) {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
    filling_.used = 0;
  }

  // The writer's thread: gives each batch's calls to the sink, in order,
  // until the calls end or the caller gives up; a failure is kept for the
  // caller and ends the thread.
  void work() noexcept {
    while (true) {
      Batch batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return cancelled_ || ended_ || !full_.empty(); });
        if (cancelled_ || full_.empty()) return;
        batch = std::move(full_.front());
        full_.pop_front();
        changed_.notify_all();
      }
      try {
        for (std::size_t i = 0; i < batch.used; ++i) batch.calls[i].give(*sink_);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::current_exception();
        changed_.notify_all();
        return;
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      spare_.push_back(std::move(batch));
    }
  }

  // Ends the writer's thread: once it has given every call (CANCEL false;
  // then throws its failure, if it failed), or at its next batch.
  void stop(bool cancel) {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!cancel && filling_.used > 0) full_.push_back(std::move(filling_));
      filling_ = Batch{};
      ended_ = true;
      cancelled_ = cancel;
      changed_.notify_all();
    }
    thread_.join();
    if (!cancel && failure_) std::rethrow_exception(failure_);
  }

  std::unique_ptr<ResultSink> sink_;
  const bool shows_trace_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> full_;    // handed over, not yet given to the sink
  std::vector<Batch> spare_;  // given, for the caller to fill again
  Batch filling_;             // the caller's own
  bool ended_ = false, cancelled_ = false;
  std::exception_ptr failure_;
  // Last: it starts once everything it uses is made.
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ResultSink> on_own_thread(std::unique_ptr<ResultSink> sink) {
  return std::make_unique<SinkThread>(std::move(sink));
}

}  // namespace zendra::workbench
