// SPDX-License-Identifier: Apache-2.0
// The JSON reader: a state machine over the bytes, a block at a time.
#include "workbench/book/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace zendra::workbench {
namespace {

// What the reading expects next, as nlohmann's parser would.
enum class Expect : unsigned char {
  kTop,            // the one value of the text
  kEnd,            // the end of the text
  kFirstInArray,   // a value or ']', after '['
  kNextInArray,    // a value, after ','
  kAfterInArray,   // ',' or ']'
  kFirstInObject,  // a key or '}', after '{'
  kKeyAfterComma,  // a key, after ','
  kColon,          // ':', after a key
  kValueInObject,  // a value, after ':'
  kAfterInObject,  // ',' or '}'
};

constexpr int kNoMore = -1;  // the end of the text

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A SAX handler that takes every event and hands a parse error on to EVENTS.
class ErrorOnly {
 public:
  explicit ErrorOnly(JsonEvents& events) : events_(events) {}
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(std::int64_t) { return true; }
  bool number_unsigned(std::uint64_t) { return true; }
  bool number_float(double, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(nlohmann::ordered_json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool key(std::string&) { return true; }
  bool parse_error(std::size_t position, const std::string& last, const nlohmann::detail::exception& error) {
    told_ = true;
    events_.parse_error(position, last, error);
    return false;
  }
  bool told() const { return told_; }

 private:
  JsonEvents& events_;
  bool told_ = false;
};

class Reader {
 public:
  Reader(JsonBytes& bytes, JsonEvents& events) : bytes_(bytes), events_(events) {}

  bool run() {
    // A byte order mark may come first, whole.
    if (peek() == 0xEF) {
      get();
      if (get() != 0xBB || get() != 0xBF) return fail();
    }
    Expect e = Expect::kTop;
    for (;;) {
      const int c = token();
      if (c == kBadComment) return fail();
      if (c == '"' || c == '-' || is_digit(c)) mark(e);
      switch (e) {
        case Expect::kEnd:
          if (c == kNoMore) return true;
          return fail_at(c);
        case Expect::kFirstInArray:
          if (c == ']') {
            if (!close(e, false)) return false;
            continue;
          }
          [[fallthrough]];
        case Expect::kTop:
        case Expect::kNextInArray:
        case Expect::kValueInObject: {
          const Step s = value(c, e);
          if (s != Step::kOn) return s == Step::kStopped ? false : fail();
          continue;
        }
        case Expect::kFirstInObject:
          if (c == '}') {
            if (!close(e, true)) return false;
            continue;
          }
          [[fallthrough]];
        case Expect::kKeyAfterComma:
          if (c != '"') return fail_at(c);
          if (!scan_string()) return fail();
          if (!events_.key(text_)) return false;
          e = Expect::kColon;
          continue;
        case Expect::kColon:
          if (c != ':') return fail_at(c);
          e = Expect::kValueInObject;
          continue;
        case Expect::kAfterInArray:
          if (c == ',') {
            e = Expect::kNextInArray;
          } else if (c != ']') {
            return fail_at(c);
          } else if (!close(e, false)) {
            return false;
          }
          continue;
        case Expect::kAfterInObject:
          if (c == ',') {
            e = Expect::kKeyAfterComma;
          } else if (c != '}') {
            return fail_at(c);
          } else if (!close(e, true)) {
            return false;
          }
          continue;
      }
    }
  }

 private:
  enum class Step { kOn, kStopped, kWrong };
  static constexpr int kBadComment = -2;  // a '/' that starts no comment, or one never closed

  // ---- bytes ----

  int get() {
    if (p_ == end_ && !refill()) return kNoMore;
    return static_cast<unsigned char>(*p_++);
  }
  int peek() {
    if (p_ == end_ && !refill()) return kNoMore;
    return static_cast<unsigned char>(*p_);
  }
  // The next block; the bytes of this one from the last mark on are kept.
  bool refill() {
    if (ended_) return false;
    replay_.append(replay_from_, end_);
    base_ += static_cast<std::uint64_t>(end_ - begin_);
    std::string_view block;
    if (!bytes_.next(block)) {
      ended_ = true;
      begin_ = p_ = end_ = replay_from_ = nullptr;
      return false;
    }
    begin_ = p_ = replay_from_ = block.data();
    end_ = block.data() + block.size();
    return true;
  }
  std::uint64_t offset() const { return base_ + static_cast<std::uint64_t>(p_ - begin_); }
  void new_line() {
    ++line_;
    line_start_ = offset();
  }

  // The first byte of the next token, past blanks and comments; kNoMore at
  // the end, kBadComment for a comment that is none.
  int token() {
    for (;;) {
      const int c = get();
      switch (c) {
        case ' ':
        case '\t':
        case '\r': continue;
        case '\n': new_line(); continue;
        case '/':
          if (!comment()) return kBadComment;
          continue;
        default: return c;
      }
    }
  }
  bool comment() {
    const int kind = get();
    if (kind == '/') {
      for (;;) {
        const int c = get();
        if (c == '\n') new_line();
        if (c == '\n' || c == '\r' || c == kNoMore) return true;
      }
    }
    if (kind != '*') return false;
    for (int c = get();; c = get()) {
      if (c == kNoMore) return false;
      if (c == '\n') new_line();
      while (c == '*') {
        c = get();
        if (c == '/') return true;
        if (c == '\n') new_line();
      }
      if (c == kNoMore) return false;
    }
  }

  // ---- tokens ----

  // Notes where the token that starts with the byte just read begins, and
  // the state it came in: a text or a number starts what nlohmann's message
  // shows as read last.
  void mark(Expect e) {
    replay_.clear();
    replay_from_ = p_ - 1;
    mark_line_ = line_;
    mark_column_ = offset() - 1 - line_start_;
    mark_expect_ = e;
    if (stack_moved_) {
      mark_stack_ = stack_;
      stack_moved_ = false;
    }
  }

  Expect after() const {
    if (stack_.empty()) return Expect::kEnd;
    return stack_.back() == '[' ? Expect::kAfterInArray : Expect::kAfterInObject;
  }

  bool close(Expect& e, bool object) {
    stack_.pop_back();
    stack_moved_ = true;
    e = after();
    return object ? events_.end_object() : events_.end_array();
  }

  // The value that starts with C.
  Step value(int c, Expect& e) {
    bool on = true;
    switch (c) {
      case '{':
        if (!events_.start_object(static_cast<std::size_t>(-1))) return Step::kStopped;
        stack_ += '{';
        stack_moved_ = true;
        e = Expect::kFirstInObject;
        return Step::kOn;
      case '[':
        if (!events_.start_array(static_cast<std::size_t>(-1))) return Step::kStopped;
        stack_ += '[';
        stack_moved_ = true;
        e = Expect::kFirstInArray;
        return Step::kOn;
      case '"':
        if (!scan_string()) return Step::kWrong;
        on = events_.string(text_);
        break;
      case 't':
        if (!literal("rue")) return Step::kWrong;
        on = events_.boolean(true);
        break;
      case 'f':
        if (!literal("alse")) return Step::kWrong;
        on = events_.boolean(false);
        break;
      case 'n':
        if (!literal("ull")) return Step::kWrong;
        on = events_.null();
        break;
      default: {
        if (c != '-' && !is_digit(c)) return Step::kWrong;
        const Step s = number(c);
        if (s != Step::kOn) return s;
        break;
      }
    }
    e = after();
    return on ? Step::kOn : Step::kStopped;
  }

  bool literal(const char* rest) {
    for (; *rest; ++rest) {
      if (get() != static_cast<unsigned char>(*rest)) return false;
    }
    return true;
  }

  // A text, its opening quote read, into text_: false when it is no JSON text.
  bool scan_string() {
    text_.clear();
    for (;;) {
      const char* run = p_;
      while (p_ < end_) {
        const auto u = static_cast<unsigned char>(*p_);
        if (u < 0x20 || u == '"' || u == '\\' || u >= 0x80) break;
        ++p_;
      }
      text_.append(run, p_);
      const int c = get();
      if (c == '"') return true;
      if (c == '\\') {
        if (!escape()) return false;
      } else if (c >= 0x80) {
        if (!utf8(c)) return false;
      } else if (c != kNoMore && c >= 0x20) {
        text_ += static_cast<char>(c);  // the run ended at the block's end
      } else {
        return false;  // the end of the text, or a control character
      }
    }
  }

  // A character of several UTF-8 bytes, its lead byte LEAD read: the ranges
  // of its following bytes as RFC 3629 allows them.
  bool utf8(int lead) {
    int first_low = 0x80, first_high = 0xBF, more = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead == 0xE0) {
      more = 2, first_low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
      more = 2;
    } else if (lead == 0xED) {
      more = 2, first_high = 0x9F;
    } else if (lead == 0xF0) {
      more = 3, first_low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      more = 3;
    } else if (lead == 0xF4) {
      more = 3, first_high = 0x8F;
    } else {
      return false;
    }
    text_ += static_cast<char>(lead);
    for (int i = 0; i < more; ++i) {
      const int c = get();
      if (c < (i == 0 ? first_low : 0x80) || c > (i == 0 ? first_high : 0xBF)) return false;
      text_ += static_cast<char>(c);
    }
    return true;
  }

  // The four hex digits of a \u escape; -1 when they are not.
  int hex4() {
    int code = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = get();
      int digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else {
        return -1;
      }
      code = code * 16 + digit;
    }
    return code;
  }

