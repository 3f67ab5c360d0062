// SPDX-License-Identifier: Apache-2.0
// A random loan book for the checks of stated arithmetic: loans drawn from a
// fixed seed over every path of the module (both methods, the calendars,
// payment modes "A", "V" and others, empty and filled-in dates and
// periods, negative interest days, interests above the loan value, the
// insurance gates), in classes whose two codes differ, share their first
// four characters or are the same.
#ifndef ZENDRA_WORKBENCH_TESTS_RANDOM_BOOK_H
#define ZENDRA_WORKBENCH_TESTS_RANDOM_BOOK_H

#include <cstdint>
#include <string>

namespace zendra::workbench::testing {

// The periods of the random book: the first two are the ones compared.
inline constexpr const char* kRandomPeriods[] = {"2026-01", "2026-02", "2028-02", "2026-04h"};
// Its payroll types: "M" is the one runs and comparisons use.
inline constexpr const char* kRandomTypes[] = {"M", "Q", "Z"};

// A scenario (the JSON that zendra import reads) of LOANS loans numbered
// R-0000001 on, drawn from SEED: the same book for the same two numbers.
std::string random_scenario(int loans, std::uint32_t seed);

// The number of loans of a random book that a check runs on: the
// environment's ZENDRA_CHECK_LOANS when set (a long run), else FALLBACK.
int check_loans(int fallback);

}  // namespace zendra::workbench::testing

#endif
