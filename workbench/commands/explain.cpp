// SPDX-License-Identifier: Apache-2.0
// The explanation of one loan.
//
// Order of the text: the inputs; the interest (gate, method, steps, posting);
// the insurance (gate, threshold, days, balance, base, premium, posting); the
// loan fields written; the service calls; the raw trace lines.
//
// Every decision the text names is the module's own rule (zendra/rules.hpp)
// called on the loan's values, and every step value is read by name from the
// module's trace lines (zendra/trace_lines.hpp); only the formulas are
// written out here, with the numbers put in. The one step that writes no
// line, the reduction of mode "V", is the module's rule called on the loan's
// value and the lines' numbers, and a skipped step reads as skipped. Which
// posting is the interest and which the insurance comes from
// host/deduction_kind.
#include "workbench/commands/explain.h"

#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

#include "workbench/book/history.h"
#include "workbench/book/runs.h"
#include "workbench/commands/commands.h"
#include "workbench/host/deduction_kind.h"
#include "workbench/host/session.h"
#include "workbench/output/text_forms.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"
#include "zendra/rules.hpp"
#include "zendra/runtime.hpp"

namespace zendra::workbench {
namespace {

namespace tl = trace_lines;
using tl::D1;
using tl::D2;
using tl::D3;
using tl::D4;
using tl::D5;
using tl::D6;
using tl::P1;
using tl::P2;
using tl::P3;
using tl::P4;
using tl::P5;
using tl::P6;
using tl::P7;
using tl::P8;

// The number a trace value shows; NaN when it shows none.
double number(const std::string& text) {
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? value : std::numeric_limits<double>::quiet_NaN();
}

// The civil date a trace value dd.mm.yyyy shows.
std::optional<runtime::CivilDate> dotted_date(const std::string& text) {
  unsigned day = 0, month = 0;
  long long year = 0;
  if (std::sscanf(text.c_str(), "%2u.%2u.%lld", &day, &month, &year) != 3) return std::nullopt;
  if (!runtime::is_valid_date(year, month, day)) return std::nullopt;
  return runtime::CivilDate{year, month, day};
}

// A date as the lines show it, or "no date" for the empty one.
std::string shown_date(const std::string& text) { return text.empty() ? "no date" : display_date(text); }

// DAY_NUMBER as the host writes it, or "no date" below 1.
std::string shown_date(std::int64_t day_number) { return day_number > 0 ? display_date(day_number) : "no date"; }

// The days of period P before the payroll type's cap: the count no cap
// touches (a NaN cap never caps).
std::int32_t uncapped_days(const Period& p) {
  return rules::period_days(p.F_Ini, p.F_Fin, std::numeric_limits<double>::quiet_NaN());
}

// Reads RECORD as the first line of LINES (a tuple of line types), from the
// one at FROM on, whose shape it has: its place in LINES, its name and its
// slots' texts; nothing when it has none of their shapes.
struct ReadLine {
  std::size_t at;
  std::string_view name;
  std::vector<std::string> values;
};
template <class Lines, std::size_t... I>
std::optional<ReadLine> read_line(std::string_view record, std::size_t from, std::index_sequence<I...>) {
  std::optional<ReadLine> read;
  const auto attempt = [&](std::size_t at, auto line) {
    using Line = decltype(line);
    if (read || at < from) return;
    if (const auto values = tl::split<Line>(record)) read = ReadLine{at, Line::kName, {values->begin(), values->end()}};
  };
  (attempt(I, std::tuple_element_t<I, Lines>{}), ...);
  return read;
}
template <class Lines>
std::optional<ReadLine> read_line(std::string_view record, std::size_t from) {
  return read_line<Lines>(record, from, std::make_index_sequence<std::tuple_size_v<Lines>>{});
}

class Explainer {
 public:
  Explainer(std::FILE* out, const Loan& loan, const LoanClass& c, const Period& p, const PayrollType& t,
            const std::vector<ConceptVariable>& variables)
      : out_(out), loan_(loan), class_(c), period_(p), type_(t), variables_(variables) {}

