// SPDX-License-Identifier: Apache-2.0
// The module's rules that rest on a run-time conversion: a text read as a
// number, a day number taken to its civil date, a real truncated to a whole
// number. The rules themselves are stated in zendra/rules.hpp.
#include "zendra/rules.hpp"

#include "runtime/calendar.h"
#include "runtime/decimal_round.h"
#include "runtime/numbers.h"

namespace zendra::rules {

std::uint8_t trace_switch(std::string_view answer) noexcept {
  const auto whole = static_cast<std::uint32_t>(rt::to_whole(rt::text_to_number(answer)));
  return static_cast<std::uint8_t>(whole & 0xFFu);
}

double interest_reduction(double valor, double vlr_int, double prc_int) noexcept {
  return rt::decimal_round((valor - vlr_int) * prc_int);
}

std::int32_t period_days(std::int32_t first_day, std::int32_t last_day, double dias_p) noexcept {
  // Day numbers of date fields lie below 24 million, so this cannot wrap.
  const std::int32_t days = last_day - first_day + 1;
  return dias_p < days ? rt::to_whole(dias_p) : days;
}

std::int32_t days_by_period(std::int32_t period_days, std::string_view calendar, double dias_p) noexcept {
  return counts_payroll_days(calendar) ? rt::to_whole(dias_p) : period_days;
}

std::int32_t february_excess(std::int64_t last_day) noexcept {
  const rt::CivilDate d = rt::civil_date(last_day);
  return d.month == 2 && d.day >= 28 ? 30 - static_cast<std::int32_t>(d.day) : 0;
}

std::int64_t thirty_day_months(std::int64_t from, std::int64_t to) noexcept {
  const rt::CivilDate a = rt::civil_date(from);
  const rt::CivilDate b = rt::civil_date(to);
  return (b.year - a.year) * 360 + (std::int64_t{b.month} - std::int64_t{a.month}) * 30 +
         (std::int64_t{b.day} - std::int64_t{a.day});
}

}  // namespace zendra::rules
