// SPDX-License-Identifier: Apache-2.0
// The progress bar on stderr: a bar of the units done of the total (loans,
// rows, bytes), the rate and the time left, or for work of unknown size the
// units done and the rate; for work that cannot count its steps, one line
// saying what is being done. It draws only when stderr is a terminal, never
// into a pipe or a file, and redraws at most ten times a second.
//
// The time left comes from a moving rate, weighted to the last few seconds,
// so a run that speeds up or slows down (a cache warming, a disk filling)
// gets an estimate that follows within a few redraws rather than one held
// back by the whole history.
#ifndef ZENDRA_WORKBENCH_OUTPUT_TERMINAL_BAR_H
#define ZENDRA_WORKBENCH_OUTPUT_TERMINAL_BAR_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "workbench/text/progress.h"

namespace zendra::workbench {

// The rate of some work as an exponentially weighted moving average of the
// rates between updates: an interval of DT seconds weighs 1 - exp(-DT / TAU)
// against what came before, whatever the spacing of the updates.
class RateEstimate {
 public:
  // TAU: the seconds over which old rates fade (to 1/e).
  explicit RateEstimate(double tau_seconds = 2.0) noexcept : tau_(tau_seconds) {}

  // DONE units are done SECONDS after the start (both never less than at
  // the update before).
  void update(double seconds, std::int64_t done) noexcept;
  // Units a second; 0 before the first interval with time in it.
  double rate() const noexcept { return rate_; }
  // The seconds until TOTAL units are done at the rate; negative while the
  // rate is not known.
  double seconds_left(std::int64_t total) const noexcept;

 private:
  double tau_;
  double last_seconds_ = 0;
  std::int64_t last_done_ = 0;
  double rate_ = 0;
  bool known_ = false;
};

// The progress line for DONE of TOTAL UNIT (TOTAL 0: not known), at RATE
// units a second with SECONDS_LEFT (negative: not known).
std::string progress_line(std::int64_t done, std::int64_t total, const char* unit, double rate, double seconds_left);

// The progress display of a terminal on stderr.
class TerminalBar final : public ProgressDisplay {
 public:
  // True when stderr is a terminal.
  bool shown() const noexcept override;
  // True when stderr is a terminal and OUT is not that same terminal.
  bool beside(std::FILE* out) const noexcept override;
  // Starts the bar of TOTAL UNIT.
  void begin(std::int64_t total, const char* unit) noexcept override;
  // Redraws the bar for DONE units, unless it was drawn less than a tenth of
  // a second ago.
  void show(std::int64_t done) noexcept override;
  // Says WHAT is being done.
  void activity(const char* what) noexcept override;
  // Clears the line drawn.
  void end() noexcept override;

 private:
  std::int64_t total_ = 0;
  const char* unit_ = "";
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, last_;
  RateEstimate rate_;
};

}  // namespace zendra::workbench

#endif
