// SPDX-License-Identifier: Apache-2.0
// The payroll function library's two services, as the module calls them.
//
//   O_SLDMSP(codigo, prestamo, 0, 0, 1)      the loan's balance, a real
//   VARCPTGEN(key, "No", "No", concept, 0)   a concept variable, a text
//
// Texts go as their characters up to the NUL (a field with no NUL in its room
// goes as the whole room), keys exactly as written. The optional bytes are the
// same constants on every call. Answers are taken as they come; a missing
// text answer reads as the empty text.
#ifndef ZENDRA_HOST_SERVICES_H
#define ZENDRA_HOST_SERVICES_H

#include <cstddef>
#include <cstring>
#include <string_view>

#include "host/records.h"
#include "zendra/rules.hpp"

namespace zendra::host {

// Concept-variable keys (stated in zendra/rules.hpp).
using rules::kKeyDebugInt;
using rules::kKeySeguro;
using rules::kKeyTpCalcInt;

// A record text as the services take it: NUL-terminated. A field whose room
// holds its NUL goes as its own bytes; one whose room holds none goes as a
// copy of the whole room followed by a NUL, so no service reads past a room.
class ServiceText {
 public:
  template <std::size_t Room>
  explicit ServiceText(const TextField<Room>& field) noexcept {
    static_assert(Room < sizeof copy_, "a room must fit the copy");
    const std::string_view text = field.text();
    if (text.size() < Room) [[likely]] {  // the NUL lies within the room
      c_str_ = text.data();
      return;
    }
    std::memcpy(copy_, text.data(), Room);
    copy_[Room] = '\0';
    c_str_ = copy_;
  }
  ServiceText(const ServiceText&) = delete;
  ServiceText& operator=(const ServiceText&) = delete;

  // The text, NUL-terminated; valid while this object and the field live.
  const char* c_str() const noexcept { return c_str_; }

 private:
  const char* c_str_;
  char copy_[80];  // the longest room is 71 bytes
};

// The balance of loan PRESTAMO of loan class CODIGO.
double loan_balance(const ServiceText& codigo, const ServiceText& prestamo) noexcept;

// The value of concept variable KEY (one of the keys above, whose characters
// are followed by a NUL) of concept CONCEPT. The view stays valid until the
// calling thread's next concept_variable call.
std::string_view concept_variable(std::string_view key, const ServiceText& concept_code) noexcept;

}  // namespace zendra::host

#endif
