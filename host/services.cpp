// SPDX-License-Identifier: Apache-2.0
// The two services, called through the payroll function library's C API.
#include "host/services.h"

#include "zendra/host.h"

namespace zendra::host {
namespace {

// True when KEY's characters are followed by a NUL, so that its bytes go to
// the service as they are.
constexpr bool nul_terminated(std::string_view key) noexcept { return key.data()[key.size()] == '\0'; }
static_assert(nul_terminated(kKeyTpCalcInt) && nul_terminated(kKeyDebugInt) && nul_terminated(kKeySeguro));

}  // namespace

double loan_balance(const ServiceText& codigo, const ServiceText& prestamo) noexcept {
  return O_SLDMSP(codigo.c_str(), prestamo.c_str(), 0, 0, 1);
}

std::string_view concept_variable(std::string_view key, const ServiceText& concept_code) noexcept {
  const char* value = VARCPTGEN(key.data(), "No", "No", concept_code.c_str(), 0);
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace zendra::host
