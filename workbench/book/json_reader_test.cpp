// SPDX-License-Identifier: Apache-2.0
// The JSON reader, fed in blocks of many sizes, against nlohmann's SAX
// parser on the same text whole, sound and broken: the same events in the
// same order, and for a broken text the same problem word for word, wherever
// the blocks split it.
#include "workbench/book/json_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace zendra::workbench {
namespace {

// The events of a reading, one line each.
struct Recorder {
  // One line is added for each event, so comparing two logs as text checks the events, their
  // values and their order at once.
  std::string log;

  // The names and parameters from here to parse_error are those nlohmann's sax_parse calls on its
  // handler. The tests pass a Recorder straight to it, with no base class, so renaming one breaks
  // the build.
  bool null() { return note("null"); }
  bool boolean(bool value) { return note(value ? "true" : "false"); }
  // The parser gives a whole number with a minus sign here and one without to number_unsigned, so
  // -12 logs "int -12", 12 logs "uint 12" and -0 logs "int 0". The prefix makes a mix-up of the
  // two show.
  bool number_integer(std::int64_t value) { return note("int " + std::to_string(value)); }
  bool number_unsigned(std::uint64_t value) { return note("uint " + std::to_string(value)); }
  bool number_float(double value, const std::string& /*token*/) {
    char text[40];
    // Seventeen significant digits tell any two different finite doubles apart, so equal text
    // means the same value. The longest such text, as in -1.7976931348623157e+308, has 24
    // characters and fits the 40.
    std::snprintf(text, sizeof text, "%.17g", value);
    return note(std::string("float ") + text);
  }
  bool string(std::string& value) { return note("string <" + value + ">"); }
  bool key(std::string& key) { return note("key <" + key + ">"); }
  bool binary(nlohmann::ordered_json::binary_t& /*value*/) { return note("binary"); }
  bool start_object(std::size_t /*elements*/) { return note("{"); }
  bool end_object() { return note("}"); }
  bool start_array(std::size_t /*elements*/) { return note("["); }
  bool end_array() { return note("]"); }
  // Position and last token are not logged on their own; the exception's message is, and for a
  // syntax error it names the line, the column and what was last read.
  bool parse_error(std::size_t /*position*/, const std::string& /*last*/, const nlohmann::detail::exception& e) {
    note(std::string("error ") + e.what());
    // False ends the parse, so sax_parse returns false and the error is the last line of the log.
    return false;
  }
  bool note(const std::string& line) {
    log += line + "\n";
    return true;
  }
};

// The recorder behind the reader's interface.
class RecordedEvents final : public JsonEvents {
 public:
  // Each override passes its arguments on unchanged to the same Recorder that nlohmann drives
  // directly, so a difference between the logs comes from the reader and not from the recording.
  bool null() override { return r.null(); }
  bool boolean(bool value) override { return r.boolean(value); }
  bool number_integer(std::int64_t value) override { return r.number_integer(value); }
  bool number_unsigned(std::uint64_t value) override { return r.number_unsigned(value); }
  bool number_float(double value, const std::string& token) override { return r.number_float(value, token); }
  bool string(std::string& value) override { return r.string(value); }
  bool key(std::string& key) override { return r.key(key); }
  bool start_object(std::size_t elements) override { return r.start_object(elements); }
  bool end_object() override { return r.end_object(); }
  bool start_array(std::size_t elements) override { return r.start_array(elements); }
  bool end_array() override { return r.end_array(); }
  bool parse_error(std::size_t position, const std::string& last, const nlohmann::detail::exception& e) override {
    return r.parse_error(position, last, e);
  }
  // Public, so that a test can read the log once the reading ends.
  Recorder r;
};

// TEXT in blocks of at most SIZE bytes.
class Blocks final : public JsonBytes {
 public:
  // SIZE must be above zero: with zero, next would hand out empty blocks without moving on, which
  // JsonBytes forbids.
  Blocks(std::string text, std::size_t size) : text_(std::move(text)), size_(size) {}
  bool next(std::string_view& block) override {
    // An empty text gives no block at all; the first call already reports the end.
    if (at_ >= text_.size()) return false;
    // Each block a copy of its own, gone once the next is asked for.
    held_ = text_.substr(at_, size_);
    // Moves on by the length taken, not by size_, since the last block may be shorter: 8 bytes in
    // blocks of 3 come as 3, 3 and 2, then false.
    at_ += held_.size();
    // The view points into held_, which the next call overwrites, so a reader that kept an old
    // block would read changed bytes.
    block = held_;
    return true;
  }

