// SPDX-License-Identifier: Apache-2.0
// Amounts as a clerk reads them: rounded to a number of decimals (the cent
// by default) in the formats people read (table, HTML, xlsx), while CSV and
// JSON keep the full value (exact_real).
//
// How a value is rounded: its exact decimal value (a double is a finite
// binary fraction, so it has one) is rounded to DECIMALS places, a half
// away from zero: 0.145 is the double 0.14499999999999999001 and shows
// "0.14"; 0.125 is exact and shows "0.13", -0.125 "-0.13"; 2.675 shows
// "2.67" (it is 2.67499999999999982236431605997495353221893310546875). A
// value that rounds to zero shows without a sign ("0.00"). A total is
// rounded once: the exact sum of its values (ExactSum), never a double
// rounded from it, goes to DECIMALS places. Not finite: "inf", "-inf",
// "nan".
#ifndef ZENDRA_WORKBENCH_OUTPUT_MONEY_H
#define ZENDRA_WORKBENCH_OUTPUT_MONEY_H

#include <string>

#include "workbench/output/exact_sum.h"

namespace zendra::workbench {

// The decimals amounts show with unless --decimals says otherwise, and the
// most it takes.
inline constexpr int kDefaultDecimals = 2;
inline constexpr int kMaxDecimals = 20;

// VALUE rounded to DECIMALS places as above, in plain decimal notation
// ("12.84", "1000000000000000.00", "-0.16").
std::string money_text(double value, int decimals);

// The exact sum SUM rounded to DECIMALS places as above.
std::string money_text(const ExactSum& sum, int decimals);

}  // namespace zendra::workbench

#endif
