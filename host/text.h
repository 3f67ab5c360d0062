// SPDX-License-Identifier: Apache-2.0
// Text rules of the host inside the module: the comparisons (stated in
// zendra/rules.hpp) and the short text working value.
#ifndef ZENDRA_HOST_TEXT_H
#define ZENDRA_HOST_TEXT_H

#include <cstddef>
#include <string_view>

#include "zendra/rules.hpp"

namespace zendra::host {

// The text rules live with the module's other rules.
using rules::clip;
using rules::compare;
using rules::equals;
using rules::equals_upper;
using rules::is_blank;

// A text working value: a NUL-terminated text of 5 bytes, so at most four
// characters; a longer text is cut to its first four.
class ShortText {
 public:
  static constexpr std::size_t kMax = rules::kShortTextMax;

  constexpr void assign(std::string_view text) noexcept {
    size_ = text.size() < kMax ? text.size() : kMax;
    for (std::size_t i = 0; i < size_; ++i) chars_[i] = text[i];
    chars_[size_] = '\0';
  }
  constexpr std::string_view text() const noexcept { return {chars_, size_}; }

 private:
  char chars_[kMax + 1] = {};
  std::size_t size_ = 0;
};

}  // namespace zendra::host

#endif
