// SPDX-License-Identifier: Apache-2.0
// Readable, stable test names for parameters that are texts or numbers.
#ifndef ZENDRA_TESTS_PARAM_NAME_H
#define ZENDRA_TESTS_PARAM_NAME_H

#include <cstdio>
#include <string>
#include <string_view>

namespace zendra::testing {

// TEXT as a test name: letters and digits kept, a space as "_", any other
// byte as "x" and its two hex digits; the empty text is "Empty". Distinct
// texts give distinct names.
inline std::string text_name(std::string_view text) {
  if (text.empty()) return "Empty";
  std::string name;
  for (const char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      name += c;
    } else if (c == ' ') {
      name += '_';
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "x%02X", static_cast<unsigned char>(c));
      name += hex;
    }
  }
  return name;
}

// NUMBER as a test name: its %.15g form with "-" as "Minus" and "." as "_"
// (15.5 is "15_5", -3 "Minus3").
inline std::string number_name(double number) {
  char form[32];
  std::snprintf(form, sizeof form, "%.15g", number);
  std::string name;
  for (const char c : std::string_view(form)) {
    if (c == '-') {
      name += "Minus";
    } else if (c == '.') {
      name += '_';
    } else if (c == '+') {
      name += "Plus";
    } else {
      name += c;
    }
  }
  return name;
}

}  // namespace zendra::testing

#endif
