// SPDX-License-Identifier: Apache-2.0
// The texts of a comparison that more than one format shows.
#include "workbench/output/compare_result.h"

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
  char text[48];
  std::snprintf(text, sizeof text, "%+.2f%%", *p);
  return text;
}

std::string counts_line(const CompareHeading& h) {
  return std::to_string(h.added) + " new, " + std::to_string(h.ended) + " ended, " + std::to_string(h.changed) +
         " changed, " + std::to_string(h.same) + " same";
}

}  // namespace zendra::workbench
