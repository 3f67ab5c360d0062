// SPDX-License-Identifier: Apache-2.0
// A JSON text read as a stream of events, a block of bytes at a time, for
// the scenario import: nlohmann's SAX parser, strict (one value, then the
// end), comments allowed, over blocks the caller hands it as they come, so
// that no text is held whole. The first byte the text is wrong at ends the
// reading there, with nlohmann's own problem, its line and column.
#ifndef ZENDRA_WORKBENCH_BOOK_JSON_READER_H
#define ZENDRA_WORKBENCH_BOOK_JSON_READER_H

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zendra::workbench {

// The bytes of a JSON text, a block at a time.
class JsonBytes {
 public:
  virtual ~JsonBytes() = default;
  // The next block into BLOCK (never empty); false at the end.
  virtual bool next(std::string_view& block) = 0;
};

// What a JSON text holds, as it comes: nlohmann's SAX events. Each returns
// false to stop the reading.
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual bool null() = 0;
  virtual bool boolean(bool value) = 0;
  virtual bool number_integer(std::int64_t value) = 0;
  virtual bool number_unsigned(std::uint64_t value) = 0;
  virtual bool number_float(double value, const std::string& token) = 0;
  virtual bool string(std::string& value) = 0;
  virtual bool key(std::string& key) = 0;
  virtual bool start_object(std::size_t elements) = 0;
  virtual bool end_object() = 0;
  virtual bool start_array(std::size_t elements) = 0;
  virtual bool end_array() = 0;
  // The text is not JSON: nlohmann's problem, as its parser raises it.
  virtual bool parse_error(std::size_t position, const std::string& last_token,
                           const nlohmann::detail::exception& error) = 0;
};

// Reads all of BYTES, giving its events to EVENTS: true when the text is
// one JSON value and nothing stopped the reading.
bool read_json(JsonBytes& bytes, JsonEvents& events);

}  // namespace zendra::workbench

#endif
