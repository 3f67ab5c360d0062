// SPDX-License-Identifier: Apache-2.0
#include "workbench/text/nearest.h"

#include <algorithm>

#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// Finds the known names closest to a mistyped one and words the message that suggests them. A
// NearestNames is made from the wanted name and offered candidates one at a time; it compares them
// with folded_distance and keeps only those at the best distance so far. Case is ignored for ASCII
// letters only; other bytes compare as they are.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string fold(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), folded);
  return out;
}

// The most ids a message lists of the book's own.
constexpr std::size_t kMostListed = 8;

// TEXTS quoted, joined by ", " and LAST before the last one.
std::string joined(const std::vector<std::string>& texts, std::size_t most, const char* last) {
  std::string out;
  const std::size_t n = std::min(texts.size(), most);
  for (std::size_t i = 0; i < n; ++i) {
    // LAST is used only when the whole list is shown: three texts with " or " read A, B or C,
    // while a list cut short keeps commas up to the dots.
    if (i > 0) out += i + 1 == n && texts.size() <= most ? last : ", ";
    out += in_quotes(texts[i]);
  }
  if (texts.size() > most) out += ", ...";
  return out;
}

}  // namespace

std::size_t folded_distance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t too_far = limit + 1;
  // A step changes the length by at most one, so a larger difference settles the answer without
  // the table.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return too_far;
  // Three rows of the table of distances: the one before the last, the last,
  // and the one being filled.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    std::size_t least = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = folded(a[i - 1]) == folded(b[j - 1]);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
      // Two neighbouring letters swapped count as one step, so "laon" is 1 from "loan", not 2.
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1])) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
      least = std::min(least, row[j]);
    }
    // A swap reaches back two rows, but cannot get round this: a cell low enough there would have
    // kept this row within the limit.
    if (least > limit) return too_far;  // every path is already too long
    // The rows rotate without copying; row receives the oldest one, which the next round
    // overwrites.
    std::swap(before, last);
    std::swap(last, row);
  }
  return std::min(last[b.size()], too_far);
}

// Names under 4 bytes allow no steps, 4 to 7 allow one, longer ones two. best_ starts above the
// largest steps offer can reach, limit_ + 1.
NearestNames::NearestNames(std::string_view wanted)
    : wanted_(fold(wanted)), limit_(std::min<std::size_t>(wanted.size() / 4, 2)), best_(limit_ + 2) {}

void NearestNames::offer(std::string_view candidate) {
  // 0: equal but for case; 1 + n: n steps off.
  std::size_t steps = 0;
  if (fold(candidate) != wanted_) {
    const std::size_t distance = folded_distance(wanted_, candidate, limit_);
    if (distance > limit_) return;
    steps = distance + 1;
  }
  if (steps > best_) return;
  // A closer candidate discards the earlier ones; equal ones are kept in the order offered, up to
  // kMostNearest.
  if (steps < best_) {
    best_ = steps;
    found_.clear();
  }
  if (found_.size() < kMostNearest) found_.emplace_back(candidate);
}

std::string unknown_id_message(std::string_view what, std::string_view id, const std::vector<std::string>& nearest,
                               std::string_view plural, const std::vector<std::string>& listed) {
  std::string out = "no " + std::string(what) + " " + in_quotes(id);
  if (!nearest.empty()) out += "; did you mean " + joined(nearest, kMostNearest, " or ") + "?";
  if (!listed.empty()) out += " (the book's " + std::string(plural) + ": " + joined(listed, kMostListed, ", ") + ")";
  return out;
}

}  // namespace zendra::workbench
