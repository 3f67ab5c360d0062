// SPDX-License-Identifier: Apache-2.0
// The progress bar and its rate.
#include "workbench/output/terminal_bar.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "workbench/output/file.h"

namespace zendra::workbench {

// The bar is drawn on standard error, so that is the stream asked about, wherever standard output
// goes.
bool TerminalBar::shown() const noexcept { return ::isatty(STDERR_FILENO) == 1; }

// Tells whether the bar has a terminal that OUT does not write to as well. If either stream cannot
// be examined the answer is false.
bool TerminalBar::beside(std::FILE* out) const noexcept {
  if (!shown()) return false;
  struct stat err_stat {
  }, out_stat{};
  if (::fstat(STDERR_FILENO, &err_stat) != 0 || ::fstat(descriptor_of(out), &out_stat) != 0) return false;
  // Two descriptors on one terminal agree in all three numbers, so a single difference is enough.
  return err_stat.st_rdev != out_stat.st_rdev || err_stat.st_ino != out_stat.st_ino ||
         err_stat.st_dev != out_stat.st_dev;
}

void RateEstimate::update(double seconds, std::int64_t done) noexcept {
  const double dt = seconds - last_seconds_;
  if (dt <= 0) return;  // no time passed: nothing to measure yet
  const double instant = static_cast<double>(done - last_done_) / dt;
  // A moving average weighted by time: the longer since the last update, the more the new rate
  // counts. When dt equals tau_ the weight is about 0.63, so 100 moves to about 163 on a reading
  // of 200. The first reading is taken whole.
  rate_ = known_ ? rate_ + (1 - std::exp(-dt / tau_)) * (instant - rate_) : instant;
  known_ = true;
  last_seconds_ = seconds;
  last_done_ = done;
}

// Returns -1 while no rate is known, which progress_line takes as a sign to leave out rate and
// time. Work past the total leaves 0 seconds.
double RateEstimate::seconds_left(std::int64_t total) const noexcept {
  if (!known_ || rate_ <= 0) return -1;
  return static_cast<double>(total > last_done_ ? total - last_done_ : 0) / rate_;
}

std::string progress_line(std::int64_t done, std::int64_t total, const char* unit, double rate, double seconds_left) {
  char text[160];
  const auto rate_n = static_cast<long long>(std::llround(rate));
  if (total <= 0) {
    std::snprintf(text, sizeof text, "%lld %s, %lld/s", static_cast<long long>(done), unit, rate_n);
    return text;
  }
  constexpr int kWidth = 30;
  // Multiplying first keeps the integer division useful: 50 of 200 gives 1500 / 200 = 7 marks. The
  // cap on done keeps the bar within its 30 places.
  const auto filled = static_cast<int>(kWidth * std::min(done, total) / total);
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  if (seconds_left < 0) {
    std::snprintf(text, sizeof text, "[%s] %lld/%lld %s", bar, static_cast<long long>(done),
                  static_cast<long long>(total), unit);
    return text;
  }
  const long long left = std::llround(seconds_left);
  // Minutes are not turned into hours: 125 seconds show as 2:05 and 3700 as 61:40.
  std::snprintf(text, sizeof text, "[%s] %lld/%lld %s, %lld/s, %lld:%02lld left", bar, static_cast<long long>(done),
                static_cast<long long>(total), unit, rate_n, left / 60, left % 60);
  return text;
}

void TerminalBar::begin(std::int64_t total, const char* unit) noexcept {
  total_ = total;
  unit_ = unit;
  start_ = std::chrono::steady_clock::now();
  // Counting from the start means nothing is drawn in the first 100 ms, so short work shows no
  // bar.
  last_ = start_;
  rate_ = RateEstimate();
}

void TerminalBar::show(std::int64_t done) noexcept {
  const auto now = std::chrono::steady_clock::now();
  // Skipped calls lose nothing, because done is a running count and the next update measures the
  // whole span.
  if (now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  rate_.update(std::chrono::duration<double>(now - start_).count(), done);
  const std::string line = progress_line(done, total_, unit_, rate_.rate(), rate_.seconds_left(total_));
  // The line is drawn over the last one; \033[K clears what a longer one left.
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void TerminalBar::activity(const char* what) noexcept {
  std::fprintf(stderr, "%s ...", what);
  std::fflush(stderr);
  drawn_ = true;
}

void TerminalBar::end() noexcept {
  // Standard error gets no escape codes when nothing was drawn.
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace zendra::workbench
