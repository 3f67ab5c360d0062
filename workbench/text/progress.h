// SPDX-License-Identifier: Apache-2.0
// Progress on stderr for long work: a bar of the units done of the total
// (loans, rows, bytes), the rate and the time left, or for work of unknown
// size the units done and the rate. It draws only when enabled (the callers
// pass stderr_is_terminal()), never into a pipe or a file, and redraws at
// most ten times a second.
//
// The time left comes from a moving rate, weighted to the last few seconds,
// so a run that speeds up or slows down (a cache warming, a disk filling)
// gets an estimate that follows within a few redraws rather than one held
// back by the whole history.
#ifndef ZENDRA_WORKBENCH_TEXT_PROGRESS_H
#define ZENDRA_WORKBENCH_TEXT_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zendra::workbench {

// True when stderr is a terminal.
bool stderr_is_terminal() noexcept;

// True when stderr is a terminal and OUT is not that same terminal: a
// command that prints as it goes shows a bar only then, so the bar never
// lands between its lines.
bool progress_beside(std::FILE* out) noexcept;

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

class Progress {
 public:
  // A bar for TOTAL UNIT (0: a count without a bar); it draws nothing
  // unless ENABLED.
  Progress(std::int64_t total, bool enabled, const char* unit = "loans");
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool enabled() const noexcept { return enabled_; }
  // DONE units of the total are done. Cheap: it looks at the clock only
  // every 256 units.
  void update(std::int64_t done) noexcept {
    if (enabled_ && (done & 0xFF) == 0) draw(done);
  }
  // The same, looking at the clock every time: for work done in large
  // steps (blocks of bytes).
  void update_now(std::int64_t done) noexcept {
    if (enabled_) draw(done);
  }
  // Clears the bar.
  void finish() noexcept;

 private:
  void draw(std::int64_t done) noexcept;

  std::int64_t total_;
  bool enabled_;
  const char* unit_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, last_;
  RateEstimate rate_;
};

// READ (a function that fills up to ROOM bytes at INTO and returns how many
// it put there) telling PROGRESS the megabytes read so far.
template <typename Read>
auto counting_megabytes(Read read, Progress& progress) {
  return [read, &progress, bytes = std::uint64_t{0}](char* into, std::size_t room) mutable {
    const std::size_t n = read(into, room);
    bytes += n;
    progress.update_now(static_cast<std::int64_t>(bytes >> 20));
    return n;
  };
}

// One line on stderr that says what is being done while it is done (work
// that cannot count its steps), cleared when it ends; nothing unless ENABLED.
class Activity {
 public:
  Activity(const char* what, bool enabled) noexcept;
  ~Activity();
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

 private:
  bool enabled_;
};

}  // namespace zendra::workbench

#endif