  // An escape, its backslash read.
  bool escape() {
    switch (get()) {
      case '"': text_ += '"'; return true;
      case '\\': text_ += '\\'; return true;
      case '/': text_ += '/'; return true;
      case 'b': text_ += '\b'; return true;
      case 'f': text_ += '\f'; return true;
      case 'n': text_ += '\n'; return true;
      case 'r': text_ += '\r'; return true;
      case 't': text_ += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    int code = hex4();
    if (code < 0) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (get() != '\\' || get() != 'u') return false;
      const int low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      return false;
    }
    const auto u = static_cast<unsigned>(code);
    if (u < 0x80) {
      text_ += static_cast<char>(u);
    } else if (u <= 0x7FF) {
      text_ += static_cast<char>(0xC0U | (u >> 6U));
      text_ += static_cast<char>(0x80U | (u & 0x3FU));
    } else if (u <= 0xFFFF) {
      text_ += static_cast<char>(0xE0U | (u >> 12U));
      text_ += static_cast<char>(0x80U | ((u >> 6U) & 0x3FU));
      text_ += static_cast<char>(0x80U | (u & 0x3FU));
    } else {
      text_ += static_cast<char>(0xF0U | (u >> 18U));
      text_ += static_cast<char>(0x80U | ((u >> 12U) & 0x3FU));
      text_ += static_cast<char>(0x80U | ((u >> 6U) & 0x3FU));
      text_ += static_cast<char>(0x80U | (u & 0x3FU));
    }
    return true;
  }

