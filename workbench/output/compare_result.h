// SPDX-License-Identifier: Apache-2.0
// The result of comparing two stored runs, as every format writes it: one
// row per loan and concept present in either run, the totals per concept of
// each run, and the heading that names the runs.
#ifndef ZENDRA_WORKBENCH_OUTPUT_COMPARE_RESULT_H
#define ZENDRA_WORKBENCH_OUTPUT_COMPARE_RESULT_H

#include <cstdint>
#include <optional>
#include <string>

#include "workbench/output/decimal_difference.h"
#include "workbench/output/exact_sum.h"

namespace zendra::workbench {

enum class CompareStatus { kNew, kEnded, kChanged, kSame };

// The status as the output names it: "new", "ended", "changed" or "same".
const char* status_name(CompareStatus s);

// One row of the comparison: a loan's entry of one concept in each run.
struct CompareRow {
  std::string Concepto;
  std::optional<double> from, to;
  CompareStatus status = CompareStatus::kSame;
  std::string reason;
  // The difference: later less earlier, an absent value counting 0, as the
  // exact difference of the two amounts as written (decimal_difference.h).
  double change() const { return decimal_difference(to.value_or(0), from.value_or(0)); }
  // The change in percent of the earlier value; nothing when there is none
  // or it is 0.
  std::optional<double> percent() const { return percent_of(change()); }
  // The same from the row's CHANGE, worked out already.
  std::optional<double> percent_of(double change) const {
    if (!from || *from == 0) return std::nullopt;
    return change / *from * 100;
  }
};

// A concept's totals in the two runs.
struct ConceptTotal {
  explicit ConceptTotal(std::string concepto) : Concepto(std::move(concepto)) {}
  std::string Concepto;
  double from = 0;  // the exact sums so far, rounded once
  double to = 0;
  ExactSum from_sum, to_sum;
  // TO less FROM, the two totals as written: the same rule as a row's.
  double change() const { return decimal_difference(to, from); }
  // Adds a row's values, those it has.
  void add(const std::optional<double>& f, const std::optional<double>& t) {
    if (f) {
      from_sum.add(*f);
      from = from_sum.value();
    }
    if (t) {
      to_sum.add(*t);
      to = to_sum.value();
    }
  }
};

// One of the two runs compared: its period with its dates (day numbers, 0
// for no date) and when the run was stored.
struct ComparedRun {
  std::string period;
  std::int32_t F_Ini = 0;
  std::int32_t F_Fin = 0;
  std::string ran_at;
};

// What the heading of a comparison says: the book, the two runs, the
// payroll type and how many rows came of each status.
struct CompareHeading {
  std::string book;
  ComparedRun from, to;
  std::string type;
  std::int64_t added = 0, ended = 0, changed = 0, same = 0;
};

// A value as a table or page shows it: to DECIMALS places (money_text),
// "-" when absent.
std::string shown_value(const std::optional<double>& v, int decimals);

// A change in percent, signed, with two decimals ("+12.50%"); "-" when there
// is none.
std::string percent_text(const std::optional<double>& p);

// How many rows came of each status: "1 new, 0 ended, 2 changed, 5 same".
std::string counts_line(const CompareHeading& h);

}  // namespace zendra::workbench

#endif
