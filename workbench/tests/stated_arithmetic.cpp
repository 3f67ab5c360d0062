// SPDX-License-Identifier: Apache-2.0
// The checks of stated arithmetic. Each statement an explanation writes is
// matched by a pattern of its own and recomputed from the printed numbers:
// reals with the host's arithmetic, rounding to whole units as the host
// does it (15 significant digits, then halves away from zero), dates as
// day numbers; then the lines are held to each other (a value a step gives
// is the value the next step takes in). A comparison's rows are recomputed
// with a decimal subtraction on 128-bit integers.
#include "workbench/tests/stated_arithmetic.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>

#include "workbench/output/money.h"

namespace zendra::workbench::testing {

void Checked::count(const std::string& kind, int numbers_in_it, bool holds, const std::string& line) {
  ++equations;
  numbers += numbers_in_it;
  ++by_kind[kind];
  if (!holds) problems.push_back(kind + " does not hold: " + line);
}

namespace {

// ---- numbers as printed ---------------------------------------------------------

// The real a printed number shows (inf, nan included).
double num(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// VALUE as the host writes a real: %.15g, negative zero as 0, NaN as nan.
std::string g15(double value) {
  if (std::isnan(value)) return "nan";
  if (value == 0) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// VALUE rounded to whole units the host's way: its 15 significant digits,
// then halves away from zero; past 1e15 its binary value directly.
double host_round(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e15) return std::round(value);
  char text[64];
  std::snprintf(text, sizeof text, "%.14e", value);
  return std::round(std::strtod(text, nullptr));
}

// VALUE truncated toward zero into 32 bits: NaN 0, beyond the range its limit.
double truncated(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647.0;
  if (value <= -2147483648.0) return -2147483648.0;
  return std::trunc(value);
}

// The day number of an ISO date (1 January of year 1 is day 1), 0 for "no date".
std::int64_t day(const std::string& text) {
  if (text == "no date") return 0;
  int y = 0;
  unsigned m = 0, d = 0;
  if (std::sscanf(text.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return std::numeric_limits<std::int64_t>::min();
  const std::chrono::sys_days days = std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d};
  return days.time_since_epoch().count() + 719163;
}

// A day number as a line shows a date worked out from others: "no date" below 1.
std::int64_t shown_day(std::int64_t day_number) { return day_number < 1 ? 0 : day_number; }

// ---- explanations -----------------------------------------------------------------

const std::string kR = R"((-?(?:inf|nan|[0-9]+(?:\.[0-9]+)?(?:e[-+][0-9]+)?)))";
const std::string kD = R"(([0-9]{4}-[0-9]{2}-[0-9]{2}|no date))";
const std::string kW = R"((-?[0-9]+))";

// A pattern with {R}, {D} and {W} standing for a real, a date and a whole
// number, each a group.
std::regex pattern(std::string form) {
  for (const auto& [mark, group] : {std::pair{"{R}", &kR}, std::pair{"{D}", &kD}, std::pair{"{W}", &kW}}) {
    for (std::size_t at = form.find(mark); at != std::string::npos; at = form.find(mark, at + group->size())) {
      form.replace(at, 3, *group);
    }
  }
  return std::regex(form);
}

// What the lines of one explanation have said so far, to hold later lines to.
struct Said {
  bool insurance = false;                  // in the insurance part
  std::optional<double> vlr;               // VlrInt$ as the last step left it
  std::optional<double> sld_ttl, prc_int;  // as their lines gave them
  std::string prc_text;
  std::optional<double> dia_int;  // the day difference of step 7
  std::optional<double> months;   // the interest days on the calendar's basis
  std::optional<double> premium;  // the premium worked out
  std::optional<double> valor, balance;
  std::optional<std::int64_t> insurance_days;
};

struct Patterns {
  std::regex loan = pattern(R"(^  loan: MSP:VALOR {R}, .* balance {R}$)");
  std::regex period_days =
      pattern(R"(period days: DiaPrd# = CPR:F_Fin - CPR:F_Ini \+ 1 = {D} - {D} \+ 1 = {W}; TNM:Dias_P {R} )"
              R"((?:is below that, so DiaPrd# = (?:trunc\({R}\) = )?{W}|is not below it(?:, so DiaPrd# = {W})?)$)");
  std::regex payroll_days = pattern(R"(DiaPrd# = trunc\(TNM:Dias_P\) = trunc\({R}\) = {W}$)");
  std::regex balance =
      pattern(R"(SldTtl\$ = round\((?:balance|Saldo\$) - CMP:Vlr_I_Exc\) = round\({R} - {R}\) = {R}$)");
  std::regex year = pattern(R"(is (not )?"J"[^,]*, so DiaAno\$ = {R})");
  std::regex fraction = pattern(R"(PrcInt\$ = MSP:I / 100 / DiaAno\$ x DiaInt\$ = {R} / 100 / {R} x {R} = {R}$)");
  std::regex interest = pattern(
      R"(interest = round\(SldTtl\$ x PrcInt\$\) = round\({R} x {R}\) = {R}( = VlrInt\$|; not above 0, so VlrInt\$ = 0)$)");
  std::regex floor = pattern(R"(VlrInt\$ {R} is (above 0 and stays|not above 0, so VlrInt\$ =) {R}$)");
  std::regex period_interest = pattern(R"(the interest of the period: VlrInt\$ = {R}$)");
  std::regex excess =
      pattern(R"(the period ends on {D}, (?:in February on day 28 or later, so DiasExc# = 30 - {W} = {W}|)"
              R"(not on 28 or 29 February, so DiasExc# = {W})$)");
  std::regex due =
      pattern(R"(next interest date MSP:F_Ult_Int \+ MSP:Per_I = {D} \+ {W} = {D}; due limit CPR:F_Fin \+ DiasExc# = )"
              R"({D} \+ {W} = {D}; the next date is (not later|later))");
  std::regex last_day =
      pattern(R"(the earlier of CPR:F_Fin {D} and CPR:F_Ini \+ DiaPrd# - 1 = {D} \+ {W} - 1(?: = {D})?: {D} )"
              R"(\(DiaPrd# {W} is the period's (?:{W} days capped at TNM:Dias_P {R}|days)\)$)");
  std::regex difference = pattern(R"(DiaInt\$ = FchFnlInt\$ - MSP:F_Ult_Int = {D} - {D} = {R}$)");
  std::regex actual = pattern(R"(keeps the actual days: {R}$)");
  std::regex months =
      pattern(R"(counts 30-day months: \({W} - {W}\) x 360 \+ \({W} - {W}\) x 30 \+ \({W} - {W}\) = {R}$)");
  std::regex reduction =
      pattern(R"(R = round\(\(MSP:VALOR - VlrInt\$\) x PrcInt\$\) = round\(\({R} - {R}\) x {R}\) = {R})"
              R"((, below 0: no reduction, so VlrInt\$ stays {R}|; VlrInt\$ = VlrInt\$ - R = {R} - {R} = {R}))"
              R"((, which is not above 0, so nothing is posted)? \(this step writes no trace line\)$)");
  std::regex base = pattern(R"(so BaseSeg\$ = (SldTtl\$|MSP:VALOR) = {R}$)");
  std::regex premium =
      pattern(R"(\(TNM:Fac_Seg_D x 1000\) = {R} / 100 x {R} x {W} x {R} / \({R} x 1000\)( = {R} \(not rounded\)|)"
              R"(: TNM:Fac_Seg_D is 0, so the premium is 0|, which is not above 0)$)");
  std::regex posted = pattern(R"(^  posted: \S+ {R}$)");
};

// True when the two reals are the same value (NaN the same as NaN).
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// True when M matched group I.
bool has(const std::smatch& m, std::size_t i) { return m[i].matched; }
double real(const std::smatch& m, std::size_t i) { return num(m[i].str()); }
std::int64_t date(const std::smatch& m, std::size_t i) { return day(m[i].str()); }

// Checks one line of an explanation.
void check_line(const Patterns& p, const std::string& line, Said& said, Checked& c) {
  std::smatch m;
  if (line == "Insurance") said.insurance = true;
  if (std::regex_search(line, m, p.loan)) {
    said.valor = real(m, 1);
    said.balance = real(m, 2);
    return;
  }
  if (std::regex_search(line, m, p.period_days)) {
    const std::int64_t count = date(m, 1) - date(m, 2) + 1;
    const double dias_p = real(m, 4);
    bool holds = count == std::stoll(m[3]);
    auto days = static_cast<double>(count);
    if (has(m, 6)) {  // below
      days = std::stod(m[6]);
      holds = holds && dias_p < static_cast<double>(count) && days == truncated(dias_p) &&
              (!has(m, 5) || same(real(m, 5), dias_p));
    } else {
      holds = holds && !(dias_p < static_cast<double>(count)) && (!has(m, 7) || std::stoll(m[7]) == count);
    }
    if (said.insurance) said.insurance_days = static_cast<std::int64_t>(days);
    c.count("period days", 6, holds, line);
    return;
  }
  if (std::regex_search(line, m, p.payroll_days)) {
    c.count("P2 payroll days", 2, truncated(real(m, 1)) == real(m, 2), line);
    return;
  }
  if (std::regex_search(line, m, p.balance)) {
    said.sld_ttl = real(m, 3);
    c.count("balance SldTtl$", 3, same(host_round(real(m, 1) - real(m, 2)), real(m, 3)), line);
    return;
  }
  if (std::regex_search(line, m, p.year)) {
    c.count("year DiaAno$", 1, real(m, 2) == (has(m, 1) ? 360 : 365.25), line);
  }
  if (std::regex_search(line, m, p.fraction)) {
    const double f = real(m, 1) / 100 / real(m, 2) * real(m, 3);
    bool holds = g15(f) == m[4].str();
    if (said.months) holds = holds && same(*said.months, real(m, 3));
    said.prc_int = real(m, 4);
    said.prc_text = m[4].str();
    c.count("PrcInt$", 4, holds, line);
    return;
  }
  if (std::regex_search(line, m, p.interest)) {
    const double v = real(m, 3);
    bool holds = same(host_round(real(m, 1) * real(m, 2)), v);
    if (said.sld_ttl) holds = holds && same(*said.sld_ttl, real(m, 1));
    if (!said.prc_text.empty()) holds = holds && said.prc_text == m[2].str();
    if (has(m, 4)) {
      const bool above = m[4].str() == " = VlrInt$";
      // The method by period states its floor on a line of its own.
      if (line.find("[D6]") != std::string::npos) holds = holds && (above == (v > 0));
      said.vlr = v > 0 ? v : 0;
    }
    c.count("interest round(SldTtl$ x PrcInt$)", 3, holds, line);
    return;
  }
  if (std::regex_search(line, m, p.floor)) {
    const double before = real(m, 1), after = real(m, 3);
    const bool above = m[2].str() == "above 0 and stays";
    c.count("P6 floor", 2, above ? before > 0 && same(after, before) : !(before > 0) && after == 0, line);
    said.vlr = after;
    return;
  }
  if (std::regex_search(line, m, p.period_interest)) {
    c.count("P8 interest", 1, !said.vlr || same(*said.vlr, real(m, 1)), line);
    said.vlr = real(m, 1);
    return;
  }
  if (std::regex_search(line, m, p.excess)) {
    const std::int64_t end = date(m, 1);
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{end - 719163}}};
    const bool late_february = ymd.month() == std::chrono::February && unsigned(ymd.day()) >= 28;
    bool holds = false;
    if (has(m, 2)) {
      holds = late_february && std::stoll(m[2]) == unsigned(ymd.day()) && std::stoll(m[3]) == 30 - std::stoll(m[2]);
    } else {
      holds = !late_february && std::stoll(m[4]) == 0;
    }
    c.count("D2 DiasExc#", 3, holds, line);
    return;
  }
  if (std::regex_search(line, m, p.due)) {
    const std::int64_t next = date(m, 1) + std::stoll(m[2]);
    const std::int64_t limit = date(m, 4) + std::stoll(m[5]);
    const bool later = m[7].str() == "later";
    c.count("D2 due test", 6,
            shown_day(next) == date(m, 3) && shown_day(limit) == date(m, 6) && later == (next > limit), line);
    return;
  }
  if (std::regex_search(line, m, p.last_day)) {
    const std::int64_t covered = date(m, 2) + std::stoll(m[3]) - 1;
    bool holds = (!has(m, 4) || shown_day(covered) == date(m, 4)) && date(m, 5) == std::min(date(m, 1), covered) &&
                 m[3].str() == m[6].str();
    if (has(m, 7)) holds = holds && std::stoll(m[6]) < std::stoll(m[7]) && truncated(real(m, 8)) == std::stod(m[6]);
    c.count("D4 FchFnlInt$", 6, holds, line);
    return;
  }
  if (std::regex_search(line, m, p.difference)) {
    said.dia_int = real(m, 3);
    c.count("D4 DiaInt$", 3, static_cast<double>(date(m, 1) - date(m, 2)) == real(m, 3), line);
    return;
  }
  if (std::regex_search(line, m, p.actual)) {
    said.months = real(m, 1);
    c.count("D5 actual days", 1, !said.dia_int || same(*said.dia_int, real(m, 1)), line);
    return;
  }
  if (std::regex_search(line, m, p.months)) {
    const auto w = [&](std::size_t i) { return std::stoll(m[i]); };
    said.months = real(m, 7);
    c.count("D5 30-day months", 7,
            static_cast<double>((w(1) - w(2)) * 360 + (w(3) - w(4)) * 30 + (w(5) - w(6))) == real(m, 7), line);
    return;
  }
  if (std::regex_search(line, m, p.reduction)) {
    const double valor = real(m, 1), vlr = real(m, 2), r = real(m, 4);
    bool holds = same(host_round((valor - vlr) * real(m, 3)), r);
    if (said.valor) holds = holds && same(*said.valor, valor);
    if (said.vlr) holds = holds && same(*said.vlr, vlr);
    if (!said.prc_text.empty()) holds = holds && said.prc_text == m[3].str();
    double left = vlr;
    if (has(m, 6)) {
      holds = holds && r < 0 && same(real(m, 6), vlr);
    } else {
      left = real(m, 9);
      holds = holds && !(r < 0) && same(real(m, 7), vlr) && same(real(m, 8), r) && same(vlr - r, left);
    }
    holds = holds && (has(m, 10) == !(left > 0));
    said.vlr = left;
    c.count("reduction R", 6, holds, line);
    return;
  }
  if (std::regex_search(line, m, p.base)) {
    const bool on_balance = m[1].str() == "SldTtl$";
    const std::optional<double> expected = on_balance ? said.balance : said.valor;
    c.count("insurance base", 1, !expected || same(*expected, real(m, 2)), line);
    return;
  }
  if (std::regex_search(line, m, p.premium)) {
    const double value = real(m, 1) / 100 * real(m, 2) * std::stod(m[3]) * real(m, 4) / (real(m, 5) * 1000);
    bool holds = !said.insurance_days || *said.insurance_days == std::stoll(m[3]);
    const std::string how = m[6].str();
    if (has(m, 7)) {
      holds = holds && g15(value) == m[7].str() && value > 0;
      said.premium = real(m, 7);
    } else if (how.find("is 0") != std::string::npos) {
      holds = holds && real(m, 5) == 0;
    } else {
      holds = holds && !(value > 0 && std::isfinite(value));
    }
    c.count("premium", 6, holds, line);
    return;
  }
  if (std::regex_search(line, m, p.posted)) {
    const std::optional<double>& expected = said.insurance ? said.premium : said.vlr;
    c.count("posted", 1, real(m, 1) > 0 && (!expected || same(*expected, real(m, 1))), line);
    return;
  }
  if (line.rfind("  posted: nothing", 0) == 0) {
    const std::optional<double>& expected = said.insurance ? said.premium : said.vlr;
    c.count("posted nothing", 0, !expected || !(*expected > 0), line);
  }
}

// ---- comparisons ------------------------------------------------------------------

// The fields of one CSV line (quoted fields with "" inside).
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (quoted) {
      if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        fields.back() += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      fields.emplace_back();
    } else {
      fields.back() += ch;
    }
  }
  return fields;
}

