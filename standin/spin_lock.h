// SPDX-License-Identifier: Apache-2.0
// A lock for the stand-ins' short critical sections (a table lookup, a log or
// queue append): one atomic exchange to take it and one store to give it back
// when nobody else holds it, where a mutex costs a few dozen instructions each
// way. A waiting thread yields while the holder works, so a long hold (a
// table growing) costs the waiter no busy core.
#ifndef ZENDRA_STANDIN_SPIN_LOCK_H
#define ZENDRA_STANDIN_SPIN_LOCK_H

#include <atomic>
#include <thread>

namespace zendra::standin {

// Meets the standard Lockable requirements, so std::lock_guard takes it.
class SpinLock {
 public:
  void lock() noexcept {
    while (held_.exchange(true, std::memory_order_acquire)) {
      while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  bool try_lock() noexcept { return !held_.exchange(true, std::memory_order_acquire); }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

}  // namespace zendra::standin

#endif
