// SPDX-License-Identifier: Apache-2.0
// The JSON reader: nlohmann's SAX parser over the blocks of bytes, strict
// (one value, then the end), comments allowed, its events handed on as they
// come.
#include "workbench/book/json_reader.h"

#include <streambuf>

namespace zendra::workbench {
namespace {

using Json = nlohmann::ordered_json;

// BYTES as a stream buffer: each block read as it comes, never copied.
class BlockBuffer final : public std::streambuf {
 public:
  explicit BlockBuffer(JsonBytes& bytes) : bytes_(bytes) {}

 protected:
  int_type underflow() override {
    std::string_view block;
    if (!bytes_.next(block)) return traits_type::eof();
    // The parser only reads: the buffer's pointers are never written through.
    char* const start = const_cast<char*>(block.data());
    setg(start, start, start + block.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  JsonBytes& bytes_;
};

// nlohmann's events, handed on to EVENTS. A binary value is no JSON text's:
// the parser never gives one here.
class Forward {
 public:
  explicit Forward(JsonEvents& events) : events_(events) {}
  bool null() { return events_.null(); }
  bool boolean(bool value) { return events_.boolean(value); }
  bool number_integer(std::int64_t value) { return events_.number_integer(value); }
  bool number_unsigned(std::uint64_t value) { return events_.number_unsigned(value); }
  bool number_float(double value, const std::string& token) { return events_.number_float(value, token); }
  bool string(std::string& value) { return events_.string(value); }
  bool binary(Json::binary_t& /*value*/) { return false; }
  bool key(std::string& key) { return events_.key(key); }
  bool start_object(std::size_t elements) { return events_.start_object(elements); }
  bool end_object() { return events_.end_object(); }
  bool start_array(std::size_t elements) { return events_.start_array(elements); }
  bool end_array() { return events_.end_array(); }
  bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& error) {
    return events_.parse_error(position, last_token, error);
  }

 private:
  JsonEvents& events_;
};

}  // namespace

bool read_json(JsonBytes& bytes, JsonEvents& events) {
  BlockBuffer buffer(bytes);
  std::istream input(&buffer);
  Forward forward(events);
  return Json::sax_parse(input, &forward, nlohmann::detail::input_format_t::json, /*strict=*/true,
                         /*ignore_comments=*/true);
}

}  // namespace zendra::workbench
