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

#include <string_view>

#include "zendra/rules.hpp"

namespace zendra::host {

// Concept-variable keys (stated in zendra/rules.hpp).
using rules::kKeyDebugInt;
using rules::kKeySeguro;
using rules::kKeyTpCalcInt;

// The balance of loan PRESTAMO of loan class CODIGO.
double loan_balance(std::string_view codigo, std::string_view prestamo) noexcept;

// The value of concept variable KEY of concept CONCEPT. The view stays valid
// until the calling thread's next concept_variable call.
std::string_view concept_variable(std::string_view key, std::string_view concept_code) noexcept;

}  // namespace zendra::host

#endif