  void say(const std::string& text, int indent = 2) { out_.line(text, indent); }
  void heading(const char* text) { out_.heading(text); }

  void inputs() {
    const Loan& l = loan_;
    out_.title("Loan " + name_of(l.PRESTAMO) + " of employee " + name_of(l.EMPLEADO) + ", loan class " +
               name_of(l.CODIGO));
    say("period " + name_of(period_.id) + ": CPR:F_Ini " + shown_date(period_.F_Ini) + ", CPR:F_Fin " +
        shown_date(period_.F_Fin));
    say("payroll type " + name_of(type_.id) + ": TNM:Dias_P " + host_real(type_.Dias_P) + ", TNM:Fac_Seg_N " +
        host_real(type_.Fac_Seg_N) + ", TNM:Fac_Seg_D " + host_real(type_.Fac_Seg_D));
    say("loan: MSP:VALOR " + host_real(l.VALOR) + ", MSP:I " + host_real(l.I) + ", MSP:Pag_Interes " +
        in_quotes(l.Pag_Interes) + ", MSP:Calendar " + in_quotes(l.Calendar) + ", MSP:F_Ini_Int " +
        shown_date(l.F_Ini_Int) + ", MSP:F_Ult_Int " + shown_date(l.F_Ult_Int) + ", MSP:Per_I " +
        std::to_string(l.Per_I) + ", MSP:Tasa_Seg " + host_real(l.Tasa_Seg) + ", balance " + host_real(l.balance));
    say("loan class: CMP:Cpt_Int " + in_quotes(class_.Cpt_Int) + ", CMP:Vlr_I_Exc " + host_real(class_.Vlr_I_Exc) +
        ", CMP:Cpt_Seg " + in_quotes(class_.Cpt_Seg) + ", CMP:Vlr_Min_Seg " + host_real(class_.Vlr_Min_Seg));
  }

  // The interest part: the gate, the method and its steps, what was POSTED.
  void interest(const Traced& t, const std::optional<Posting>& posted) {
    heading("Interest");
    if (!interest_gate()) return;
    const std::string type = variable_answer(variables_, class_.Cpt_Int, rules::kKeyTpCalcInt);
    const std::string kept(rules::short_text(type));
    std::string why = "calculation type: MSP:TpCalcInt of " + in_quotes(class_.Cpt_Int) + " is " + in_quotes(type);
    if (kept != type) why += ", kept as its first four characters " + in_quotes(kept);
    if (t.by_period) {
      say(why + ", which reads as \"N\" (clipped and upper-cased): the interest method by period ran");
      say("trace switch: on for this explanation");
      by_period(t);
    } else if (t.by_dates) {
      say(why + ", which does not read as \"N\" (clipped and upper-cased): the interest method by dates ran");
      say("trace switch: on for this explanation");
      by_dates(t, posted);
    } else {
      say(why);
      say("the trace lines do not show which method ran; see the raw lines below");
    }
    if (!t.all_read) say("a trace line does not have the expected shape; the steps above stop before it");
    if (posted) {
      say("posted: " + posted->Concepto + " " + host_real(posted->Valor));
    } else {
      say("posted: nothing, as VlrInt$ is not above 0");
    }
  }

