// Text rules of the host: comparison, clipping, upper-casing, short texts.
//
// Texts compare by character codes (unsigned bytes), case-sensitive, with the
// shorter one padded with spaces, so trailing spaces never matter. A clipped
// text has its trailing spaces removed; an upper-cased one has a to z turned
// into A to Z and every other byte kept. A text is blank unless it compares
// greater than the empty text: all spaces is blank, and so is a text whose
// first byte other than a space sorts below it.
#ifndef ZENDRA_HOST_TEXT_H
#define ZENDRA_HOST_TEXT_H

#include <cstddef>
#include <string_view>

namespace zendra::host {

// Negative, zero or positive as A sorts before, with or after B.
constexpr int compare(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// True when A and B compare equal: the same but for trailing spaces.
constexpr bool equals(std::string_view a, std::string_view b) noexcept { return compare(a, b) == 0; }

// True when TEXT does not compare greater than the empty text.
constexpr bool is_blank(std::string_view text) noexcept { return compare(text, {}) <= 0; }

// TEXT without its trailing spaces.
constexpr std::string_view clip(std::string_view text) noexcept {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

// True when TEXT, clipped and upper-cased, equals UPPER (given in capitals).
constexpr bool equals_upper(std::string_view text, std::string_view upper) noexcept {
  text = clip(text);
  upper = clip(upper);
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// A text working value: a NUL-terminated text of 5 bytes, so at most four
// characters; a longer text is cut to its first four.
class ShortText {
 public:
  static constexpr std::size_t kMax = 4;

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
