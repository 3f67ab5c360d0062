// SPDX-License-Identifier: Apache-2.0
// A sum of doubles rounded once: the exact sum of everything added, then
// rounded to the nearest double (ties to even), whatever the order of the
// values. It holds the sum as a few non-overlapping partial doubles whose
// exact total is the exact sum (the partials grow only with the spread of
// the values' exponents, never with their number).
#ifndef ZENDRA_WORKBENCH_OUTPUT_EXACT_SUM_H
#define ZENDRA_WORKBENCH_OUTPUT_EXACT_SUM_H

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace zendra::workbench {

class ExactSum {
 public:
  // Adds VALUE exactly. A NaN or an infinity (or a sum past the largest
  // double) makes the sum that of IEEE arithmetic on those: an infinity or NaN.
  void add(double value) {
    if (!std::isfinite(value)) {
      special_ += value;
      has_special_ = true;
      return;
    }
    std::size_t kept = 0;
    for (double partial : partials_) {
      double x = value;
      double y = partial;
      if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
      const double high = x + y;
      if (!std::isfinite(high)) {  // the sum overflows: it is that infinity
        special_ += high;
        has_special_ = true;
        return;
      }
      const double low = y - (high - x);  // exact: |x| >= |y|
      if (low != 0) partials_[kept++] = low;
      value = high;
    }
    partials_.resize(kept);
    partials_.push_back(value);
  }

  // Adds everything OTHER holds, exactly.
  void add(const ExactSum& other) {
    for (const double partial : other.partials_) add(partial);
    if (other.has_special_) add(other.special_);
  }

  // Takes away everything OTHER holds, exactly: the sum becomes the exact
  // difference.
  void subtract(const ExactSum& other) {
    for (const double partial : other.partials_) add(-partial);
    if (other.has_special_) add(-other.special_);
  }

  // The partials whose exact total is the sum (empty for none), and whether
  // a NaN or an infinity made the sum value(): then the partials mean nothing.
  const std::vector<double>& partials() const noexcept { return partials_; }
  bool special() const noexcept { return has_special_; }

  // The exact sum of the values added, correctly rounded; 0 for none.
  double value() const {
    if (has_special_) return special_;
    if (partials_.empty()) return 0;
    std::size_t n = partials_.size() - 1;
    double high = partials_[n];
    double low = 0;
    // Adds the partials from the largest down while the sum stays exact.
    while (n > 0) {
      const double x = high;
      const double y = partials_[--n];
      high = x + y;
      low = y - (high - x);
      if (low != 0) break;
    }
    // HIGH was rounded half-way: the partials below LOW tell which way the
    // exact sum leans, and the rounding goes that way instead.
    if (n > 0 && ((low < 0 && partials_[n - 1] < 0) || (low > 0 && partials_[n - 1] > 0))) {
      const double y = low * 2;
      const double x = high + y;
      if (y == x - high) high = x;
    }
    return high;
  }

 private:
  std::vector<double> partials_;  // increasing magnitude, non-overlapping
  double special_ = 0;
  bool has_special_ = false;
};

}  // namespace zendra::workbench

#endif