// A 128-bit whole number, wide enough for two amounts' exact difference.
__extension__ using Wide = __int128;

// A decimal: MANTISSA x 10^EXPONENT.
struct Decimal {
  Wide mantissa = 0;
  int exponent = 0;
};

// The decimal TEXT writes ("-1.25e-07", "12", ""), "" for 0.
std::optional<Decimal> decimal(const std::string& text) {
  Decimal d;
  bool negative = false, point = false;
  int digits = 0;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      point = true;
      continue;
    }
    if (text[i] < '0' || text[i] > '9' || ++digits > 36) return std::nullopt;
    d.mantissa = d.mantissa * 10 + (text[i] - '0');
    if (point) --d.exponent;
  }
  if (i < text.size()) d.exponent += std::atoi(text.c_str() + i + 1);
  if (negative) d.mantissa = -d.mantissa;
  return d;
}

// A less B exactly, read back as the nearest real; nothing when the exact
// difference does not fit the check's 128 bits.
std::optional<double> decimal_less(const std::string& a, const std::string& b) {
  auto x = decimal(a), y = decimal(b);
  if (!x || !y) return std::nullopt;
  const int e = std::min(x->exponent, y->exponent);
  for (Decimal* d : {&*x, &*y}) {
    for (; d->exponent > e; --d->exponent) {
      if (d->mantissa > std::numeric_limits<std::int64_t>::max() * Wide{1000000000} ||
          -d->mantissa > std::numeric_limits<std::int64_t>::max() * Wide{1000000000})
        return std::nullopt;
      d->mantissa *= 10;
    }
  }
  Wide v = x->mantissa - y->mantissa;
  const bool negative = v < 0;
  if (negative) v = -v;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return std::strtod(((negative ? "-" : "") + digits + "e" + std::to_string(e)).c_str(), nullptr);
}

