// SPDX-License-Identifier: Apache-2.0
// The nearest names: which ids of the book an unknown id was likely meant as.
//
// A clerk types an id as the sheet has it: in another case, with a digit
// dropped or doubled, two letters swapped. The rule, the one every command
// uses for loans, employees, periods and payroll types:
//
//   1. The ids equal to it but for the case of the letters A to Z, if any.
//   2. Otherwise the ids at the least edit distance from it, counted on the
//      bytes with A to Z taken as a to z (one byte put in, taken out, changed,
//      or two neighbours swapped, each one step), when that distance is at
//      most one step for every 4 bytes of the id typed, and at most 2: an id
//      of up to 3 bytes is matched only but for case, one of 4 to 7 bytes one
//      step off, a longer one two ("L-2025-09" finds "L-2025-009", "2026-13"
//      does not find "2026-01").
//
// At most kMostNearest ids are named, in the order they were offered (book
// order). An id further off than that is named by nothing: a message then
// says only that there is no such id (or lists the few the book has).
#ifndef ZENDRA_WORKBENCH_TEXT_NEAREST_H
#define ZENDRA_WORKBENCH_TEXT_NEAREST_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zendra::workbench {

inline constexpr std::size_t kMostNearest = 3;

// Collects the ids nearest to one that is not in the book, as the book's ids
// are offered one at a time: memory stays the same however many there are.
class NearestNames {
 public:
  explicit NearestNames(std::string_view wanted);
  // Offers CANDIDATE, an id of the book.
  void offer(std::string_view candidate);
  // The nearest ids offered, by the rule above.
  const std::vector<std::string>& found() const noexcept { return found_; }

 private:
  std::string wanted_;  // folded to lower case
  std::size_t limit_;   // the most steps a near id may be off
  std::size_t best_;    // how far the ids found are: 0 equal but for case, 1 + n n steps off
  std::vector<std::string> found_;
};

// The edit distance of A and B (each put in, taken out, changed byte, and
// each swap of two neighbours, one step), the letters A to Z taken as a to
// z; any distance above LIMIT is given as LIMIT + 1.
std::size_t folded_distance(std::string_view a, std::string_view b, std::size_t limit);

// The message of an unknown id: "no WHAT "ID"", then "; did you mean "A" or
// "B"?" when NEAREST names any, then " (the book's PLURAL: "X", "Y")" when
// LISTED names any (the first few).
std::string unknown_id_message(std::string_view what, std::string_view id, const std::vector<std::string>& nearest,
                               std::string_view plural = {}, const std::vector<std::string>& listed = {});

}  // namespace zendra::workbench

#endif