  // The insurance part, from its inputs and what was POSTED: it writes no trace.
  void insurance(const std::optional<Posting>& posted) {
    heading("Insurance");
    if (!insurance_gate() || !insurance_threshold()) return;
    const std::int32_t days = rules::period_days(period_.F_Ini, period_.F_Fin, type_.Dias_P);
    say(period_days_text(days));
    say("balance: O_SLDMSP(" + in_quotes(class_.CODIGO) + ", " + in_quotes(loan_.PRESTAMO) +
        ") = " + host_real(loan_.balance) + " = SldTtl$");
    const std::string flag = variable_answer(variables_, class_.Cpt_Seg, rules::kKeySeguro);
    const double base = rules::insurance_base(flag, loan_.balance, loan_.VALOR);
    say("base: Seguro of " + in_quotes(class_.Cpt_Seg) + " is " + in_quotes(flag) +
        (rules::insurance_on_balance(flag) ? ", which reads as \"S\", so BaseSeg$ = SldTtl$ = "
                                           : ", which does not read as \"S\", so BaseSeg$ = MSP:VALOR = ") +
        host_real(base));
    if (!rules::premium_due(loan_.balance)) {
      say("the balance is not above 0, so there is no premium");
      say("posted: nothing");
      return;
    }
    const std::string formula =
        "premium: VlrSeg$ = MSP:Tasa_Seg / 100 x BaseSeg$ x DiaPrd# x TNM:Fac_Seg_N / "
        "(TNM:Fac_Seg_D x 1000) = " +
        host_real(loan_.Tasa_Seg) + " / 100 x " + host_real(base) + " x " + std::to_string(days) + " x " +
        host_real(type_.Fac_Seg_N) + " / (" + host_real(type_.Fac_Seg_D) + " x 1000)";
    if (posted) {
      say(formula + " = " + host_real(posted->Valor) + " (not rounded)");
      say("posted: " + posted->Concepto + " " + host_real(posted->Valor));
    } else if (type_.Fac_Seg_D == 0) {
      say(formula + ": TNM:Fac_Seg_D is 0, so the premium is 0");
      say("posted: nothing");
    } else {
      say(formula + ", which is not above 0");
      say("posted: nothing");
    }
  }

  void loan_fields(const CallResult& r) {
    heading("Written into the loan");
    if (!r.fields_changed) {
      say("nothing: MSP:F_Ult_Int and MSP:Per_I are as they were");
      return;
    }
    if (r.F_Ult_Int != loan_.F_Ult_Int) {
      say("MSP:F_Ult_Int: " + shown_date(loan_.F_Ult_Int) + " -> " + shown_date(r.F_Ult_Int) +
          " (it was empty and took MSP:F_Ini_Int)");
    }
    if (r.Per_I != loan_.Per_I) {
      say("MSP:Per_I: " + std::to_string(loan_.Per_I) + " -> " + std::to_string(r.Per_I) +
          " (it was 0 and took DiaPrd#)");
    }
    say("(explain stores nothing; zendra run stores these into the loan)");
  }

 private:
  void step(int n, const char* line, const std::string& text) {
    say(std::to_string(n) + ". [" + line + "] " + text, 4);
  }

  // True when the interest gate opens; says which way it went.
  bool interest_gate() {
    const std::string_view pag = loan_.Pag_Interes;
    if (!rules::interest_gate(class_.Cpt_Int, pag)) {
      if (rules::is_blank(class_.Cpt_Int)) {
        say("gate closed: the loan class names no interest concept (CMP:Cpt_Int is empty), so no interest runs");
      } else {
        say("gate closed: the payment mode MSP:Pag_Interes is " + in_quotes(pag) +
            R"(; only "A" and "V" open it (case counts), so no interest runs)");
      }
      return false;
    }
    say("gate open: the loan class names the interest concept " + in_quotes(class_.Cpt_Int) +
        " and the payment mode MSP:Pag_Interes is " + in_quotes(pag));
    return true;
  }

  // True when the insurance gate opens; says which way it went.
  bool insurance_gate() {
    if (!rules::insurance_gate(class_.Cpt_Seg, loan_.Tasa_Seg)) {
      if (rules::is_blank(class_.Cpt_Seg)) {
        say("gate closed: the loan class names no insurance concept (CMP:Cpt_Seg is empty)");
      } else {
        say("gate closed: the insurance rate MSP:Tasa_Seg " + host_real(loan_.Tasa_Seg) + " is not above 0");
      }
      return false;
    }
    say("gate open: the loan class names the insurance concept " + in_quotes(class_.Cpt_Seg) +
        " and the insurance rate MSP:Tasa_Seg " + host_real(loan_.Tasa_Seg) + " is above 0");
    return true;
  }

