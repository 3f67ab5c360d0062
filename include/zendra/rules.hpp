// SPDX-License-Identifier: Apache-2.0
// zendra/rules.hpp - the loan deduction module's decisions, one function each.
//
// Every rule by which the module decides what to compute lives here once, as
// a pure function on plain values: texts as string views, amounts and rates
// as reals, dates as day numbers (1 January of year 1 is day 1, 0 is "no
// date"). The module's computations call these functions, and so does any
// tool that explains or checks what the module does, so the two cannot
// drift apart.
//
// Most rules are constexpr and inline. The few that rest on a run-time
// conversion (a text read as a number, a day number taken to its civil date,
// a real truncated to a whole number) are declared here and defined in the
// library zendra::rules.
//
// Texts compare the host's way: by character codes (unsigned bytes),
// case-sensitive, the shorter text padded with spaces, so trailing spaces
// never matter.
#ifndef ZENDRA_RULES_HPP
#define ZENDRA_RULES_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zendra::rules {

// ---- text comparison ---------------------------------------------------------

// Negative, zero or positive as A sorts before, with or after B.
constexpr int compare(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// True when A and B compare equal: the same but for trailing spaces.
constexpr bool equals(std::string_view a, std::string_view b) noexcept { return compare(a, b) == 0; }

// True when TEXT does not compare greater than the empty text: all spaces is
// blank, and so is a text whose first byte other than a space sorts below it.
constexpr bool is_blank(std::string_view text) noexcept { return compare(text, {}) <= 0; }

// TEXT without its trailing spaces.
constexpr std::string_view clip(std::string_view text) noexcept {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

// True when TEXT, clipped and with a to z turned into A to Z, equals UPPER
// (given in capitals, clipped too).
constexpr bool equals_upper(std::string_view text, std::string_view upper) noexcept {
  text = clip(text);
  upper = clip(upper);
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// The most characters a text working value keeps (a concept code posted, the
// calculation type, the insurance flag).
inline constexpr std::size_t kShortTextMax = 4;

// TEXT as a text working value keeps it: its first four characters.
constexpr std::string_view short_text(std::string_view text) noexcept { return text.substr(0, kShortTextMax); }

// ---- concept-variable keys -----------------------------------------------------

// The keys the module asks VARCPTGEN for, exactly as it sends them.
inline constexpr std::string_view kKeyTpCalcInt = "MSP:TpCalcInt";  // of the interest concept
inline constexpr std::string_view kKeyDebugInt = "MSP:DebugInt";    // of the interest concept
inline constexpr std::string_view kKeySeguro = "Seguro";            // of the insurance concept

// ---- gates ---------------------------------------------------------------------

// True when the interest runs: the loan class names an interest concept
// (CPT_INT not blank) and the loan's payment mode PAG_INTERES is "A" or "V".
// The order of checks is important to a reader of the trace: the concept
// code is tested before the payment mode, and "A" before "V".
constexpr bool interest_gate(std::string_view cpt_int, std::string_view pag_interes) noexcept {
  return !is_blank(cpt_int) && (equals(pag_interes, "A") || equals(pag_interes, "V"));
}

// True when the insurance runs: the loan class names an insurance concept
// (CPT_SEG not blank) and the insurance rate TASA_SEG is above zero (NaN is
// not).
constexpr bool insurance_gate(std::string_view cpt_seg, double tasa_seg) noexcept {
  return !is_blank(cpt_seg) && tasa_seg > 0;
}

// True when a loan past the insurance gate pays a premium: its value VALOR
// lies strictly above the class's insurance minimum VLR_MIN_SEG (NaN on
// either side pays nothing). A loan that does not pays before any service is
// called.
constexpr bool insurance_threshold(double valor, double vlr_min_seg) noexcept { return valor > vlr_min_seg; }

// True when an interest VLR_INT is posted: above zero and finite.
constexpr bool interest_posted(double vlr_int) noexcept { return vlr_int > 0 && vlr_int - vlr_int == 0; }

// The interest after its floor: VLR_INT when above zero, else 0 (NaN
// included). Both interest methods take it right after rounding.
constexpr double interest_floor(double vlr_int) noexcept { return vlr_int > 0 ? vlr_int : 0; }

// True when the interest by dates is reduced for payment mode "V": the mode
// PAG_INTERES compares equal to "V" and the loan value VALOR is above zero.
constexpr bool reduces_interest(std::string_view pag_interes, double valor) noexcept {
  return equals(pag_interes, "V") && valor > 0;
}

// The reduction of the interest by dates for payment mode "V" (when
// reduces_interest holds): (VALOR - VLR_INT) * PRC_INT, with VLR_INT the
// interest after its floor, rounded to whole units.
double interest_reduction(double valor, double vlr_int, double prc_int) noexcept;

// True when a reduction R (from interest_reduction) is taken off the
// interest: it is not below 0, since a reduction never raises the interest.
// A NaN reduction is taken, and makes the interest NaN.
constexpr bool reduction_taken(double r) noexcept { return !(r < 0); }

// ---- interest set-up ------------------------------------------------------------

// The two interest methods.
enum class Method : std::uint8_t {
  kByPeriod,  // the period's days
  kByDates,   // from the last interest date to the period's last interest day
};

// The method a calculation type gives: "N" once cut to four characters,
// clipped and upper-cased runs by period; any other, the empty one included,
// by dates.
constexpr Method method(std::string_view tp_calc_int) noexcept {
  return equals_upper(short_text(tp_calc_int), "N") ? Method::kByPeriod : Method::kByDates;
}

// The trace switch that a "MSP:DebugInt" answer gives: the low 8 bits of the
// whole number the text reads as (truncated toward zero), so "1" and "-1" are
// on and "0", "256" and "abc" off. Lines are written while it is not 0.
std::uint8_t trace_switch(std::string_view answer) noexcept;

// ---- day counts -----------------------------------------------------------------

// The days from FIRST_DAY to LAST_DAY (day numbers), both counted, capped at
// DIAS_P when that is below the count: compared as reals, then DIAS_P
// truncated toward zero (NaN never caps). The calendar code plays no part.
std::int32_t period_days(std::int32_t first_day, std::int32_t last_day, double dias_p) noexcept;

// True when the interest by period counts the payroll type's days outright
// instead of the period's: calendar "C", clipped and upper-cased.
constexpr bool counts_payroll_days(std::string_view calendar) noexcept { return equals_upper(calendar, "C"); }

// The day count of the interest by period: PERIOD_DAYS (from period_days),
// or on calendar "C" the payroll type's DIAS_P truncated toward zero, up or
// down.
std::int32_t days_by_period(std::int32_t period_days, std::string_view calendar, double dias_p) noexcept;

// True when CALENDAR counts actual days over 365.25 a year: "J" exactly
// (case-sensitive, trailing spaces ignored). Any other counts over 360, and
// the interest by dates then counts 30-day months.
constexpr bool actual_days(std::string_view calendar) noexcept { return equals(calendar, "J"); }

// The days per year of CALENDAR: 365.25 on "J", 360 on any other.
constexpr double days_per_year(std::string_view calendar) noexcept { return actual_days(calendar) ? 365.25 : 360; }

// The days by which a period ending on LAST_DAY is pushed out before the
// interest falls due: 2 on 28 February, 1 on 29 February, 0 on any other day.
std::int32_t february_excess(std::int64_t last_day) noexcept;

// True when the loan has a last interest date of its own (LAST_INTEREST at
// least 1). When it has none, interest by dates counts from the interest start
// date, and the module stores that date as the last interest date.
constexpr bool has_last_interest(std::int64_t last_interest) noexcept { return last_interest >= 1; }

// The day interest by dates counts from: LAST_INTEREST when the loan has one,
// else its interest start date INTEREST_START (0 when it has neither).
constexpr std::int64_t interest_counted_from(std::int64_t last_interest, std::int64_t interest_start) noexcept {
  return has_last_interest(last_interest) ? last_interest : interest_start;
}

// True when interest is due: the loan has a last interest date
// (LAST_INTEREST at least 1) and LAST_INTEREST plus the interest period PER_I
// is not later than the period's last day PERIOD_END pushed out by EXCESS
// (from february_excess). Summed in 64 bits, so nothing wraps. The order of
// checks is important: a loan with no date to count from is never due.
constexpr bool interest_due(std::int64_t last_interest, std::int64_t per_i, std::int64_t period_end,
                            std::int64_t excess) noexcept {
  return last_interest >= 1 && last_interest + per_i <= period_end + excess;
}

// The last day of interest: the period's last day PERIOD_END, or the last day
// a capped period covers (FIRST_DAY + PERIOD_DAYS - 1) when that comes first.
constexpr std::int64_t interest_end(std::int64_t first_day, std::int64_t period_end,
                                    std::int32_t period_days) noexcept {
  const std::int64_t covered = first_day + period_days - 1;
  return covered < period_end ? covered : period_end;
}

// The days from FROM to TO (day numbers) counted as 30-day months: years
// times 360, months times 30, plus the plain difference of the days of month
// (a 31st counts 31, the end of February 28 or 29).
std::int64_t thirty_day_months(std::int64_t from, std::int64_t to) noexcept;

// ---- amounts --------------------------------------------------------------------

// The interest fraction for DAYS interest days at the yearly rate RATE
// (percent) over DAYS_PER_YEAR: RATE / 100 / DAYS_PER_YEAR * DAYS, left to
// right, not rounded.
constexpr double interest_fraction(double rate, double days_per_year, double days) noexcept {
  return rate / 100 / days_per_year * days;
}

// True when the insurance premium runs on the balance rather than on the loan
// value: the "Seguro" flag FLAG, cut to four characters, clipped and
// upper-cased, reads "S".
constexpr bool insurance_on_balance(std::string_view flag) noexcept { return equals_upper(short_text(flag), "S"); }

// The insurance base: BALANCE when the flag says so (insurance_on_balance),
// the loan value VALOR otherwise.
constexpr double insurance_base(std::string_view flag, double balance, double valor) noexcept {
  return insurance_on_balance(flag) ? balance : valor;
}

// True when a premium is worked out at all: the balance the service answered
// lies above zero (NaN does not), whichever base the premium runs on.
constexpr bool premium_due(double balance) noexcept { return balance > 0; }

// The premium of DAYS days at the rate TASA_SEG (percent) on BASE with the
// payroll type's factors FAC_SEG_N / FAC_SEG_D:
//
//   TASA_SEG / 100 * BASE * DAYS * FAC_SEG_N / (FAC_SEG_D * 1000)
//
// left to right on reals, not rounded; a result that comes out NaN or
// infinite (a divisor of 0, non-finite inputs) is 0.
constexpr double premium(double tasa_seg, double base, std::int32_t days, double fac_seg_n, double fac_seg_d) noexcept {
  const double value = tasa_seg / 100 * base * days * fac_seg_n / (fac_seg_d * 1000);
  return value - value == 0 ? value : 0;  // x - x is 0 exactly when x is finite
}

// ---- which posting is which ------------------------------------------------------

// The two deductions a call may post.
enum class Deduction : std::uint8_t { kInterest, kInsurance };

// What a host knows of whether a call posted the insurance premium.
enum class InsuranceKnown : std::uint8_t {
  kPosted,     // its gates let it through and the premium came out above 0
  kNotPosted,  // a gate closed, or the premium was not above 0
  kMaybe,      // its gate open, the premium not known (a book that kept no kinds)
};

// The kind of the posting at PLACE (from 0) among the COUNT postings that one
// call left, INSURANCE being what is known of the premium. The module posts
// the interest first and the insurance after it, each at most once, so when
// the insurance posted it is the last posting and every one before it is the
// interest. When that is not known (kMaybe), a lone posting is told apart by
// the interest's gate (CPT_INT, PAG_INTERES) and then by its code CONCEPTO
// against the two concept codes CPT_INT and CPT_SEG as a posting cuts them;
// under one code for both, it is the interest, which the module posts first.
constexpr Deduction posting_kind(std::size_t place, std::size_t count, InsuranceKnown insurance,
                                 std::string_view cpt_int, std::string_view cpt_seg, std::string_view pag_interes,
                                 std::string_view concepto) noexcept {
  if (insurance == InsuranceKnown::kNotPosted) return Deduction::kInterest;
  if (count >= 2 || insurance == InsuranceKnown::kPosted) {
    return place + 1 == count ? Deduction::kInsurance : Deduction::kInterest;
  }
  if (!interest_gate(cpt_int, pag_interes)) return Deduction::kInsurance;
  if (short_text(cpt_int) == short_text(cpt_seg)) return Deduction::kInterest;
  return concepto == short_text(cpt_int) ? Deduction::kInterest : Deduction::kInsurance;
}

}  // namespace zendra::rules

#endif
