// SPDX-License-Identifier: Apache-2.0
// The progress line and its moving rate, on a clock the test sets.
#include "workbench/output/terminal_bar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zendra::workbench {
namespace {

// A run at RATE units a second from SECONDS to UNTIL, updated every STEP
// seconds; DONE counts on from where it was.
void run_at(RateEstimate& estimate, double& seconds, std::int64_t& done, double rate, double until, double step) {
  while (seconds + step <= until + 1e-9) {
    seconds += step;
    done += std::llround(rate * step);
    estimate.update(seconds, done);
  }
}

TEST(RateEstimate, FollowsAChangeOfRateWithinAFewSeconds) {
  struct Case {
    const char* name;
    double before, after;  // units a second
    double step;           // seconds between updates
  };
  const Case cases[] = {
      {"slows to a quarter", 1000, 250, 0.1},
      {"speeds up fourfold", 250, 1000, 0.1},
      {"slows, updated each second", 1000, 250, 1},
  };
  for (const Case& c : cases) {
    RateEstimate estimate;
    double seconds = 0;
    std::int64_t done = 0;
    run_at(estimate, seconds, done, c.before, 20, c.step);
    EXPECT_NEAR(estimate.rate(), c.before, c.before * 1e-9) << c.name;
    const std::int64_t done_at_change = done;
    // Three seconds on, the rate is most of the way to the new one; the
    // average since the start would still be near the old.
    run_at(estimate, seconds, done, c.after, 23, c.step);
    EXPECT_LT(std::fabs(estimate.rate() - c.after), 0.25 * std::fabs(c.before - c.after)) << c.name;
    const double overall = static_cast<double>(done) / seconds;
    EXPECT_GT(std::fabs(overall - c.after), 0.5 * std::fabs(c.before - c.after)) << c.name;
    run_at(estimate, seconds, done, c.after, 33, c.step);
    EXPECT_NEAR(estimate.rate(), c.after, c.after * 0.01) << c.name;
    // The time left is what is left at the new rate.
    const std::int64_t total = done + std::llround(10 * c.after);
    EXPECT_NEAR(estimate.seconds_left(total), 10, 0.1) << c.name;
    EXPECT_GT(done, done_at_change);
  }
}

TEST(RateEstimate, WeighsTimeNotTheNumberOfUpdates) {
  // One update after a second weighs as two after half a second each.
  RateEstimate coarse, fine;
  coarse.update(1, 1000);
  fine.update(1, 1000);
  coarse.update(2, 1500);
  fine.update(1.5, 1250);
  fine.update(2, 1500);
  EXPECT_NEAR(coarse.rate(), fine.rate(), 1e-9);
  EXPECT_LT(coarse.rate(), 1000);
  EXPECT_GT(coarse.rate(), 500);
}

TEST(RateEstimate, KnowsNothingBeforeTimePasses) {
  RateEstimate estimate;
  EXPECT_LT(estimate.seconds_left(100), 0);
  estimate.update(0, 0);
  EXPECT_LT(estimate.seconds_left(100), 0);
  estimate.update(1, 0);  // a stall: no rate to divide by
  EXPECT_LT(estimate.seconds_left(100), 0);
  estimate.update(2, 50);
  EXPECT_GT(estimate.seconds_left(100), 0);
  EXPECT_EQ(estimate.seconds_left(10), 0);  // past the total: nothing left
}

TEST(ProgressLine, ShowsWhatIsKnown) {
  struct Case {
    std::int64_t done, total;
    double rate, left;
    const char* line;
  };
  const Case cases[] = {
      {500, 1000, 250, 2, "[###############...............] 500/1000 loans, 250/s, 0:02 left"},
      {0, 1000, 0, -1, "[..............................] 0/1000 loans"},
      {1000, 1000, 99.6, 0, "[##############################] 1000/1000 loans, 100/s, 0:00 left"},
      {3, 1000, 1, 754.4, "[..............................] 3/1000 loans, 1/s, 12:34 left"},
      {1200, 1000, 10, 0, "[##############################] 1200/1000 loans, 10/s, 0:00 left"},
      {42, 0, 7.2, -1, "42 loans, 7/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(progress_line(c.done, c.total, "loans", c.rate, c.left), c.line);
}

}  // namespace
}  // namespace zendra::workbench