  // True when the loan's value is above the class's insurance minimum; says
  // which way it went.
  bool insurance_threshold() {
    const std::string values = "MSP:VALOR " + host_real(loan_.VALOR);
    if (!rules::insurance_threshold(loan_.VALOR, class_.Vlr_Min_Seg)) {
      say("threshold: " + values + " is not above CMP:Vlr_Min_Seg " + host_real(class_.Vlr_Min_Seg) +
          ", so there is no premium and no service is asked");
      say("posted: nothing");
      return false;
    }
    say("threshold: " + values + " is above CMP:Vlr_Min_Seg " + host_real(class_.Vlr_Min_Seg) +
        ", so the premium is worked out");
    return true;
  }

  // The period's days as the insurance counts them, DAYS once capped.
  std::string period_days_text(std::int32_t days) const {
    const std::int32_t count = uncapped_days(period_);
    std::string text = "period days: DiaPrd# = CPR:F_Fin - CPR:F_Ini + 1 = " + shown_date(period_.F_Fin) + " - " +
                       shown_date(period_.F_Ini) + " + 1 = " + std::to_string(count);
    if (days != count) {
      text += "; TNM:Dias_P " + host_real(type_.Dias_P) + " is below that, so DiaPrd# = " + std::to_string(days);
    } else {
      text += "; TNM:Dias_P " + host_real(type_.Dias_P) + " is not below it";
    }
    return text;
  }

  // The steps of the interest by period, P1 to P8, as far as the lines go.
  void by_period(const Traced& t) {
    say("steps:");
    if (!t.has<P1>()) return;
    const std::int32_t count = uncapped_days(period_);
    const std::string& dias = t.value<P1>(P1::Dias_P);
    const std::string& dia_prd = t.value<P1>(P1::DiaPrd);
    std::string text = "period days: DiaPrd# = CPR:F_Fin - CPR:F_Ini + 1 = " + shown_date(period_.F_Fin) + " - " +
                       shown_date(period_.F_Ini) + " + 1 = " + std::to_string(count);
    if (rules::period_days(period_.F_Ini, period_.F_Fin, type_.Dias_P) != count) {
      text += "; TNM:Dias_P " + dias + " is below that, so DiaPrd# = trunc(" + dias + ") = " + dia_prd;
    } else {
      text += "; TNM:Dias_P " + dias + " is not below it, so DiaPrd# = " + dia_prd;
    }
    step(1, "P1", text);
    if (!t.has<P2>()) return;
    const std::string& days = t.value<P2>(P2::DiaPrd);
    if (rules::counts_payroll_days(loan_.Calendar)) {
      step(2, "P2",
           "calendar " + in_quotes(loan_.Calendar) +
               " reads as \"C\" (clipped and upper-cased), so DiaPrd# = trunc(TNM:Dias_P) = trunc(" +
               t.value<P2>(P2::Dias_P) + ") = " + days);
    } else {
      step(2, "P2", "calendar " + in_quotes(loan_.Calendar) + " does not read as \"C\", so DiaPrd# stays " + days);
    }
    if (!t.has<P3>()) return;
    step(3, "P3",
         "interest days DiaInt$ = DiaPrd# = " + days + "; the balance service O_SLDMSP(" + in_quotes(class_.CODIGO) +
             ", " + in_quotes(loan_.PRESTAMO) + ") answered " + host_real(loan_.balance) +
             "; SldTtl$ = round(balance - CMP:Vlr_I_Exc) = round(" + host_real(loan_.balance) + " - " +
             t.value<P3>(P3::Vlr_I_Exc) + ") = " + t.value<P3>(P3::SldTtl));
    if (!t.has<P4>()) return;
    step(4, "P4",
         std::string("calendar ") + in_quotes(loan_.Calendar) +
             (rules::actual_days(loan_.Calendar) ? " is \"J\"" : " is not \"J\"") + ", so DiaAno$ = " +
             t.value<P4>(P4::DiaAno) + "; PrcInt$ = MSP:I / 100 / DiaAno$ x DiaInt$ = " + t.value<P4>(P4::I) +
             " / 100 / " + t.value<P4>(P4::DiaAno) + " x " + t.value<P4>(P4::DiaInt) + " = " + t.value<P4>(P4::PrcInt));
    if (!t.has<P5>()) return;
    const std::string& before = t.value<P5>(P5::VlrInt);
    step(5, "P5",
         "interest = round(SldTtl$ x PrcInt$) = round(" + t.value<P5>(P5::SldTtl) + " x " + t.value<P5>(P5::PrcInt) +
             ") = " + before + " = VlrInt$");
    if (!t.has<P6>()) return;
    const std::string& after = t.value<P6>(P6::VlrInt);
    step(6, "P6",
         rules::interest_floor(number(before)) > 0 ? "VlrInt$ " + before + " is above 0 and stays " + after
                                                   : "VlrInt$ " + before + " is not above 0, so VlrInt$ = " + after);
    if (!t.has<P7>()) return;
    step(7, "P7",
         "capital instalment CuotaK$ = " + t.value<P7>(P7::CuotaK) +
             " (lowered only when above SldTtl$ + VlrInt$; nothing raises it above 0)");
    if (!t.has<P8>()) return;
    step(8, "P8", "the interest of the period: VlrInt$ = " + t.value<P8>(P8::VlrInt));
  }

