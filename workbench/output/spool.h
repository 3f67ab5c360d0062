// SPDX-License-Identifier: Apache-2.0
// The pieces every writer shares: a temporary file that rows are spooled to,
// so memory stays flat however large the result, and the exact totals per
// concept.
#ifndef ZENDRA_WORKBENCH_OUTPUT_SPOOL_H
#define ZENDRA_WORKBENCH_OUTPUT_SPOOL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/output/exact_sum.h"

namespace zendra::workbench {

// How many bytes a writer gathers in memory before they go to a file.
inline constexpr std::size_t kSpoolChunk = std::size_t{1} << 18;  // 256 KiB

// A temporary file that text is appended to and later read back or copied
// out. Writes gather in memory and go to the file 256 KiB at a time.
class Spool {
 public:
  Spool();
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void put(std::string_view text);
  // Appends TEXT as a field: its length, a number that goes with it, then
  // its bytes.
  void put_field(std::string_view text, std::uint32_t number = 0);
  // Starts reading from the beginning.
  void rewind();
  // Reads the next field: TEXT views its bytes until the next read, NUMBER
  // is the number put with it. False at the end.
  bool get_field(std::string_view& text, std::uint32_t& number);
  // Copies everything put to OUT.
  void copy_to(std::FILE* out);
  // Copies everything put to OUT, a terminal: each line as a terminal may
  // get it (append_for_terminal), its line breaks kept.
  void copy_to_terminal(std::FILE* out);

 private:
  void flush();
  // Makes the next N bytes lie together in the chunk; false when fewer are left.
  bool ensure(std::size_t n);

  std::FILE* file_;
  std::string pending_;  // written, not yet in the file
  std::string chunk_;    // read back, not yet taken
  std::size_t chunk_at_ = 0;
};

// Sums per concept code, in the order the codes first came.
class Totals {
 public:
  struct Total {
    std::string concept_code;
    std::int64_t entries = 0;
    double value = 0;  // the exact sum so far, rounded once
    ExactSum sum;
  };
  void add(std::string_view concept_code, double value);
  const std::vector<Total>& all() const noexcept { return totals_; }

 private:
  std::vector<Total> totals_;
};

}  // namespace zendra::workbench

#endif
