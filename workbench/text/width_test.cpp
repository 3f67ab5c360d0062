// SPDX-License-Identifier: Apache-2.0
// Display widths of UTF-8 text and the cuts that keep characters whole.
#include "workbench/text/width.h"

#include <gtest/gtest.h>

#include <string>

namespace zendra::workbench {
namespace {

// Checks, by tables of cases, the columns counted for a text, the decoding of its first character
// and the cut at a given width. Each row holds an input with its expected result, and one loop
// runs the table through the function under test. EXPECT does not end the test at a mismatch, so
// the other rows still run, and the row's name tells which one failed.
TEST(DisplayWidth, CountsTheColumnsATerminalShows) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t columns;
  };
  // Bytes that form no valid character add a column each: "a" and the cut E6 97 make 3, and so do
  // the surrogate's ED A0 80.
  const Case cases[] = {
      {"ascii", "E000001", 7},
      {"empty", "", 0},
      {"latin with a precomposed accent", "a\xC3\xB1o", 3},
      {"combining acute accents", "e\u0301e\u0301", 2},
      {"CJK ideographs", "\u65E5\u672C\u8A9E\u6F22\u5B57", 10},
      {"hangul syllables", "\uD55C\uAE00", 4},
      {"fullwidth latin", "\uFF21\uFF22", 4},
      {"halfwidth katakana", "\uFF76", 1},
      {"emoji", "\U0001F600", 2},
      {"CJK extension B", "\U00020000", 2},
      {"zero width joiner and variation selector", "a\u200D\uFE0Fb", 2},
      {"cyrillic and greek", "\u0416\u03A9", 2},
      {"control bytes take a column each", "a\x01\x1b\x7f", 4},
      {"C1 control takes a column", "\xC2\x85", 1},
      {"stray continuation byte", "a\x80z", 3},
      {"cut sequence", "a\xE6\x97", 3},
      {"overlong slash", "\xC0\xAF", 2},
      {"surrogate", "\xED\xA0\x80", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(display_width(c.text), c.columns) << c.name;
}

TEST(DisplayWidth, DecodesOnlyValidUtf8) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t bytes;
    char32_t code_point;
    bool valid;
  };
  // The last text is split into two literals because a hex escape takes in every hex digit after
  // it, and "A" is one.
  const Case cases[] = {
      {"ascii", "A", 1, 'A', true},
      {"two bytes", "\xC3\xB1", 2, 0xF1, true},
      {"three bytes", "\xE2\x80\xAE", 3, 0x202E, true},
      {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600, true},
      {"overlong three", "\xE0\x80\xAF", 1, 0, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 1, 0, false},
      {"lead F5", "\xF5\x80\x80\x80", 1, 0, false},
      {"continuation alone", "\xBF", 1, 0, false},
      {"lead then ascii",
       "\xC3"
       "A",
       1, 0, false},
  };
  for (const Case& c : cases) {
    const Utf8Char got = decode_utf8(c.text, 0);
    EXPECT_EQ(got.valid, c.valid) << c.name;
    EXPECT_EQ(got.bytes, c.bytes) << c.name;
    // A refused byte is checked by VALID and by its length of 1, which the loops over a text need
    // to move on.
    if (c.valid) {
      EXPECT_EQ(got.code_point, c.code_point) << c.name;
    }
  }
}

TEST(DisplayWidth, PrefixesNeverSplitACharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t columns;
    std::string prefix;
  };
  // Two ideographs fill 4 of the 5 columns and a third would need 6, so one column stays free.
  const Case cases[] = {
      {"ascii", "abcdef", 3, "abc"},
      {"room for all", "abc", 10, "abc"},
      {"a wide character that would overflow stays out", "\u65E5\u672C\u8A9E", 5, "\u65E5\u672C"},
      {"the combining mark stays with its letter", "e\u0301e\u0301", 1, "e\u0301"},
      {"no room", "\u65E5", 1, ""},
      {"invalid bytes count one each", "\xFF\xFF\xFF", 2, "\xFF\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(c.text, 0, prefix_within(c.text, c.columns)), c.prefix) << c.name;
}

}  // namespace
}  // namespace zendra::workbench