 private:
  std::string text_, held_;
  std::size_t size_, at_ = 0;
};

struct Text {
  // Becomes the end of the test's name, so it must be unique in the list and made of letters and
  // digits, as GoogleTest asks.
  const char* name;
  std::string json;
};

class JsonReaderTest : public ::testing::TestWithParam<Text> {};

// nlohmann reads the whole text once, and that reading is the expected result for each block size.
TEST_P(JsonReaderTest, GivesNlohmannsEventsAndProblems) {
  const std::string& json = GetParam().json;
  Recorder expected;
  const bool sound =
      nlohmann::ordered_json::sax_parse(json, &expected, nlohmann::detail::input_format_t::json, true, true);
  // Blocks of one byte split each token, escape and UTF-8 sequence longer than a byte; 2, 3 and 7
  // move the splits about; 65536 takes all but the long texts in one block.
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 16}) {
    // Made anew for each size, since a reading uses up the blocks and fills the log.
    Blocks bytes(json, size);
    RecordedEvents got;
    // EXPECT, not ASSERT, so that one failing size does not hide the results of the others.
    EXPECT_EQ(read_json(bytes, got), sound) << "blocks of " << size;
    EXPECT_EQ(got.r.log, expected.log) << "blocks of " << size;
  }
}

// Longer than the largest block of 65536 bytes, so a text holding it is split even there: LongText
// has 70009 bytes and comes as 65536 and 4473.
const std::string kLongText(70000, 'x');

// No entry states its outcome; nlohmann's own reading supplies it. Numbers sits on the edges of 64
// bits: 18446744073709551615 is still unsigned and one more becomes a float, as does one below
// -9223372036854775808. There 1e-400 is read as zero, while 1e999 in TooLarge is an error.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonReaderTest,
    ::testing::Values(
        // Sound texts.
        Text{"Nested", R"({"a": [1, {"b": null, "c": [true, false, []]}, {}], "d": "e"})"},
        Text{"Numbers",
             "[0, -0, 12, -12, 1.5, -1.25e-3, 1e5, 1E+5, 2e-2, 18446744073709551615, "
             "18446744073709551616, -9223372036854775808, -9223372036854775809, 1e-400, 0.1]"},
        Text{"Escapes", R"(["\" \\ \/ \b \f \n \r \t", "\u00e9\u20AC\ud83d\ude00", "a\u0000b"])"},
        Text{"Utf8", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\xF4\x8F\xBF\xBF\x7F\"]"},
        Text{"Comments", "// a line\n{/* a\nblock */\"a\"://x\r1 /**/, \"b\": 2}\n// the end"},
        Text{"ByteOrderMark", "\xEF\xBB\xBF{\"a\": 1}"}, Text{"Blanks", " \t\r\n [ \n1 \r\n, 2 ] \n\n"},
        Text{"LongText", "{\"a\": \"" + kLongText + "\"}"}, Text{"Deep", std::string(100, '[') + std::string(100, ']')},
        // Broken: cut short.
        Text{"Empty", ""}, Text{"OnlyBlanks", "  \n "}, Text{"OnlyAComment", "// nothing\n"}, Text{"OpenObject", "{"},
        Text{"KeyOnly", R"({"a")"}, Text{"NoValue", R"({"a":)"}, Text{"NoClose", R"({"a":1)"},
        Text{"AfterComma", R"({"a":1,)"}, Text{"OpenText", R"(["abc)"}, Text{"OpenLongText", "[\"" + kLongText},
        // Broken: a token where it may not be.
        Text{"NoColon", R"({"a" 1})"},
        Text{"NoComma", "{\n  \"loans\": [\n    {\"PRESTAMO\": \"L1\" \"CODIGO\": \"PER\"}\n  ]\n}\n"},
        Text{"NoCommaLongText", "{\"a\": 1 \"" + kLongText + "\": 2}"}, Text{"NoCommaInArray", "[1 2]"},
        Text{"LeadingZero", "[01]"}, Text{"TrailingComma", "[1,]"}, Text{"LeadingComma", "[,1]"},
        Text{"EmptyKey", "{,}"}, Text{"TrailingCommaObject", R"({"a":1,})"}, Text{"NumberKey", "{1: 2}"},
        Text{"LiteralKey", "{true: 2}"}, Text{"ArrayClosesObject", R"({"a": 1])"}, Text{"SecondValue", "{} {}"},
        Text{"SecondNumber", "[] 5"}, Text{"AfterNumber", "5 x"},
        Text{"AfterDocumentLong", "{}\n\n   \"" + kLongText + "\""},
        // Broken: a token that is none.
        Text{"ShortTrue", "[tru]"}, Text{"ShortNull", "nul"}, Text{"Falsy", "[falsy]"}, Text{"Word", R"({"a": yes})"},
        Text{"Minus", "[-]"}, Text{"MinusLetter", "-a"}, Text{"NoFraction", "1."}, Text{"NoFractionExponent", "1.e5"},
        Text{"NoExponent", "[1e]"}, Text{"NoExponentDigits", "1e+"}, Text{"TooLarge", R"({"a": 1e999})"},
        Text{"ControlCharacter", "[\"a\nb\"]"}, Text{"BadEscape", R"(["\x"])"}, Text{"ShortUnicode", R"(["\u12"])"},
        Text{"LoneHighSurrogate", R"(["\ud800"])"}, Text{"HighSurrogateThenLetter", R"(["\ud800\u0041"])"},
        Text{"LoneLowSurrogate", R"(["\udc00"])"}, Text{"Overlong", "[\"\xC0\x80\"]"},
        Text{"OverlongThree", "[\"\xE0\x80\x80\"]"}, Text{"EncodedSurrogate", "[\"\xED\xA0\x80\"]"},
        Text{"PastUnicode", "[\"\xF4\x90\x80\x80\"]"}, Text{"NoUtf8", "[\"\xFF\"]"}, Text{"CutUtf8", "[\"\xE2\x82\"]"},
        Text{"BadComment", R"({"a": /x})"}, Text{"OpenComment", "[1 /* never closed"},
        Text{"CutByteOrderMark", "\xEF\xBB"}, Text{"WrongByteOrderMark", "\xEF\xBBx{}"},
        Text{"ErrorOnALaterLine", "{\"a\": [1,\n  2,\n\n    3 4]}"},
        Text{"ErrorAfterTheMarkLine", "{\"a\": \"b\"\n\n  ]"}),
    [](const auto& p) { return std::string(p.param.name); });