  // The steps of the interest by dates, D1 to D6 and the reduction, as far
  // as the lines go.
  void by_dates(const Traced& t, const std::optional<Posting>& posted) {
    say("steps:");
    if (!t.has<D2>()) return;
    dates_start(t);
    if (!dates_due(t)) return;
    if (!t.has<D4>()) return;
    dates_days(t);
    if (!t.has<D5>()) return;
    dates_fraction(t);
    if (!t.has<D6>()) return;
    dates_interest(t, posted);
  }

  // Steps 1 to 3: the last interest date and period, filled in when empty,
  // and the balance.
  void dates_start(const Traced& t) {
    const std::string& f_ult = t.value<D2>(D2::F_Ult_Int);
    const std::string& per_i = t.value<D2>(D2::Per_I);
    step(1, "D2",
         !rules::has_last_interest(loan_.F_Ult_Int)
             ? "MSP:F_Ult_Int was empty, so it took MSP:F_Ini_Int: " +
                   (f_ult.empty() ? std::string("no date, as that is empty too") : shown_date(f_ult))
             : "last interest date MSP:F_Ult_Int = " + shown_date(f_ult));
    step(2, "D2",
         loan_.Per_I == 0 ? "MSP:Per_I was 0, so it took DiaPrd#, the period's days: " + per_i
                          : "interest period MSP:Per_I = " + per_i);
    if (t.has<D1>()) {
      step(3, "D1",
           "the balance service O_SLDMSP(" + in_quotes(class_.CODIGO) + ", " + in_quotes(loan_.PRESTAMO) +
               ") answered Saldo$ = " + t.value<D1>(D1::Saldo) + "; SldTtl$ = round(Saldo$ - CMP:Vlr_I_Exc) = round(" +
               t.value<D1>(D1::Saldo) + " - " + t.value<D1>(D1::Vlr_I_Exc) + ") = " + t.value<D1>(D1::SldTtl));
    }
  }

