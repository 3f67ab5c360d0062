// SPDX-License-Identifier: Apache-2.0
// A run's writer on a thread of its own.
#include "workbench/output/sink_thread.h"

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "workbench/threads/batch_pipe.h"

namespace zendra::workbench {
namespace {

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

class SinkThread final : public ResultSink {
 public:
  explicit SinkThread(std::unique_ptr<ResultSink> sink)
      : sink_(std::move(sink)), shows_trace_(sink_->shows_trace()), thread_([this] { work(); }) {}
  ~SinkThread() override {
    if (!thread_.joinable()) return;
    pipe_.stop();
    thread_.join();
  }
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
    pipe_.finish();
    thread_.join();
    pipe_.rethrow();
    sink_->write(out);
  }

 private:
  Call& next(Call::Kind kind) {
    Call& c = pipe_.next();
    c.kind = kind;
    return c;
  }

  // The writer's thread: gives each call to the sink, in order, until the
  // calls end or the caller gives up; the sink's failure is kept for the
  // caller and ends the thread.
  void work() noexcept {
    try {
      pipe_.drain([this](const Call& c) { c.give(*sink_); });
    } catch (...) {
      pipe_.fail(std::current_exception());
    }
  }

  std::unique_ptr<ResultSink> sink_;
  const bool shows_trace_;
  // Batches of 512 calls, at most 4 given and not yet taken: enough that
  // neither thread waits on the other for long, few enough that the memory
  // is a few hundred KiB.
  BatchPipe<Call, 512, 4> pipe_;
  // Last: it starts once everything it uses is made.
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ResultSink> on_own_thread(std::unique_ptr<ResultSink> sink) {
  return std::make_unique<SinkThread>(std::move(sink));
}

}  // namespace zendra::workbench