// Texts made from a sound one by changing, adding or dropping a byte or a
// few, with bytes JSON gives a meaning to: wherever the change falls, the
// same events and problem as nlohmann's.
TEST(JsonReaderChanged, GivesNlohmannsEventsAndProblems) {
  // Holds a byte order mark, both kinds of comment, an escape, raw UTF-8, numbers, literals and
  // nesting, so that a random change can land in any of them.
  const std::string seed =
      "\xEF\xBB\xBF{\"loans\": [{\"PRESTAMO\": \"P-1\", \"VALOR\": -1.5e3, \"I\": 24, \"closed\": null},\n"
      "  {\"name\": \"\\u00e9\\n\xC3\xA9\", \"x\": [true, false, {}], /* c */ \"y\": 0.25} // end\n]}";
  const std::string bytes = "{}[]:,\"\\/*-+.eE0123456789tfnu \n\x01\x80\xC3\xED\xF4\xEF";
  // A fixed seed, and the remainder in place of a library distribution, give the same 3000 texts
  // on each run, so a failure can be repeated.
  std::mt19937 random(20260101);
  for (int round = 0; round < 3000; ++round) {
    std::string text = seed;
    // One to three changes, each made to the result of the one before.
    const int changes = 1 + static_cast<int>(random() % 3);
    // The check for an empty text keeps the remainder below from dividing by zero.
    for (int k = 0; k < changes && !text.empty(); ++k) {
      const std::size_t at = random() % text.size();
      const char byte = bytes[random() % bytes.size()];
      switch (random() % 3) {
        case 0: text[at] = byte; break;
        case 1: text.insert(at, 1, byte); break;
        // Drops one to four bytes, fewer when the end comes first; AT is always inside the text,
        // so erase cannot throw.
        default: text.erase(at, 1 + random() % 4); break;
      }
    }
    Recorder expected;
    const bool sound =
        nlohmann::ordered_json::sax_parse(text, &expected, nlohmann::detail::input_format_t::json, true, true);
    // Two sizes keep 3000 rounds quick: one splits the text often, the other gives it whole.
    for (const std::size_t size : {std::size_t{3}, std::size_t{1} << 16}) {
      Blocks in(text, size);
      RecordedEvents got;
      // ASSERT stops at the first text that differs and prints it, rather than failing on through
      // the remaining rounds.
      ASSERT_EQ(read_json(in, got), sound) << text;
      ASSERT_EQ(got.r.log, expected.log) << text;
    }
  }
}

}  // namespace
}  // namespace zendra::workbench
