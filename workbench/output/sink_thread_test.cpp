// SPDX-License-Identifier: Apache-2.0
// A writer on a thread of its own: every call reaches it in the order given,
// across many batches; its failure reaches the caller after the calls before
// it; and a writer dropped half way stops without waiting for more.
#include "workbench/output/sink_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zendra::workbench {
namespace {

// What a writer was given and where, as text; it fails at its call FAIL_AT
// (counting from 1; 0: never) and waits a little at each call when SLOW.
struct Record {
  std::vector<std::string> calls;
  std::thread::id written_on;
  bool written = false;
  std::atomic<bool> gone{false};
};

class RecordingSink : public ResultSink {
 public:
  RecordingSink(Record& record, std::size_t fail_at, bool slow) : r_(record), fail_at_(fail_at), slow_(slow) {}
  ~RecordingSink() override { r_.gone = true; }
  void deduction(const DeductionRow& row) override {
    add(std::string("deduction ")
            .append(row.PRESTAMO)
            .append(" ")
            .append(row.EMPLEADO)
            .append(" ")
            .append(row.name)
            .append(" ")
            .append(row.CODIGO)
            .append(" ")
            .append(row.Concepto)
            .append(" ")
            .append(std::to_string(row.Valor)));
  }
  void loan(std::string_view prestamo, std::int32_t f_ult_int, std::int32_t per_i, bool filled) override {
    add(std::string("loan ")
            .append(prestamo)
            .append(" ")
            .append(std::to_string(f_ult_int))
            .append(" ")
            .append(std::to_string(per_i))
            .append(filled ? " filled" : ""));
  }
  void trace(std::string_view prestamo, std::string_view texto) override {
    add(std::string("trace ").append(prestamo).append(" ").append(texto));
  }
  bool shows_trace() const override { return false; }
  void write(std::FILE*) override {
    r_.written_on = std::this_thread::get_id();
    r_.written = true;
  }

 private:
  void add(std::string call) {
    if (slow_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (r_.calls.size() + 1 == fail_at_) throw std::runtime_error("cannot write a temporary file");
    r_.calls.push_back(std::move(call));
  }
  Record& r_;
  std::size_t fail_at_;
  bool slow_;
};

// Gives SINK call I of a long mixed run, and returns it as the recording
// sink tells it. The texts are views of a buffer that changes after each
// call, as a reader's rows do.
std::string give(ResultSink& sink, std::size_t i, std::string& buffer) {
  const std::string id = std::string("L").append(std::to_string(i));
  buffer = id + "|E" + std::to_string(i % 13) + "|a name of more than fifteen bytes " + std::to_string(i) + "|PER|INTP";
  const std::string_view b = buffer;
  std::string seen;
  switch (i % 5) {
    case 3:
      sink.loan(b.substr(0, id.size()), 20260131, static_cast<std::int32_t>(i), i % 2 == 0);
      seen = std::string("loan ").append(id).append(" 20260131 ").append(std::to_string(i));
      if (i % 2 == 0) seen.append(" filled");
      break;
    case 4:
      sink.trace(b.substr(0, id.size()), b);
      seen = std::string("trace ").append(id).append(" ").append(buffer);
      break;
    default: {
      const std::size_t e = buffer.find('|'), n = buffer.find('|', e + 1), c = buffer.find('|', n + 1);
      sink.deduction({.PRESTAMO = b.substr(0, e),
                      .EMPLEADO = b.substr(e + 1, n - e - 1),
                      .name = b.substr(n + 1, c - n - 1),
                      .CODIGO = b.substr(c + 1, 3),
                      .Concepto = b.substr(c + 5),
                      .Valor = static_cast<double>(i) / 4});
      seen = std::string("deduction ")
                 .append(b.substr(0, e))
                 .append(" ")
                 .append(b.substr(e + 1, n - e - 1))
                 .append(" ")
                 .append(b.substr(n + 1, c - n - 1))
                 .append(" PER INTP ")
                 .append(std::to_string(static_cast<double>(i) / 4));
    }
  }
  buffer.assign(buffer.size(), '#');  // the reader's next row overwrites it
  return seen;
}

TEST(SinkThread, GivesEveryCallInOrderAndPrintsOnTheCallersThread) {
  Record record;
  std::vector<std::string> expected;
  {
    const auto sink = on_own_thread(std::make_unique<RecordingSink>(record, 0, false));
    std::string buffer;
    // Many batches and a last one part filled.
    for (std::size_t i = 0; i < 10'007; ++i) expected.push_back(give(*sink, i, buffer));
    sink->write(stdout);
  }
  EXPECT_EQ(record.calls, expected);
  EXPECT_TRUE(record.written);
  EXPECT_EQ(record.written_on, std::this_thread::get_id());
  EXPECT_TRUE(record.gone);
}

TEST(SinkThread, TheWritersFailureReachesTheCallerAfterTheCallsBeforeIt) {
  for (const std::size_t total : {std::size_t{3}, std::size_t{50'000}}) {
    SCOPED_TRACE(total);
    Record record;
    std::vector<std::string> expected;
    std::string failure;
    std::size_t given = 0;
    try {
      const auto sink = on_own_thread(std::make_unique<RecordingSink>(record, 2, false));
      std::string buffer;
      for (; given < total; ++given) expected.push_back(give(*sink, given, buffer));
      sink->write(stdout);
    } catch (const std::runtime_error& e) {
      failure = e.what();
    }
    EXPECT_EQ(failure, "cannot write a temporary file");
    ASSERT_GE(expected.size(), 1U);
    EXPECT_EQ(record.calls, std::vector<std::string>{expected.front()});
    EXPECT_FALSE(record.written);
    // The caller learns of it within the few batches that may be ahead.
    EXPECT_LT(given, std::size_t{10'000});
  }
}

TEST(SinkThread, AWriterDroppedHalfWayStopsWithoutTheRestOrItsPrinting) {
  Record record;
  {
    // Each call takes a millisecond: the whole would take seconds, and the
    // thread is still at its first batch when the sink is dropped.
    const auto sink = on_own_thread(std::make_unique<RecordingSink>(record, 0, true));
    std::string buffer;
    for (std::size_t i = 0; i < 2'049; ++i) give(*sink, i, buffer);
  }  // the caller failed: no write()
  // The batches waiting behind the first are dropped, not given.
  EXPECT_LT(record.calls.size(), std::size_t{1'000});
  EXPECT_FALSE(record.written);
  EXPECT_TRUE(record.gone);
}

}  // namespace
}  // namespace zendra::workbench