  // Reads digits into text_; how many.
  int digits() {
    int n = 0;
    while (is_digit(peek())) {
      text_ += static_cast<char>(get());
      ++n;
    }
    return n;
  }

  // Reads the number that starts with FIRST into text_: false when it
  // breaks JSON's grammar. WHOLE: it has no fraction and no exponent.
  bool scan_number(int first, bool& whole) {
    text_.assign(1, static_cast<char>(first));
    whole = true;
    if (first == '-') {
      const int c = get();
      if (!is_digit(c)) return false;
      text_ += static_cast<char>(c);
      if (c != '0') digits();
    } else if (first != '0') {
      digits();
    }
    if (peek() == '.') {
      whole = false;
      text_ += static_cast<char>(get());
      if (digits() == 0) return false;
    }
    if (const int c = peek(); c == 'e' || c == 'E') {
      whole = false;
      text_ += static_cast<char>(get());
      if (const int sign = peek(); sign == '+' || sign == '-') text_ += static_cast<char>(get());
      if (digits() == 0) return false;
    }
    return true;
  }

  // A number that starts with FIRST: a whole number when it is one that
  // fits 64 bits, signed when negative; a double otherwise.
  Step number(int first) {
    bool whole = true;
    if (!scan_number(first, whole)) return Step::kWrong;
    const char* begin = text_.data();
    const char* end = begin + text_.size();
    if (whole && first == '-') {
      std::int64_t v = 0;
      if (std::from_chars(begin, end, v).ec == std::errc())
        return events_.number_integer(v) ? Step::kOn : Step::kStopped;
    } else if (whole) {
      std::uint64_t v = 0;
      if (std::from_chars(begin, end, v).ec == std::errc())
        return events_.number_unsigned(v) ? Step::kOn : Step::kStopped;
    }
    double v = 0;
    if (std::from_chars(begin, end, v).ec != std::errc()) v = std::strtod(begin, nullptr);  // past a double's range
    if (!std::isfinite(v)) return Step::kWrong;
    return events_.number_float(v, text_) ? Step::kOn : Step::kStopped;
  }

