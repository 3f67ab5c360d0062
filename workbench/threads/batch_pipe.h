// SPDX-License-Identifier: Apache-2.0
// Items handed from the thread that makes them to the one that takes them,
// in the order made, a batch at a time.
#ifndef ZENDRA_WORKBENCH_THREADS_BATCH_PIPE_H
#define ZENDRA_WORKBENCH_THREADS_BATCH_PIPE_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace zendra::workbench {

// What the making side's next item throws once the pipe is stopped.
struct PipeStopped {};

// ITEMs from the making thread to the taking one, in the order made, BATCH
// of them at a time and at most AHEAD batches made and not yet taken, so the
// memory stays that of those batches however many items pass; each batch's
// items come back, their room kept, to be made again. Either side's end
// reaches the other: the making side's finish() comes to the taking side
// after every item before it, with the making side's failure if it had one;
// the taking side's failure (fail()) reaches the making side at its next
// batch; stop(), from either side, ends both at their next batch.
template <class Item, std::size_t Batch, std::size_t Ahead>
class BatchPipe {
 public:
  // The making side: the next item to fill in, handed over with its batch.
  // Throws the taking side's failure, or PipeStopped, once there is one.
  Item& next() {
    if (filling_.used == Batch) hand_over();
    if (filling_.used == filling_.items.size()) filling_.items.emplace_back();
    return filling_.items[filling_.used++];
  }
  // The making side: no item follows; FAILURE, when not null, is why.
  void finish(std::exception_ptr failure = nullptr) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (filling_.used > 0) full_.push_back(std::move(filling_));
    filling_ = Filled{};
    finished_ = true;
    making_failure_ = std::move(failure);
    changed_.notify_all();
  }

  // The taking side: gives each item, in order, to TAKE until the making
  // side has finished, then throws that side's failure if it had one; or
  // until stop(), when it returns at once. A failure of TAKE goes on.
  template <class Take>
  void drain(Take&& take) {
    for (;;) {
      Filled batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || finished_ || !full_.empty(); });
        if (stopped_) return;
        if (full_.empty()) break;
        batch = std::move(full_.front());
        full_.pop_front();
        changed_.notify_all();
      }
      for (std::size_t i = 0; i < batch.used; ++i) take(batch.items[i]);
      batch.used = 0;
      const std::lock_guard<std::mutex> lock(mutex_);
      spare_.push_back(std::move(batch));
    }
    if (making_failure_) std::rethrow_exception(making_failure_);
  }
  // The taking side failed with FAILURE: the making side is given it at its
  // next batch, and by rethrow().
  void fail(std::exception_ptr failure) {
    const std::lock_guard<std::mutex> lock(mutex_);
    taking_failure_ = std::move(failure);
    changed_.notify_all();
  }
  // Throws the taking side's failure, if it had one: for the making side,
  // once the taking side is done.
  void rethrow() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (taking_failure_) std::rethrow_exception(taking_failure_);
  }
  // Either side gives up: each ends at its next batch, and nothing more is
  // taken.
  void stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  // The first USED of ITEMS, in the order made.
  struct Filled {
    std::vector<Item> items;
    std::size_t used = 0;
  };

  // Hands the batch being filled over, waiting while AHEAD are; then fills
  // one given back, if any.
  void hand_over() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || taking_failure_ || full_.size() < Ahead; });
    if (taking_failure_) std::rethrow_exception(taking_failure_);
    if (stopped_) throw PipeStopped{};
    full_.push_back(std::move(filling_));
    filling_ = Filled{};
    if (!spare_.empty()) {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Filled> full_;    // handed over, not yet taken
  std::vector<Filled> spare_;  // taken, for the making side to fill again
  Filled filling_;             // the making side's own
  bool finished_ = false, stopped_ = false;
  std::exception_ptr making_failure_, taking_failure_;
};

}  // namespace zendra::workbench

#endif
