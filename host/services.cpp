// The two services, called through the payroll function library's C API.
#include "host/services.h"

#include <cstring>

#include "zendra/host.h"

namespace zendra::host {
namespace {

// TEXT as a NUL-terminated string in a buffer of its own. Record texts have
// rooms of at most 71 bytes and keys are short; a longer text is cut.
class CText {
 public:
  explicit CText(std::string_view text) noexcept {
    const std::size_t n = text.size() < sizeof chars_ ? text.size() : sizeof chars_ - 1;
    if (n) std::memcpy(chars_, text.data(), n);
    chars_[n] = '\0';
  }
  const char* c_str() const noexcept { return chars_; }

 private:
  char chars_[80];
};

}  // namespace

double loan_balance(std::string_view codigo, std::string_view prestamo) noexcept {
  return O_SLDMSP(CText(codigo).c_str(), CText(prestamo).c_str(), 0, 0, 1);
}

std::string_view concept_variable(std::string_view key, std::string_view concept_code) noexcept {
  const char* value = VARCPTGEN(CText(key).c_str(), "No", "No", CText(concept_code).c_str(), 0);
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace zendra::host
