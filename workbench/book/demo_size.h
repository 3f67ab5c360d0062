// SPDX-License-Identifier: Apache-2.0
// How large a demo book may be made, and what it will take on disk.
//
// A demo loan takes about 105 bytes of a new book (1,000,000 loans make a
// 105 MB book in about 6 s); each stored run of it adds about as much again.
// The most loans a demo may have is 50,000,000: a book of about 5 GB, which
// a disk holds; the next step up, 1,000,000,000, would be about 100 GB and
// take over an hour and a half.
#ifndef ZENDRA_WORKBENCH_BOOK_DEMO_SIZE_H
#define ZENDRA_WORKBENCH_BOOK_DEMO_SIZE_H

#include <cstdint>
#include <string>

#include "workbench/text/notices.h"

namespace zendra::workbench {

inline constexpr std::int64_t kMaxDemoLoans = 50'000'000;
inline constexpr std::int64_t kDemoBytesPerLoan = 105;
// From this size on, init says how large the book will be before it starts.
inline constexpr std::int64_t kLargeBookBytes = 1'000'000'000;

// What `--loans` takes, in words.
std::string demo_loans_range();

// BYTES in words: "105 MB", "5.3 GB" (decimal units).
std::string size_in_words(std::int64_t bytes);

// Checks LOANS for a demo book (0: the demo's own size): a Failure (bad
// input) above kMaxDemoLoans; for a book of kLargeBookBytes or more, a
// notice saying how large it will be.
void check_demo_size(std::int64_t loans, Notices& notices);

}  // namespace zendra::workbench

#endif