  // Steps 4 and 5: the February excess and the due test; true when interest
  // is due.
  bool dates_due(const Traced& t) {
    const std::string& f_ult = t.value<D2>(D2::F_Ult_Int);
    const std::string& f_fin = t.value<D2>(D2::F_Fin);
    const std::string& exc = t.value<D2>(D2::DiasExc);
    const auto end = dotted_date(f_fin);
    if (end && rules::february_excess(runtime::day_number(end->year, end->month, end->day)) != 0) {
      step(4, "D2",
           "the period ends on " + shown_date(f_fin) + ", in February on day 28 or later, so DiasExc# = 30 - " +
               std::to_string(end->day) + " = " + exc);
    } else {
      step(4, "D2", "the period ends on " + shown_date(f_fin) + ", not on 28 or 29 February, so DiasExc# = " + exc);
    }
    const std::string next = "next interest date MSP:F_Ult_Int + MSP:Per_I = " + shown_date(f_ult) + " + " +
                             t.value<D2>(D2::Per_I) + " = " + shown_date(t.value<D2>(D2::NextInterest)) +
                             "; due limit CPR:F_Fin + DiasExc# = " + shown_date(f_fin) + " + " + exc + " = " +
                             shown_date(t.value<D2>(D2::DueLimit));
    if (t.has<D3>()) {
      if (f_ult.empty()) {
        step(5, "D3",
             "MSP:F_Ult_Int holds no date, so there is no day to count interest from: no interest is "
             "due and VlrInt$ stays 0");
      } else {
        step(5, "D3", next + "; the next date is later, so no interest is due and VlrInt$ stays 0");
      }
      return false;
    }
    if (t.has<D4>()) step(5, "D2", next + "; the next date is not later, so interest is due");
    return true;
  }

  // Steps 6 and 7: the last day of interest and the day difference.
  void dates_days(const Traced& t) {
    const std::string& fch = t.value<D4>(D4::FchFnlInt);
    const std::string& f_ini = t.value<D4>(D4::F_Ini);
    const std::string& dia_prd = t.value<D4>(D4::DiaPrd);
    std::string earlier = "last interest day FchFnlInt$ = the earlier of CPR:F_Fin " +
                          shown_date(t.value<D2>(D2::F_Fin)) + " and CPR:F_Ini + DiaPrd# - 1 = " + shown_date(f_ini) +
                          " + " + dia_prd + " - 1";
    if (period_.F_Ini >= 1) {
      // The last day the capped period covers: the earlier of the two with
      // no period end to come first.
      const std::int32_t days = rules::period_days(period_.F_Ini, period_.F_Fin, type_.Dias_P);
      earlier += " = " + shown_date(rules::interest_end(period_.F_Ini, std::numeric_limits<std::int64_t>::max(), days));
    }
    const std::int32_t count = uncapped_days(period_);
    const bool capped = rules::period_days(period_.F_Ini, period_.F_Fin, type_.Dias_P) != count;
    step(6, "D4",
         earlier + ": " + shown_date(fch) + " (DiaPrd# " + dia_prd + " is the period's " +
             (capped ? std::to_string(count) + " days capped at TNM:Dias_P " + host_real(type_.Dias_P) : "days") + ")");
    step(7, "D4",
         "day difference DiaInt$ = FchFnlInt$ - MSP:F_Ult_Int = " + shown_date(fch) + " - " +
             shown_date(t.value<D4>(D4::F_Ult_Int)) + " = " + t.value<D4>(D4::DiaInt));
  }

  // Steps 8 and 9: the year and the days on the calendar's basis, and the
  // interest fraction.
  void dates_fraction(const Traced& t) {
    const std::string& dia_int = t.value<D5>(D5::DiaInt);
    const std::string& dia_ano = t.value<D5>(D5::DiaAno);
    if (rules::actual_days(loan_.Calendar)) {
      step(8, "D5",
           "calendar " + in_quotes(loan_.Calendar) + " is \"J\", so DiaAno$ = " + dia_ano +
               " and DiaInt$ keeps the actual days: " + dia_int);
    } else {
      std::string months = "calendar " + in_quotes(loan_.Calendar) +
                           " is not \"J\" (case and leading spaces count), so DiaAno$ = " + dia_ano +
                           " and DiaInt$ counts 30-day months";
      const auto to = dotted_date(t.value<D4>(D4::FchFnlInt));
      const auto from = dotted_date(t.value<D4>(D4::F_Ult_Int));
      if (to && from) {
        months += ": (" + std::to_string(to->year) + " - " + std::to_string(from->year) + ") x 360 + (" +
                  std::to_string(to->month) + " - " + std::to_string(from->month) + ") x 30 + (" +
                  std::to_string(to->day) + " - " + std::to_string(from->day) + ")";
      }
      step(8, "D5", months + " = " + dia_int);
    }
    step(9, "D5",
         "PrcInt$ = MSP:I / 100 / DiaAno$ x DiaInt$ = " + t.value<D5>(D5::I) + " / 100 / " + dia_ano + " x " + dia_int +
             " = " + t.value<D5>(D5::PrcInt));
  }

