// SPDX-License-Identifier: Apache-2.0
// The nearest-name rule: case first, then a few steps by the id's length,
// and the message that names them.
#include "workbench/text/nearest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zendra::workbench {
namespace {

// Offers a small book, id by id, to a fresh NearestNames and returns what it kept, so order, ties
// and the cap are all checked by comparing one list. The distance is also tested by itself with an
// explicit limit, apart from the limit NearestNames takes from the length of the typed id. The
// last test checks only the wording of the message, with lists given by hand.
std::vector<std::string> nearest_of(const std::string& wanted, const std::vector<std::string>& book) {
  NearestNames nearest(wanted);
  for (const std::string& id : book) nearest.offer(id);
  return nearest.found();
}

TEST(NearestNames, FollowTheRule) {
  struct Case {
    const char* why;
    std::string wanted;
    std::vector<std::string> book;
    std::vector<std::string> found;
  };
  // L-2025-0x9 is one changed byte from both L-2025-009 and L-2025-019 and two steps from the
  // other two, so just that pair ties. The last id is one step from l-2025-009 but must not join
  // the id that equals it but for case.
  const std::vector<std::string> loans = {"L-2025-009", "L-2025-010", "L-2025-019", "l-2025-009x"};
  const Case cases[] = {
      {"case alone wins over any edit", "l-2025-009", loans, {"L-2025-009"}},
      {"only A to Z fold: no other letters", "ñ1", {"Ñ1"}, {}},
      {"a digit dropped", "L-2025-09", {"L-2025-009", "L-2025-100"}, {"L-2025-009"}},
      {"two neighbours swapped are one step", "L-2025-090", {"L-2025-111", "L-2025-009"}, {"L-2025-009"}},
      {"the least distance only, in book order", "L-2025-0x9", loans, {"L-2025-009", "L-2025-019"}},
      {"two steps for a long id", "L-2025-0", {"L-2025-009"}, {"L-2025-009"}},
      {"three steps are too many", "L-2025-", {"L-2025-009"}, {}},
      {"an id of 4 to 7 bytes allows one step", "2026-3a", {"2026-03a", "2026-02"}, {"2026-03a"}},
      {"and not two", "2026-13", {"2026-01", "2026-02"}, {}},
      {"an id of 3 bytes only its case", "E12", {"E13", "e12"}, {"e12"}},
      {"nor for a single letter", "Z", {"M", "Q"}, {}},
      {"never more than three",
       "AB-0001",
       {"AB-0002", "AB-0003", "AB-0004", "AB-0005"},
       {"AB-0002", "AB-0003", "AB-0004"}},
      {"several equal but for case", "ab", {"AB", "Ab", "aB"}, {"AB", "Ab", "aB"}},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_of(c.wanted, c.book), c.found) << c.why;
}

// A result of LIMIT + 1 means only "further than that": a to abcdef takes five steps but gives 3
// under a limit of 2. abcd to badc is two swaps, hence 2.
TEST(NearestNames, DistanceCountsEachEditOnceAndStopsPastTheLimit) {
  struct Case {
    const char* a;
    const char* b;
    std::size_t limit;
    std::size_t distance;
  };
  const Case cases[] = {
      {"abc", "abc", 2, 0},  {"abc", "ABC", 2, 0},  {"abc", "abd", 2, 1},        {"abc", "acb", 2, 1},
      {"abc", "ab", 2, 1},   {"abc", "xabc", 2, 1}, {"abcd", "badc", 2, 2},      {"abc", "xyz", 2, 3},
      {"a", "abcdef", 2, 3}, {"", "ab", 2, 2},      {"kitten", "sitting", 5, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(folded_distance(c.a, c.b, c.limit), c.distance) << c.a << " " << c.b;
}

TEST(NearestNames, TheMessageNamesTheNearestAndListsWhatItIsGiven) {
  EXPECT_EQ(unknown_id_message("loan", "l-1", {}), R"(no loan "l-1")");
  EXPECT_EQ(unknown_id_message("loan", "l-2025-009", {"L-2025-009"}),
            R"(no loan "l-2025-009"; did you mean "L-2025-009"?)");
  EXPECT_EQ(unknown_id_message("loan", "x", {"A", "B", "C"}), R"(no loan "x"; did you mean "A", "B" or "C"?)");
  EXPECT_EQ(unknown_id_message("period", "2026-3", {"2026-03"}, "periods", {"2026-02", "2026-03"}),
            R"(no period "2026-3"; did you mean "2026-03"? (the book's periods: "2026-02", "2026-03"))");
  // Nine ids are given but eight are written, then "..." stands for the rest.
  EXPECT_EQ(unknown_id_message("period", "x y", {}, "periods", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}),
            R"(no period "x y" (the book's periods: "1", "2", "3", "4", "5", "6", "7", "8", ...))");
}

}  // namespace
}  // namespace zendra::workbench
