// SPDX-License-Identifier: Apache-2.0
// The texts of a comparison that more than one format shows.
#include "workbench/output/compare_result.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "workbench/output/money.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

const char* status_name(CompareStatus s) {
  switch (s) {
    case CompareStatus::kNew: return "new";
    case CompareStatus::kEnded: return "ended";
    case CompareStatus::kChanged: return "changed";
    case CompareStatus::kSame: return "same";
  }
  return "";
}

std::string shown_value(const std::optional<double>& v, int decimals) {
  return v ? money_text(*v, decimals) : std::string("-");
}

std::string percent_text(const std::optional<double>& p) {
  if (!p) return "-";
  // The exact value of P x 100 (HIGH + LOW) to the nearest whole number of
  // hundredths, halves to even, signed by P: what "%+.2f" writes, without
  // its cost on every row. Past 10^15 hundredths, and for no number, that
  // form itself.
  const double high = *p * 100;
  if (std::fabs(high) < 1e15) {
    const double low = std::fma(*p, 100, -high);
    double hundredths = std::nearbyint(high);  // halves to even: right unless LOW tips it
    if (std::fabs(high - hundredths) == 0.5 && low != 0) hundredths = low > 0 ? high + 0.5 : high - 0.5;
    const auto count = static_cast<std::int64_t>(std::fabs(hundredths));
    char text[32];
    char* at = text;
    *at++ = std::signbit(*p) ? '-' : '+';
    at = std::to_chars(at, text + sizeof text, count / 100).ptr;
    *at++ = '.';
    *at++ = static_cast<char>('0' + count % 100 / 10);
    *at++ = static_cast<char>('0' + count % 10);
    *at++ = '%';
    return {text, at};
  }
  char text[48];
  std::snprintf(text, sizeof text, "%+.2f%%", *p);
  return text;
}

std::string counts_line(const CompareHeading& h) {
  return std::to_string(h.added) + " new, " + std::to_string(h.ended) + " ended, " + std::to_string(h.changed) +
         " changed, " + std::to_string(h.same) + " same";
}

}  // namespace zendra::workbench