  // Steps 10 and 11: the interest, its floor, and the reduction of mode "V",
  // which writes no line: the reduction is the module's rule on the loan's
  // value and the line's numbers, and the value POSTED shows what it left.
  void dates_interest(const Traced& t, const std::optional<Posting>& posted) {
    const std::string& vlr = t.value<D6>(D6::VlrInt);
    const std::string& prc = t.value<D6>(D6::PrcInt);
    std::string interest =
        "interest = round(SldTtl$ x PrcInt$) = round(" + t.value<D6>(D6::SldTtl) + " x " + prc + ") = " + vlr;
    const double floored = rules::interest_floor(number(vlr));
    interest += floored > 0 ? " = VlrInt$" : "; not above 0, so VlrInt$ = 0";
    step(10, "D6", interest);
    if (rules::reduces_interest(loan_.Pag_Interes, loan_.VALOR)) {
      step(11, "-", reduction_text(t, floored, posted) + " (this step writes no trace line)");
    } else {
      step(11, "-", "no reduction: it applies only to payment mode \"V\" with MSP:VALOR above 0");
    }
  }

  // The reduction of mode "V" of an interest FLOORED, as T's lines and the
  // value POSTED show it: R and whether it was taken.
  std::string reduction_text(const Traced& t, double floored, const std::optional<Posting>& posted) const {
    // PrcInt$ as the module holds it: the line shows it to 15 digits, and the
    // rate, the year and the days it comes from exactly.
    const double fraction =
        rules::interest_fraction(loan_.I, number(t.value<D5>(D5::DiaAno)), number(t.value<D5>(D5::DiaInt)));
    const double r = rules::interest_reduction(loan_.VALOR, floored, fraction);
    std::string text = "payment mode \"V\" and MSP:VALOR " + host_real(loan_.VALOR) +
                       " above 0: R = round((MSP:VALOR - VlrInt$) x PrcInt$) = round((" + host_real(loan_.VALOR) +
                       " - " + host_real(floored) + ") x " + t.value<D6>(D6::PrcInt) + ") = " + host_real(r);
    if (!rules::reduction_taken(r)) {
      text += ", below 0: no reduction, so VlrInt$ stays " + host_real(floored);
      if (!posted) text += ", which is not above 0, so nothing is posted";
      return text;
    }
    const double left = posted ? posted->Valor : floored - r;
    text += "; VlrInt$ = VlrInt$ - R = " + host_real(floored) + " - " + host_real(r) + " = " + host_real(left);
    if (!posted) text += ", which is not above 0, so nothing is posted";
    return text;
  }