  // ---- a wrong text ----

  // The token that starts with C, read so far, comes where it may not: it
  // is read to its end, as nlohmann's parser reads it before it says so.
  bool fail_at(int c) {
    bool whole = false;
    if (c == '"') {
      scan_string();
    } else if (c == '-' || is_digit(c)) {
      scan_number(c, whole);
    } else if (c == 't') {
      literal("rue");
    } else if (c == 'f') {
      literal("alse");
    } else if (c == 'n') {
      literal("ull");
    }
    return fail();
  }

  // The text is wrong where the reading is: nlohmann's parser reads the
  // way into the state of the last mark, at its line and column, then the
  // bytes from the mark on, and raises its problem.
  bool fail() {
    std::string text;
    for (std::size_t i = 0; i + 1 < mark_stack_.size(); ++i) text += mark_stack_[i] == '[' ? "[" : "{\"\":";
    switch (mark_expect_) {
      case Expect::kTop: break;
      case Expect::kEnd: text += "0"; break;
      case Expect::kFirstInArray: text += "["; break;
      case Expect::kNextInArray: text += "[0,"; break;
      case Expect::kAfterInArray: text += "[0"; break;
      case Expect::kFirstInObject: text += "{"; break;
      case Expect::kKeyAfterComma: text += "{\"\":0,"; break;
      case Expect::kColon: text += "{\"\""; break;
      case Expect::kValueInObject: text += "{\"\":"; break;
      case Expect::kAfterInObject: text += "{\"\":0"; break;
    }
    if (mark_line_ > 1) {
      text.append(mark_line_ - 1, '\n');
      text.append(mark_column_, ' ');
    } else if (mark_column_ > text.size()) {
      text.append(mark_column_ - text.size(), ' ');
    }
    text += replay_;
    if (replay_from_) text.append(replay_from_, end_);
    ErrorOnly handler(events_);
    nlohmann::ordered_json::sax_parse(text, &handler, nlohmann::detail::input_format_t::json, true, true);
    if (!handler.told()) {
      // Not to be reached: the parser found the text sound after all.
      events_.parse_error(offset(), {}, nlohmann::detail::parse_error::create(101, offset(), "syntax error", nullptr));
    }
    return false;
  }

  JsonBytes& bytes_;
  JsonEvents& events_;
  const char* begin_ = nullptr;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  bool ended_ = false;
  std::uint64_t base_ = 0;  // the offset of begin_ in the text
  std::uint64_t line_ = 1, line_start_ = 0;
  std::string stack_;  // the open containers, '[' or '{' each
  std::string text_;   // the text or number being read
  // The last mark: the bytes from it on (those of earlier blocks, then from
  // replay_from_ in this one), where it is, and the state it came in.
  std::string replay_;
  const char* replay_from_ = nullptr;
  std::uint64_t mark_line_ = 1, mark_column_ = 0;
  Expect mark_expect_ = Expect::kTop;
  std::string mark_stack_;    // the open containers then
  bool stack_moved_ = false;  // a container opened or closed since
};

}  // namespace

bool read_json(JsonBytes& bytes, JsonEvents& events) {
  Reader reader(bytes, events);
  return reader.run();
}

}  // namespace zendra::workbench
