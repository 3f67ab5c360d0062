// The run-time's dates, numbers and text forms behind zendra/runtime.hpp:
// each function hands over to the run-time's own.
#include "runtime/calendar.h"
#include "runtime/numbers.h"
#include "runtime/text_form.h"
#include "zendra/runtime.hpp"

namespace zendra::runtime {

static_assert(kRealTextMax >= rt::kRealTextMax && kDateTextMax >= rt::kDateTextMax);

bool is_valid_date(std::int64_t year, unsigned month, unsigned day) noexcept {
  return rt::is_valid_date(year, month, day);
}

std::int64_t day_number(std::int64_t year, unsigned month, unsigned day) noexcept {
  return rt::day_number(year, month, day);
}

CivilDate civil_date(std::int64_t day_number) noexcept {
  const rt::CivilDate d = rt::civil_date(day_number);
  return {d.year, d.month, d.day};
}

std::int32_t to_whole(double real) noexcept { return rt::to_whole(real); }

double text_to_number(std::string_view text) noexcept { return rt::text_to_number(text); }

char* write_real(char* out, double real) noexcept { return rt::write_real(out, real); }

char* write_date(char* out, std::int64_t day_number) noexcept { return rt::write_date(out, day_number); }

}  // namespace zendra::runtime
