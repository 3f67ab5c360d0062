// A progress bar on stderr for long runs: loans done of the total, the rate
// and the time left. It draws only when stderr is a terminal, never into a
// pipe or a file, and redraws at most ten times a second.
#ifndef ZENDRA_WORKBENCH_PROGRESS_H
#define ZENDRA_WORKBENCH_PROGRESS_H

#include <chrono>
#include <cstdint>

namespace zendra::workbench {

// True when stderr is a terminal.
bool stderr_is_terminal() noexcept;

class Progress {
 public:
  // A bar for TOTAL loans; it draws nothing unless ENABLED.
  Progress(std::int64_t total, bool enabled);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool enabled() const noexcept { return enabled_; }
  // DONE loans of the total are done. Cheap: it looks at the clock only
  // every 256 loans.
  void update(std::int64_t done) noexcept {
    if (enabled_ && (done & 0xFF) == 0) draw(done, false);
  }
  // Clears the bar.
  void finish() noexcept;

 private:
  void draw(std::int64_t done, bool force) noexcept;

  std::int64_t total_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace zendra::workbench

#endif