// VALUE's shortest text that reads back as it.
std::string shortest(double value) {
  for (int precision = 1; precision <= 17; ++precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value) return text;
  }
  return g15(value);
}

// VALUE as a table shows an amount: to the cent.
std::string cents(double value) { return money_text(value, kDefaultDecimals); }

// The words of a table line split at runs of spaces.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A percent as the table shows it.
std::string percent_shown(const std::string& csv_percent) {
  if (csv_percent.empty()) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%+.2f%%", num(csv_percent));
  return text;
}

// The lines of TEXT.
std::vector<std::string> lines_in(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

void check_explanation(const std::string& text, Checked& checked) {
  static const Patterns p;
  Said said;
  for (const std::string& line : lines_in(text)) {
    if (line == "Service calls") break;
    check_line(p, line, said, checked);
  }
}

void check_comparison(const std::string& csv, const std::string& json, const std::string& table, Checked& checked) {
  const std::vector<std::string> csv_lines = lines_in(csv);
  const nlohmann::json doc = nlohmann::json::parse(json);
  const auto& rows = doc["rows"];
  // The table's rows: after its column header, up to the blank line.
  const std::vector<std::string> table_lines = lines_in(table);
  std::size_t at = 0;
  while (at < table_lines.size() && table_lines[at].rfind("PRESTAMO", 0) != 0) ++at;
  ++at;
  if (csv_lines.size() != rows.size() + 1) checked.problems.emplace_back("the CSV and the JSON have not the same rows");
  std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> sums;  // code: from, to
  for (std::size_t i = 0; i + 1 < csv_lines.size() && i < rows.size(); ++i) {
    const std::string& line = csv_lines[i + 1];
    const std::vector<std::string> f = csv_fields(line);
    const auto& row = rows[i];
    const std::string &from = f[3], &to = f[4], &change = f[5], &percent = f[6], &status = f[7];
    // The change: the exact difference of the two amounts as written.
    const auto exact = decimal_less(to.empty() ? "0" : to, from.empty() ? "0" : from);
    checked.count("row change", 3, exact && *exact == num(change), line);
    // The percent: the change over the earlier amount, to the last bits.
    if (!from.empty() && num(from) != 0) {
      const long double q = static_cast<long double>(num(change)) / num(from) * 100;
      checked.count("row percent", 3, std::fabs(static_cast<long double>(num(percent)) - q) <= std::fabs(q) * 1e-15L,
                    line);
    } else {
      checked.count("row percent", 1, percent.empty(), line);
    }
    const std::string expected = from.empty()           ? "new"
                                 : to.empty()           ? "ended"
                                 : num(from) == num(to) ? "same"
                                                        : "changed";
    checked.count("row status", 2, status == expected, line);
    // The same numbers in the JSON and the table.
    const auto json_is = [&](const char* key, const std::string& text) {
      return text.empty() ? row[key].is_null() : row[key].get<double>() == num(text);
    };
    checked.count("row in JSON", 3, json_is("from", from) && json_is("to", to) && json_is("change", change), line);
    const std::vector<std::string> w =
        at + i < table_lines.size() ? words(table_lines[at + i]) : std::vector<std::string>{};
    // The table shows amounts to the cent.
    const auto shown = [](const std::string& text) { return text.empty() ? std::string("-") : cents(num(text)); };
    checked.count("row in the table", 4,
                  w.size() >= 8 && w[0] == f[0] && w[3] == shown(from) && w[4] == shown(to) &&
                      w[5] == cents(num(change)) && w[6] == percent_shown(percent) && w[7] == status,
                  line);
    auto& sum = sums[f[2]];
    if (!from.empty()) sum.first.push_back(num(from));
    if (!to.empty()) sum.second.push_back(num(to));
  }
  // The totals: each code's sums, exactly, and their change.
  std::size_t totals_at = 0;
  while (totals_at < table_lines.size() && table_lines[totals_at] != "Totals") ++totals_at;
  for (const auto& [code, total] : doc["totals"].items()) {
    const auto exact_sum = [](const std::vector<double>& values) {
      // Two doubles sum exactly into a rounded part and an error part;
      // folded in order of size, the parts stay exact to far below a unit
      // in the last place of the total.
      long double high = 0, low = 0;
      for (const double v : values) {
        const long double s = high + v;
        low += (std::fabs(high) >= std::fabs(v)) ? (high - s) + v : (v - s) + high;
        high = s;
      }
      return static_cast<double>(high + low);
    };
    const auto& sum = sums[code];
    const double from = total["from"].get<double>(), to = total["to"].get<double>();
    const std::string line = code + " " + total.dump();
    checked.count("total sums", 2, from == exact_sum(sum.first) && to == exact_sum(sum.second), line);
    const auto exact = decimal_less(shortest(to), shortest(from));
    checked.count("total change", 3, exact && *exact == total["change"].get<double>(), line);
    bool in_table = false;
    for (std::size_t i = totals_at; i < table_lines.size(); ++i) {
      const std::vector<std::string> w = words(table_lines[i]);
      in_table = in_table || (w.size() == 4 && w[0] == code && w[1] == cents(from) && w[2] == cents(to) &&
                              w[3] == cents(total["change"].get<double>()));
    }
    checked.count("total in the table", 3, in_table, line);
  }
}

}  // namespace zendra::workbench::testing
