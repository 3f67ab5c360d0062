// SPDX-License-Identifier: Apache-2.0
// The size of demo books.
#include "workbench/book/demo_size.h"

#include <cstdio>

#include "workbench/text/error.h"

namespace zendra::workbench {

namespace {

// N with a comma between each three digits: "50,000,000".
std::string with_commas(std::int64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // The digits left from i on decide it: "50000000" gets a comma at i = 2 (6 left) and i = 5 (3
    // left). Without i > 0, a number such as "105" would start with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string demo_loans_range() { return "--loans: a whole number of loans from 1 to " + with_commas(kMaxDemoLoans); }

std::string size_in_words(std::int64_t bytes) {
  char text[32];
  if (bytes >= 1'000'000'000) {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  } else {
    // Rounds up, so a single byte already reads "1 MB" and 999,999,999 bytes read "1000 MB".
    std::snprintf(text, sizeof text, "%lld MB", static_cast<long long>((bytes + 999'999) / 1'000'000));
  }
  return text;
}

void check_demo_size(std::int64_t loans, Notices& notices) {
  if (loans > kMaxDemoLoans) {
    bad_input(demo_loans_range() + " (" + std::to_string(loans) + " would make a book of about " +
              size_in_words(loans * kDemoBytesPerLoan) + ")");
  }
  // At most 5,250,000,000 here, since larger counts were refused above. The notice starts at
  // 9,523,810 loans; 0 loans give 0 bytes and stay silent.
  const std::int64_t bytes = loans * kDemoBytesPerLoan;
  if (bytes >= kLargeBookBytes) {
    notices.notice(std::to_string(loans) + " loans make a book of about " + size_in_words(bytes) +
                   ", more with each run stored");
  }
}

}  // namespace zendra::workbench
