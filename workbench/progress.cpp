// The progress bar.
#include "workbench/progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace zendra::workbench {

bool stderr_is_terminal() noexcept { return ::isatty(STDERR_FILENO) == 1; }

// A total of zero or less disables the bar; starting last_ at start_ holds back the first unforced
// draw for 100 ms.
Progress::Progress(std::int64_t total, bool enabled)
    : total_(total), enabled_(enabled && total > 0), start_(std::chrono::steady_clock::now()), last_(start_) {}

Progress::~Progress() { finish(); }

void Progress::draw(std::int64_t done, bool force) noexcept {
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // Averages over the whole run: 500 of 1000 loans after 2 s gives 250/s and 2 s left.
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0;
  constexpr int kWidth = 30;
  // Multiplies before the whole-number division, which rounds down: 500 of 1000 fills 15 cells, 3
  // of 1000 none.
  const int filled = total_ > 0 ? static_cast<int>(kWidth * done / total_) : 0;
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  // Rounded before the split into minutes, so 59.6 s shows as 1:00, not 0:60.
  const long long left_s = std::llround(left);
  std::fprintf(stderr, "\r[%s] %lld/%lld loans, %.0f/s, %lld:%02lld left ", bar, static_cast<long long>(done),
               static_cast<long long>(total_), rate, left_s / 60, left_s % 60);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::finish() noexcept {
  // Makes a repeat call harmless, as when the destructor follows an explicit finish.
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace zendra::workbench
