// SPDX-License-Identifier: Apache-2.0
// The random loan book: a small generator of its own (the standard
// distributions may differ between libraries), every value written as a
// short decimal.
#include "workbench/tests/random_book.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zendra::workbench::testing {
namespace {

// A 64-bit generator with a fixed sequence for a seed (splitmix64).
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed) {}
  // The next value, uniform over 64 bits.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A whole number from LOW to HIGH, both included.
  long long between(long long low, long long high) {
    return low + static_cast<long long>(next() % static_cast<std::uint64_t>(high - low + 1));
  }
  // True with PERCENT in a hundred.
  bool chance(int percent) { return between(1, 100) <= percent; }
  // One of TEXTS.
  template <std::size_t N>
  const char* pick(const char* const (&texts)[N]) {
    return texts[between(0, N - 1)];
  }

 private:
  std::uint64_t state_;
};

// CENTS as an amount with two decimals ("-12.05").
std::string amount(long long cents) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
                std::llabs(cents) % 100);
  return text;
}

// A date of YEAR, MONTH, DAY as the scenario writes it.
std::string date(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "\"%04d-%02d-%02d\"", year, month, day);
  return text;
}

// A date from mid-2025 to the spring of 2028, a real day of its month; most
// near the periods, where interest falls due.
std::string some_date(Draw& d) {
  int year = static_cast<int>(d.between(2025, 2028));
  int month = static_cast<int>(d.between(year == 2025 ? 6 : 1, year == 2028 ? 3 : 12));
  if (d.chance(60)) {
    year = d.chance(50) ? 2025 : 2026;
    month = year == 2025 ? static_cast<int>(d.between(11, 12)) : static_cast<int>(d.between(1, 3));
  }
  const int last = month == 2                                                ? (year % 4 == 0 ? 29 : 28)
                   : (month == 4 || month == 6 || month == 9 || month == 11) ? 30
                                                                             : 31;
  return date(year, month, static_cast<int>(d.between(1, last)));
}

// One loan's fields, numbered N.
std::string loan(Draw& d, int n) {
  static const char* const kClasses[] = {"KN", "KF", "KE", "KQ", "KX", "KS", "KV"};
  static const char* const kModes[] = {"\"A\"", "\"V\"", "\"A\"", "\"V\"", "\"v\"", "\"\"", "\"B\""};
  static const char* const kCalendars[] = {"\"J\"", "\"\"", "\"X\"", "\"C\"", "\"c\"", "\" J\"", "\"j\"", "\"J \""};
  char id[32];
  std::snprintf(id, sizeof id, "%07d", n);
  std::string text = R"({"EMPLEADO": "E)" + std::string(id) + R"(", "PRESTAMO": "R-)" + id + R"(", "CODIGO": ")" +
                     d.pick(kClasses) + "\"";
  // The loan value: small ones put the interest above it (a reduction below 0).
  long long valor = d.chance(10) ? 0 : d.chance(25) ? d.between(100, 300000) : d.between(10000, 30000000);
  if (d.chance(3)) valor = -valor;
  text += ", \"VALOR\": " + amount(valor);
  text += ", \"Pag_Interes\": " + std::string(d.pick(kModes));
  long long rate = d.between(0, 6000);
  if (d.chance(5)) rate = -rate;
  text += ", \"I\": " + amount(rate);
  text += ", \"Calendar\": " + std::string(d.pick(kCalendars));
  if (!d.chance(20)) text += ", \"F_Ult_Int\": " + some_date(d);
  if (d.chance(60)) text += ", \"F_Ini_Int\": " + some_date(d);
  static const char* const kPeriods[] = {"0", "15", "30", "31", "60", "90"};
  if (d.chance(70)) {
    text += ", \"Per_I\": " + std::string(d.pick(kPeriods));
  } else {
    text += ", \"Per_I\": " + std::to_string(d.between(-60, 120));
  }
  if (!d.chance(30)) text += ", \"Tasa_Seg\": " + amount(d.between(1, 250));
  long long balance = d.chance(5) ? 0 : d.between(1, 30000000);
  if (d.chance(3)) balance = -balance;
  text += ", \"balance\": " + amount(balance) + "}";
  return text;
}

}  // namespace

std::string random_scenario(int loans, std::uint32_t seed) {
  Draw d(seed);
  std::string text = R"json({
  "periods": [{"id": "2026-01", "F_Ini": "2026-01-01", "F_Fin": "2026-01-31"},
              {"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"},
              {"id": "2028-02", "F_Ini": "2028-02-01", "F_Fin": "2028-02-29"},
              {"id": "2026-04h", "F_Ini": "2026-04-01", "F_Fin": "2026-04-15"}],
  "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1},
                    {"id": "Q", "Dias_P": 15.5, "Fac_Seg_N": 3, "Fac_Seg_D": 2},
                    {"id": "Z", "Dias_P": 31, "Fac_Seg_N": 1, "Fac_Seg_D": 0}],
  "loan_classes": [{"CODIGO": "KN", "Cpt_Int": "INTN", "Cpt_Seg": "SEGN"},
                   {"CODIGO": "KF", "Cpt_Int": "INTF", "Cpt_Seg": "SEGF", "Vlr_Min_Seg": 5000},
                   {"CODIGO": "KE", "Cpt_Int": "INTE", "Cpt_Seg": "INTESEG"},
                   {"CODIGO": "KQ", "Cpt_Int": "INTQ", "Cpt_Seg": "INTQ"},
                   {"CODIGO": "KX", "Cpt_Int": "INTX", "Cpt_Seg": "SEGX", "Vlr_I_Exc": 500.5},
                   {"CODIGO": "KS", "Cpt_Seg": "SEGS"},
                   {"CODIGO": "KV", "Cpt_Int": "INTV"}],
  "concept_variables": [{"concept": "INTN", "key": "MSP:TpCalcInt", "value": "N"},
                        {"concept": "INTF", "key": "MSP:TpCalcInt", "value": "F"},
                        {"concept": "INTQ", "key": "MSP:TpCalcInt", "value": "n"},
                        {"concept": "INTX", "key": "MSP:TpCalcInt", "value": "F"},
                        {"concept": "SEGN", "key": "Seguro", "value": "S"},
                        {"concept": "SEGF", "key": "Seguro", "value": "N"},
                        {"concept": "INTESEG", "key": "Seguro", "value": "s"},
                        {"concept": "INTQ", "key": "Seguro", "value": "S"},
                        {"concept": "SEGS", "key": "Seguro", "value": "N"}],
  "loans": [)json";
  for (int n = 1; n <= loans; ++n) text += (n > 1 ? ",\n    " : "\n    ") + loan(d, n);
  text += "\n  ]\n}\n";
  return text;
}

int check_loans(int fallback) {
  const char* text = std::getenv("ZENDRA_CHECK_LOANS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : fallback;
}

}  // namespace zendra::workbench::testing