  ExplainWriter out_;
  const Loan& loan_;
  const LoanClass& class_;
  const Period& period_;
  const PayrollType& type_;
  const std::vector<ConceptVariable>& variables_;
};

// The interest's and the insurance's postings among POSTINGS, those of one
// call of LOAN of class C in PERIOD and TYPE.
std::pair<std::optional<Posting>, std::optional<Posting>> postings_of(const Loan& loan, const LoanClass& c,
                                                                      const Period& period, const PayrollType& type,
                                                                      const std::vector<ConceptVariable>& variables,
                                                                      const std::vector<Posting>& postings) {
  std::optional<Posting> interest, insurance;
  const std::vector<DeductionKind> kinds = posting_kinds(loan, c, period, type, variables, postings.size());
  for (std::size_t i = 0; i < postings.size(); ++i) {
    (kinds[i] == DeductionKind::kInterest ? interest : insurance) = postings[i];
  }
  return {interest, insurance};
}

}  // namespace

Traced read_trace(const std::vector<std::string>& records) {
  Traced t;
  // Both methods' lines begin with S1 and then go their own way: the place
  // after the last line read counts in either list.
  std::size_t next = 0;
  for (const std::string& record : records) {
    std::optional<ReadLine> read;
    if (t.all_read && !t.by_dates) {
      read = read_line<tl::ByPeriod>(record, next);
      if (read && read->at > 0) t.by_period = true;
    }
    if (t.all_read && !read && !t.by_period) {
      read = read_line<tl::ByDates>(record, next);
      if (read && read->at > 0) t.by_dates = true;
    }
    if (read) {
      next = read->at + 1;
      t.lines[std::string(read->name)] = std::move(read->values);
    } else {
      t.all_read = false;
    }
    t.raw.emplace_back(read ? std::string(read->name) : "?", std::string(rules::clip(record)));
  }
  return t;
}

void explain_loan(Book& book, const std::string& prestamo, const std::string& period_id, const std::string& type_id,
                  std::FILE* out, Notices& notices, BookChecked checked) {
  ReadSnapshot snapshot(book);  // one consistent view of the book; nothing is written
  // What it shows is what was stored, or nothing.
  if (checked == BookChecked::kNo) refuse_damaged_book(book);
  const PeriodChoice choice = book.select_period(period_id);
  if (!choice.note.empty()) notices.notice(choice.note);
  const Period& period = choice.period;
  const PayrollType type = book.select_payroll_type(type_id);
  const auto loan = book.find_loan(prestamo);
  if (!loan) book.refuse_unknown(IdKind::kLoan, prestamo);
  const auto loan_class = book.find_loan_class(loan->CODIGO);
  if (!loan_class)
    bad_input(name_of(book.path()) + ": loan " + in_quotes(prestamo) + " names no loan class of the book");
  const std::vector<ConceptVariable> variables = book.concept_variables();
  snapshot.finish();

  HostSession host(period, type, {*loan_class}, variables);
  host.force_trace(loan_class->Cpt_Int);
  host.keep_calls(true);
  host.keep_padding(true);
  const CallResult result = host.call(*loan);
  // Read now: the views last only until the next call.
  const Traced traced = read_trace(std::vector<std::string>(result.trace.begin(), result.trace.end()));
  const auto [interest, insurance] = postings_of(*loan, *loan_class, period, type, variables, result.postings);

  Explainer e(out, *loan, *loan_class, period, type, variables);
  e.inputs();
  e.interest(traced, interest);
  e.insurance(insurance);
  e.loan_fields(result);
  e.heading("Service calls");
  for (const auto& call : result.calls) e.say(call);
  if (result.calls.empty()) e.say("none");
  e.heading("Trace lines");
  ExplainWriter lines(out);
  for (const auto& [name, text] : traced.raw) lines.trace_line(name, text);
  if (traced.raw.empty()) e.say("none");
}

void explain(const ExplainOptions& options, Console& console) {
  if (options.loan.empty() == options.employee.empty()) bad_input("explain takes one of --loan and --employee");
  Book book(options.book, Access::kRead, options.busy_timeout_ms);
  if (!options.loan.empty())
    return explain_loan(book, options.loan, options.period, options.type, console.out(), console);
  // Each of the employee's loans in book order, a blank line between them.
  std::vector<std::string> loans;
  {
    ReadSnapshot snapshot(book);
    refuse_damaged_book(book);  // once for all the employee's loans
    loans = employee_loans(book, options.employee);
    if (loans.empty()) book.refuse_unknown(IdKind::kEmployee, options.employee);
    snapshot.finish();
  }
  // The note on the period taken is said once.
  struct Quiet final : Notices {
    void notice(const std::string& /*what*/) override {}
  } quiet;
  for (std::size_t i = 0; i < loans.size(); ++i) {
    if (i > 0) std::fputs("\n", console.out());
    explain_loan(book, loans[i], options.period, options.type, console.out(),
                 i == 0 ? static_cast<Notices&>(console) : quiet, BookChecked::kYes);
  }
}

}  // namespace zendra::workbench
