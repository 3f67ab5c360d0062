// SPDX-License-Identifier: Apache-2.0
#include "workbench/book/row_pipe.h"

#include <utility>

namespace zendra::workbench {
namespace {

// The events of a batch, and the batches handed over and not yet stored at
// most: enough to keep both sides busy, few enough to weigh nothing.
constexpr std::size_t kBatchEvents = 256;
constexpr std::size_t kBatchesAhead = 4;

// What ends the reading once the storing side has given up.
struct Cancelled {};

}  // namespace

void RowPipe::problem(const std::string& place, const std::string& what) {
  ScenarioEvent& e = next_event();
  e.row = false;
  e.where = place;
  e.what = what;
}

void RowPipe::row(const std::string& section, std::size_t index, nlohmann::ordered_json& value) {
  ScenarioEvent& e = next_event();
  e.row = true;
  e.where = section;
  e.index = index;
  std::swap(e.value, value);
}

ScenarioEvent& RowPipe::next_event() {
  if (filling_.used == filling_.events.size() && filling_.used > 0) hand_over();
  if (filling_.events.empty()) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_) throw Cancelled{};
    if (!spare_.empty()) {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (filling_.events.empty()) filling_.events.resize(kBatchEvents);
  return filling_.events[filling_.used++];
}

void RowPipe::hand_over() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return full_.size() < kBatchesAhead || cancelled_; });
  if (cancelled_) throw Cancelled{};
  full_.push_back(std::move(filling_));
  filling_ = Batch{};
  changed_.notify_all();
}

void RowPipe::finish(std::exception_ptr failure) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (filling_.used > 0 && !cancelled_) full_.push_back(std::move(filling_));
  filling_ = Batch{};
  ended_ = true;
  failure_ = std::move(failure);
  changed_.notify_all();
}

void RowPipe::drain(const std::function<void(ScenarioEvent&)>& take) {
  for (;;) {
    Batch batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !full_.empty() || ended_; });
      if (full_.empty()) break;
      batch = std::move(full_.front());
      full_.pop_front();
      changed_.notify_all();
    }
    for (std::size_t i = 0; i < batch.used; ++i) take(batch.events[i]);
    batch.used = 0;
    const std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(batch));
  }
  // Only the reading's own failure is told: the end it was given once the
  // storing side gave up is never seen here.
  if (failure_) std::rethrow_exception(failure_);
}

void RowPipe::cancel() {
  const std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = true;
  changed_.notify_all();
}

}  // namespace zendra::workbench
