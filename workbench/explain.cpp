// The explanation of one loan.
//
// Order of the text: the inputs; the interest (gate, method, steps, posting);
// the insurance (gate, threshold, days, balance, base, premium, posting); the
// loan fields written; the service calls; the raw trace lines.
#include "workbench/explain.h"

#include <charconv>
#include <map>
#include <optional>

#include "host/services.h"
#include "host/text.h"
#include "runtime/calendar.h"
#include "runtime/numbers.h"
#include "workbench/failure.h"
#include "workbench/host_call.h"
#include "workbench/trace_lines.h"
#include "workbench/values.h"

namespace zendra::workbench {
namespace {

// The number a trace value shows; NaN when it shows none.
double number(const std::string& text) {
  // from_chars reads a leading number and ignores whatever follows it. Text that doesn't start
  // with a number, the empty string included, gives NaN, and since NaN fails each `<` and `>`
  // test, callers then take their "not below" or "not above 0" wording.
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? value : std::numeric_limits<double>::quiet_NaN();
}

// The civil date a trace value dd.mm.yyyy shows.
std::optional<rt::CivilDate> dotted_date(const std::string& text) {
  // The widths keep day and month to two digits, so "31.01.2026" gives 31, 1 and 2026. Fewer than
  // three numbers, as in an empty text, means no date.
  unsigned day = 0, month = 0;
  long long year = 0;
  if (std::sscanf(text.c_str(), "%2u.%2u.%lld", &day, &month, &year) != 3) return std::nullopt;
  // A text of the right shape can still name a day that does not exist, such as 30.02.2026. It is
  // refused here because callers do day arithmetic with the result.
  if (!rt::is_valid_date(year, month, day)) return std::nullopt;
  return rt::CivilDate{year, month, day};
}

// A date as the lines show it, or "no date" for the empty one.
std::string shown_date(const std::string& text) { return text.empty() ? "no date" : text; }

// Day numbers of 0 and below stand for the empty date, the same rule by_dates applies with
// `F_Ult_Int < 1`.
std::string shown_date(std::int64_t day_number) { return day_number > 0 ? host_date(day_number) : "no date"; }

// The value of concept variable KEY of CONCEPT, as the stand-in answers it.
std::string variable(const std::vector<ConceptVariable>& variables, std::string_view concept_code,
                     std::string_view key) {
  // The first match wins and the comparison is exact. A variable that is absent and one stored
  // with an empty value look the same to the caller.
  for (const auto& v : variables) {
    if (v.concept_code == concept_code && v.key == key) return v.value;
  }
  return {};
}

// The lines that may follow LINE.
std::vector<TraceLine> next_lines(std::optional<TraceLine> line) {
  using L = TraceLine;
  // The table works as a small state machine that read_trace walks: S1 comes first, and the line
  // after it, P1 or D1, settles which interest method the rest belongs to.
  if (!line) return {L::S1};
  switch (*line) {
    case L::S1: return {L::P1, L::D1};
    case L::P1: return {L::P2};
    case L::P2: return {L::P3};
    case L::P3: return {L::P4};
    case L::P4: return {L::P5};
    case L::P5: return {L::P6};
    case L::P6: return {L::P7};
    case L::P7: return {L::P8};
    case L::D1: return {L::D2};
    // The method by dates forks here: D3 ends it with no interest due, while D4 goes on to count
    // the days and work the interest out.
    case L::D2: return {L::D3, L::D4};
    case L::D4: return {L::D5};
    case L::D5: return {L::D6};
    // P8, D3 and D6 end their chains. With no candidate left, any record after them cannot be
    // matched, and read_trace marks the trace as not fully read.
    default: return {};
  }
}

// Writes the explanation section by section to one stream. The interest steps quote mostly the
// numbers of the trace, so they show what the run really used; the insurance steps are worked out
// again from the inputs, and only the premium itself comes from the posting. The methods keep no
// state between calls, so the order of the text is the order in which explain_loan calls them.
class Explainer {
 public:
  Explainer(std::FILE* out, const Loan& loan, const LoanClass& c, const Period& p, const PayrollType& t,
            const std::vector<ConceptVariable>& variables)
      : out_(out), loan_(loan), class_(c), period_(p), type_(t), variables_(variables) {}

  // The empty string padded to `indent` makes the margin. The text goes through %s and never
  // serves as the format, so a percent sign in a book value prints as it is.
  void say(const std::string& text, int indent = 2) { std::fprintf(out_, "%*s%s\n", indent, "", text.c_str()); }
  void heading(const char* text) { std::fprintf(out_, "\n%s\n", text); }

  // Shows the loan as it was read from the book, before the call filled anything in; loan_fields
  // later compares the call's result with these same values.
  void inputs() {
    const Loan& l = loan_;
    std::fprintf(out_, "Loan %s of employee %s, loan class %s\n", name_of(l.PRESTAMO).c_str(),
                 name_of(l.EMPLEADO).c_str(), name_of(l.CODIGO).c_str());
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

  // The interest part; returns nothing itself, the posting is passed in.
  void interest(const Traced& t, const std::optional<Posting>& posted) {
    heading("Interest");
    const std::string_view pag = loan_.Pag_Interes;
    // This test and the next one repeat the interest_gate condition in explain_loan, which decides
    // whose posting a single one is. Change one and the other must follow, or the text and the
    // posting will disagree.
    if (host::is_blank(class_.Cpt_Int)) {
      say("gate closed: the loan class names no interest concept (CMP:Cpt_Int is empty), so no interest runs");
      return;
    }
    if (!host::equals(pag, "A") && !host::equals(pag, "V")) {
      say("gate closed: the payment mode MSP:Pag_Interes is " + in_quotes(pag) +
          R"(; only "A" and "V" open it (case counts), so no interest runs)");
      return;
    }
    say("gate open: the loan class names the interest concept " + in_quotes(class_.Cpt_Int) +
        " and the payment mode MSP:Pag_Interes is " + in_quotes(pag));
    const std::string type = variable(variables_, class_.Cpt_Int, host::kKeyTpCalcInt);
    // Cut to four characters in the same way as the text explain_loan hands to read_trace, so the
    // explanation names the value the trace lines are matched against.
    const std::string kept(std::string_view(type).substr(0, 4));
    std::string why = "calculation type: MSP:TpCalcInt of " + in_quotes(class_.Cpt_Int) + " is " + in_quotes(type);
    if (kept != type) why += ", kept as its first four characters " + in_quotes(kept);
    // The method is taken from the trace, not judged again from the variable's value. At most one
    // of the two flags is set, because P1 and D1 are alternatives after S1; neither is set when
    // the trace could not be read that far.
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
    // Said after the steps, because each step method simply returns at the first line it lacks and
    // does not say why.
    if (!t.all_read) say("a trace line does not have the expected shape; the steps above stop before it");
    if (posted) {
      say("posted: " + posted->Concepto + " " + host_real(posted->Valor));
    } else {
      say("posted: nothing, as VlrInt$ is not above 0");
    }
  }

  // Nothing here reads the trace. The gates, threshold, day count and base are derived again from
  // the loan, class, period and payroll type in the order of the calculation, so a change in how
  // the premium is calculated has to be repeated here.
  void insurance(const std::optional<Posting>& posted) {
    heading("Insurance");
    if (host::is_blank(class_.Cpt_Seg)) {
      say("gate closed: the loan class names no insurance concept (CMP:Cpt_Seg is empty)");
      return;
    }
    // Written as a negated `>` so that a rate that is not a number closes the gate too, just as 0
    // or a negative rate does.
    if (!(loan_.Tasa_Seg > 0)) {
      say("gate closed: the insurance rate MSP:Tasa_Seg " + host_real(loan_.Tasa_Seg) + " is not above 0");
      return;
    }
    say("gate open: the loan class names the insurance concept " + in_quotes(class_.Cpt_Seg) +
        " and the insurance rate MSP:Tasa_Seg " + host_real(loan_.Tasa_Seg) + " is above 0");
    // The amount must be strictly above the minimum: a loan of 500 with a minimum of 500 gets no
    // premium.
    if (!(loan_.VALOR > class_.Vlr_Min_Seg)) {
      say("threshold: MSP:VALOR " + host_real(loan_.VALOR) + " is not above CMP:Vlr_Min_Seg " +
          host_real(class_.Vlr_Min_Seg) + ", so there is no premium and no service is asked");
      say("posted: nothing");
      return;
    }
    say("threshold: MSP:VALOR " + host_real(loan_.VALOR) + " is above CMP:Vlr_Min_Seg " +
        host_real(class_.Vlr_Min_Seg) + ", so the premium is worked out");
    // The day count, from the period and the payroll type.
    const std::int64_t count = std::int64_t{period_.F_Fin} - period_.F_Ini + 1;
    std::int64_t days = count;
    std::string day_text = "period days: DiaPrd# = CPR:F_Fin - CPR:F_Ini + 1 = " + shown_date(period_.F_Fin) + " - " +
                           shown_date(period_.F_Ini) + " + 1 = " + std::to_string(count);
    // Dias_P is a cap, not a fixed length. 1 to 31 January counts 31 days, both ends included, and
    // Dias_P 30 lowers that to 30; a February of 28 days stays 28. The comparison uses Dias_P
    // before it is made whole, so 30.5 is still below 31.
    if (type_.Dias_P < static_cast<double>(count)) {
      days = rt::to_whole(type_.Dias_P);
      day_text += "; TNM:Dias_P " + host_real(type_.Dias_P) + " is below that, so DiaPrd# = " + std::to_string(days);
    } else {
      day_text += "; TNM:Dias_P " + host_real(type_.Dias_P) + " is not below it";
    }
    say(day_text);
    say("balance: O_SLDMSP(" + in_quotes(class_.CODIGO) + ", " + in_quotes(loan_.PRESTAMO) +
        ") = " + host_real(loan_.balance) + " = SldTtl$");
    // A concept without this variable gives an empty flag, which does not read as "S", so the base
    // is then the loan's amount and not its balance.
    const std::string flag = variable(variables_, class_.Cpt_Seg, host::kKeySeguro);
    const std::string kept(std::string_view(flag).substr(0, 4));
    const bool on_balance = host::equals_upper(kept, "S");
    const double base = on_balance ? loan_.balance : loan_.VALOR;
    say("base: Seguro of " + in_quotes(class_.Cpt_Seg) + " is " + in_quotes(flag) +
        (on_balance ? ", which reads as \"S\", so BaseSeg$ = SldTtl$ = "
                    : ", which does not read as \"S\", so BaseSeg$ = MSP:VALOR = ") +
        host_real(base));
    // The balance is a gate of its own, even when the base is MSP:VALOR: a loan of 500 with
    // balance 0 gets no premium. The base has been printed by then, so the reader sees both
    // figures.
    if (!(loan_.balance > 0)) {
      say("the balance is not above 0, so there is no premium");
      say("posted: nothing");
      return;
    }
    // Only the text of the formula is built; the result printed after it is the posted amount, so
    // a Fac_Seg_D of 0 divides nothing here. For example, rate 0.5, base 10000, 28 days and both
    // factors 1 give 0.5 / 100 x 10000 x 28 / 1000 = 1.4.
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
    // The two fields are compared one by one, because a run can fill in either of them without the
    // other.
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
  static const std::string& at(const Traced& t, TraceLine line, std::size_t i) {
    static const std::string none;
    const auto found = t.values.find(line);
    return found == t.values.end() || i >= found->second.size() ? none : found->second[i];
  }
  bool has(const Traced& t, TraceLine line) const { return t.values.count(line) != 0; }
  // The step number comes from the caller, not from a counter. LINE names the trace line the
  // numbers were taken from, or "-" for a step that has none.
  void step(int n, const char* line, const std::string& text) {
    say(std::to_string(n) + ". [" + line + "] " + text, 4);
  }

  // Follows P1 to P8 in trace order and stops at the first line that was not read, so no step is
  // shown with numbers that are not there. The index given to at() is the value's position in that
  // trace line.
  void by_period(const Traced& t) {
    using L = TraceLine;
    say("steps:");
    if (!has(t, L::P1)) return;
    const std::int64_t count = std::int64_t{period_.F_Fin} - period_.F_Ini + 1;
    const std::string& dias = at(t, L::P1, 2);
    std::string text = "period days: DiaPrd# = CPR:F_Fin - CPR:F_Ini + 1 = " + shown_date(period_.F_Fin) + " - " +
                       shown_date(period_.F_Ini) + " + 1 = " + std::to_string(count);
    // The count comes from the period, but the cap and the resulting DiaPrd# are quoted from P1.
    // An unreadable cap becomes NaN and falls to the second wording.
    if (number(dias) < static_cast<double>(count)) {
      text += "; TNM:Dias_P " + dias + " is below that, so DiaPrd# = trunc(" + dias + ") = " + at(t, L::P1, 1);
    } else {
      text += "; TNM:Dias_P " + dias + " is not below it, so DiaPrd# = " + at(t, L::P1, 1);
    }
    step(1, "P1", text);
    if (!has(t, L::P2)) return;
    // "C" is recognised after clipping and upper-casing, unlike "J" in step 4, which must match as
    // it stands. A lower-case "c" therefore sets the days to Dias_P, while a lower-case "j" is not
    // taken as "J".
    if (host::equals_upper(loan_.Calendar, "C")) {
      step(2, "P2",
           "calendar " + in_quotes(loan_.Calendar) +
               " reads as \"C\" (clipped and upper-cased), so DiaPrd# = "
               "trunc(TNM:Dias_P) = trunc(" +
               at(t, L::P2, 1) + ") = " + at(t, L::P2, 0));
    } else {
      step(2, "P2",
           "calendar " + in_quotes(loan_.Calendar) + " does not read as \"C\", so DiaPrd# stays " + at(t, L::P2, 0));
    }
    if (!has(t, L::P3)) return;
    // The balance is shown from the loan itself; the amount subtracted and the rounded total come
    // from P3.
    step(3, "P3",
         "interest days DiaInt$ = DiaPrd# = " + at(t, L::P2, 0) + "; the balance service O_SLDMSP(" +
             in_quotes(class_.CODIGO) + ", " + in_quotes(loan_.PRESTAMO) + ") answered " + host_real(loan_.balance) +
             "; SldTtl$ = round(balance - CMP:Vlr_I_Exc) = round(" + host_real(loan_.balance) + " - " +
             at(t, L::P3, 2) + ") = " + at(t, L::P3, 1));
    if (!has(t, L::P4)) return;
    const bool j = host::equals(loan_.Calendar, "J");
    step(4, "P4",
         std::string("calendar ") + in_quotes(loan_.Calendar) + (j ? " is \"J\"" : " is not \"J\"") +
             ", so DiaAno$ = " + at(t, L::P4, 3) + "; PrcInt$ = MSP:I / 100 / DiaAno$ x DiaInt$ = " + at(t, L::P4, 2) +
             " / 100 / " + at(t, L::P4, 3) + " x " + at(t, L::P4, 4) + " = " + at(t, L::P4, 1));
    if (!has(t, L::P5)) return;
    // For example, rate 24 with a year of 365.25 and 28 days gives PrcInt$ of about 0.018398; on a
    // SldTtl$ of 10000 that is 183.98, rounded to 184.
    step(5, "P5",
         "interest = round(SldTtl$ x PrcInt$) = round(" + at(t, L::P5, 2) + " x " + at(t, L::P5, 3) +
             ") = " + at(t, L::P5, 1) + " = VlrInt$");
    if (!has(t, L::P6)) return;
    // P5 holds the interest before the floor at 0 and P6 the value after it, so the step can show
    // both.
    const std::string& before = at(t, L::P5, 1);
    step(6, "P6",
         number(before) > 0 ? "VlrInt$ " + before + " is above 0 and stays " + at(t, L::P6, 3)
                            : "VlrInt$ " + before + " is not above 0, so VlrInt$ = " + at(t, L::P6, 3));
    if (!has(t, L::P7)) return;
    step(7, "P7",
         "capital instalment CuotaK$ = " + at(t, L::P7, 1) +
             " (lowered only when above SldTtl$ + VlrInt$; nothing raises it above 0)");
    if (!has(t, L::P8)) return;
    step(8, "P8", "the interest of the period: VlrInt$ = " + at(t, L::P8, 1));
  }

  // The steps follow the reasoning, not the trace: D2 is explained before D1, because the two loan
  // fields it fills in decide all that comes after. POSTED is needed for the last step alone,
  // whose result no trace line carries.
  void by_dates(const Traced& t, const std::optional<Posting>& posted) {
    using L = TraceLine;
    say("steps:");
    if (!has(t, L::D2)) return;
    const std::string& f_ult = at(t, L::D2, 1);
    const std::string& per_i = at(t, L::D2, 2);
    // The loan still holds the value from before the call, while D2 shows the one after the
    // filling in. Testing the loan's own field is what tells a filled date from one that was
    // already there; Per_I below works the same way.
    step(1, "D2",
         loan_.F_Ult_Int < 1 ? "MSP:F_Ult_Int was empty, so it took MSP:F_Ini_Int: " +
                                   (f_ult.empty() ? std::string("no date, as that is empty too") : f_ult)
                             : "last interest date MSP:F_Ult_Int = " + shown_date(f_ult));
    step(2, "D2",
         loan_.Per_I == 0 ? "MSP:Per_I was 0, so it took DiaPrd#, the period's days: " + per_i
                          : "interest period MSP:Per_I = " + per_i);
    if (has(t, L::D1)) {
      step(3, "D1",
           "the balance service O_SLDMSP(" + in_quotes(class_.CODIGO) + ", " + in_quotes(loan_.PRESTAMO) +
               ") answered Saldo$ = " + at(t, L::D1, 2) +
               "; SldTtl$ = round(Saldo$ - CMP:Vlr_I_Exc) = "
               "round(" +
               at(t, L::D1, 2) + " - " + at(t, L::D1, 3) + ") = " + at(t, L::D1, 1));
    }
    const std::string& f_fin = at(t, L::D2, 4);
    const std::string& exc = at(t, L::D2, 5);
    const auto end = dotted_date(f_fin);
    // A valid February date from day 28 on is the 28th or 29th, giving 2 or 1 extra days. For
    // example, a last interest date of 31.01.2026 plus 30 days is 02.03.2026; the period end
    // 28.02.2026 plus 2 is the same day, so interest is due, which it would not be without the
    // extra days.
    if (end && end->month == 2 && end->day >= 28) {
      step(4, "D2",
           "the period ends on " + f_fin + ", in February on day 28 or later, so DiasExc# = 30 - " +
               std::to_string(end->day) + " = " + exc);
    } else {
      step(4, "D2", "the period ends on " + shown_date(f_fin) + ", not on 28 or 29 February, so DiasExc# = " + exc);
    }
    // Built before the fork because both outcomes quote it: D3 when the next date lies past the
    // limit, D4 when it does not.
    const std::string next = "next interest date MSP:F_Ult_Int + MSP:Per_I = " + shown_date(f_ult) + " + " + per_i +
                             " = " + shown_date(at(t, L::D2, 3)) +
                             "; due limit CPR:F_Fin + DiasExc# = " + shown_date(f_fin) + " + " + exc + " = " +
                             shown_date(at(t, L::D2, 6));
    if (has(t, L::D3)) {
      // D3 is written for two different reasons. Without a last interest date the comparison of
      // dates means nothing, so that case gets its own wording.
      if (f_ult.empty()) {
        step(5, "D3",
             "MSP:F_Ult_Int holds no date, so there is no day to count interest from: no interest is "
             "due and VlrInt$ stays 0");
      } else {
        step(5, "D3", next + "; the next date is later, so no interest is due and VlrInt$ stays 0");
      }
      return;
    }
    if (!has(t, L::D4)) return;
    step(5, "D2", next + "; the next date is not later, so interest is due");
    const std::string& fch = at(t, L::D4, 1);
    const std::string& f_ini = at(t, L::D4, 4);
    const std::string& dia_prd = at(t, L::D4, 5);
    // For a period of 1 to 31 January with DiaPrd# 30, the second candidate is 1 + 30 - 1, the
    // 30th, and it wins over the 31st. The 1 is taken off because the first day of the period
    // counts as a day.
    std::string earlier = "last interest day FchFnlInt$ = the earlier of CPR:F_Fin " + shown_date(f_fin) +
                          " and CPR:F_Ini + DiaPrd# - 1 = " + shown_date(f_ini) + " + " + dia_prd + " - 1";
    if (const auto start = dotted_date(f_ini)) {
      const std::int64_t last =
          rt::day_number(start->year, start->month, start->day) + static_cast<std::int64_t>(number(dia_prd)) - 1;
      earlier += " = " + shown_date(last);
    }
    step(6, "D4",
         earlier + ": " + shown_date(fch) + " (DiaPrd# " + dia_prd +
             " is the period's days, capped at "
             "TNM:Dias_P " +
             host_real(type_.Dias_P) + ")");
    step(7, "D4",
         "day difference DiaInt$ = FchFnlInt$ - MSP:F_Ult_Int = " + shown_date(fch) + " - " +
             shown_date(at(t, L::D4, 2)) + " = " + at(t, L::D4, 0));
    if (!has(t, L::D5)) return;
    const std::string& dia_int = at(t, L::D5, 4);
    // D4 holds the plain day difference and D5 the count finally used. The two can differ only
    // when the calendar is not "J", as the months then count 30 days each.
    if (host::equals(loan_.Calendar, "J")) {
      step(8, "D5",
           "calendar " + in_quotes(loan_.Calendar) + " is \"J\", so DiaAno$ = " + at(t, L::D5, 3) +
               " and DiaInt$ keeps the actual days: " + dia_int);
    } else {
      std::string months = "calendar " + in_quotes(loan_.Calendar) +
                           " is not \"J\" (case and leading spaces count), so DiaAno$ = " + at(t, L::D5, 3) +
                           " and DiaInt$ counts 30-day months";
      const auto to = dotted_date(fch);
      const auto from = dotted_date(at(t, L::D4, 2));
      // From 20.12.2025 to 30.01.2026 this reads 1 x 360 + (1 - 12) x 30 + (30 - 20) = 40, where
      // the actual difference is 41 days. If either date cannot be read, the working is left out
      // and only the count from the trace is shown.
      if (to && from) {
        months += ": (" + std::to_string(to->year) + " - " + std::to_string(from->year) + ") x 360 + (" +
                  std::to_string(to->month) + " - " + std::to_string(from->month) + ") x 30 + (" +
                  std::to_string(to->day) + " - " + std::to_string(from->day) + ")";
      }
      step(8, "D5", months + " = " + dia_int);
    }
    step(9, "D5",
         "PrcInt$ = MSP:I / 100 / DiaAno$ x DiaInt$ = " + at(t, L::D5, 2) + " / 100 / " + at(t, L::D5, 3) + " x " +
             dia_int + " = " + at(t, L::D5, 1));
    if (!has(t, L::D6)) return;
    const std::string& vlr = at(t, L::D6, 1);
    std::string interest =
        "interest = round(SldTtl$ x PrcInt$) = round(" + at(t, L::D6, 2) + " x " + at(t, L::D6, 3) + ") = " + vlr;
    // The floored value is kept as a number because the reduction below starts from it, not from
    // the raw result in D6.
    const double floored = number(vlr) > 0 ? number(vlr) : 0;
    interest += number(vlr) > 0 ? " = VlrInt$" : "; not above 0, so VlrInt$ = 0";
    step(10, "D6", interest);
    // With SldTtl$ 2000, MSP:VALOR 1000 and PrcInt$ 0.02, VlrInt$ is 40 and the reduction is
    // round((1000 - 40) x 0.02) = round(19.2) = 19, leaving 21. No trace line shows that result,
    // so it is taken from the posting; no posting means that nothing above 0 was left.
    if (host::equals(loan_.Pag_Interes, "V") && loan_.VALOR > 0) {
      std::string reduction =
          "payment mode \"V\" and MSP:VALOR " + host_real(loan_.VALOR) +
          " above 0: VlrInt$ = VlrInt$ - round((MSP:VALOR - VlrInt$) x PrcInt$) = " + host_real(floored) +
          " - round((" + host_real(loan_.VALOR) + " - " + host_real(floored) + ") x " + at(t, L::D6, 3) + ")";
      if (posted) {
        reduction += " = " + host_real(posted->Valor);
      } else {
        reduction += ", which is not above 0, so nothing is posted";
      }
      step(11, "-", reduction + " (this step writes no trace line)");
    } else {
      step(11, "-", "no reduction: it applies only to payment mode \"V\" with MSP:VALOR above 0");
    }
  }

  // Borrowed from the caller: the class writes to the stream but does not close it.
  std::FILE* out_;
  // This and the members below are references, not copies. The objects behind them must outlive
  // the Explainer, so don't pass temporaries to the constructor.
  const Loan& loan_;
  const LoanClass& class_;
  const Period& period_;
  const PayrollType& type_;
  const std::vector<ConceptVariable>& variables_;
};

}  // namespace

// Matches the records in order against the lines that next_lines allows after the last one read. A
// candidate is accepted when read_trace_line can take its values from the record; the values are
// kept by line, and P1 or D1 also marks the method that ran.
Traced read_trace(const std::vector<std::string>& records, const TracedTexts& texts) {
  Traced t;
  std::optional<TraceLine> last;
  for (const std::string& record : records) {
    std::optional<TraceLine> found;
    // After the first record that does not fit, no later one is tried: its place in the sequence
    // would be a guess, and values could land under the wrong line.
    if (t.all_read) {
      for (const TraceLine candidate : next_lines(last)) {
        if (auto values = read_trace_line(candidate, record, texts)) {
          found = candidate;
          t.values[candidate] = std::move(*values);
          break;
        }
      }
    }
    if (!found) t.all_read = false;
    if (found == TraceLine::P1) t.by_period = true;
    if (found == TraceLine::D1) t.by_dates = true;
    if (found) last = found;
    // Each record goes into the raw list, read or not, with "?" as the name of one that was not,
    // so the last section of the explanation shows the whole trace.
    t.raw.emplace_back(found ? trace_line_name(*found) : "?", std::string(host::clip(record)));
  }
  return t;
}

// Reads what it needs from the book, runs the loan once through a host session with the trace
// forced on, sorts out which posting is which, reads the trace, and then prints the sections in
// order. An unknown loan or loan class is refused before anything is written to OUT.
void explain_loan(Book& book, const std::string& prestamo, const std::string& period_id, const std::string& type_id,
                  std::FILE* out) {
  ReadSnapshot snapshot(book);  // one consistent view of the book; nothing is written
  const Period period = book.select_period(period_id);
  const PayrollType type = book.select_payroll_type(type_id);
  const auto loan = book.find_loan(prestamo);
  // Both lookups are dereferenced further down, so the code relies on bad_input not returning.
  if (!loan) bad_input(name_of(book.path()) + ": no loan " + in_quotes(prestamo));
  const auto loan_class = book.find_loan_class(loan->CODIGO);
  if (!loan_class)
    bad_input(name_of(book.path()) + ": loan " + in_quotes(prestamo) + " names no loan class of the book");
  const std::vector<ConceptVariable> variables = book.concept_variables();
  // The reads of the book's data all stand above this line; what follows works on the copies taken
  // there. A new read belongs before it, or it falls outside the consistent view.
  snapshot.finish();

  HostSession host(period, type, {*loan_class}, variables);
  // These settings have to come before the call: the interest steps are built from its trace and
  // the service section from its recorded calls.
  host.force_trace(loan_class->Cpt_Int);
  host.keep_calls(true);
  // The records go to read_trace_line with their padding; read_trace clips them only for the raw
  // list.
  host.keep_padding(true);
  const CallResult result = host.call(*loan);
  // Copied now: the views last only until the next call.
  const std::vector<std::string> records(result.trace.begin(), result.trace.end());

  // Which posting is which: the interest goes first. With one posting and
  // both gates open under the same code, a second call without the insurance
  // concept tells them apart.
  const bool interest_gate = !host::is_blank(loan_class->Cpt_Int) &&
                             (host::equals(loan->Pag_Interes, "A") || host::equals(loan->Pag_Interes, "V"));
  // Has to agree with the first two gates in Explainer::insurance. The threshold and the balance
  // are left out, so an open gate here does not yet mean that a premium was posted.
  const bool insurance_gate = !host::is_blank(loan_class->Cpt_Seg) && loan->Tasa_Seg > 0;
  std::optional<Posting> interest, insurance;
  if (result.postings.size() >= 2) {
    interest = result.postings[0];
    insurance = result.postings[1];
  } else if (result.postings.size() == 1) {
    const Posting& only = result.postings[0];
    // Both codes are cut to four characters before they are compared with the posting's. Codes
    // that differ only from the fifth character on, such as INTQ1 and INTQ2, thus count as one
    // code and go to the second call below.
    const std::string int_code(std::string_view(loan_class->Cpt_Int).substr(0, 4));
    const std::string seg_code(std::string_view(loan_class->Cpt_Seg).substr(0, 4));
    if (!interest_gate) {
      insurance = only;
    } else if (!insurance_gate) {
      interest = only;
    } else if (int_code != seg_code) {
      (only.Concepto == int_code ? interest : insurance) = only;
    } else {
      // Clearing the concept in a copy closes the insurance gate for the second call alone. If
      // nothing is posted then, the single posting was the insurance; if something still is, it
      // was the interest.
      LoanClass without = *loan_class;
      without.Cpt_Seg.clear();
      (host.call(*loan, without).postings.empty() ? insurance : interest) = only;
    }
  }

  // Kept in a named variable because the four-character view made from it below must stay valid
  // while read_trace runs.
  const std::string tp_calc_int = variable(variables, loan_class->Cpt_Int, host::kKeyTpCalcInt);
  const TracedTexts known{loan->EMPLEADO, loan->PRESTAMO, loan->Calendar, loan->Pag_Interes,
                          std::string_view(tp_calc_int).substr(0, 4)};
  const Traced traced = read_trace(records, known);

  Explainer e(out, *loan, *loan_class, period, type, variables);
  e.inputs();
  e.interest(traced, interest);
  e.insurance(insurance);
  e.loan_fields(result);
  e.heading("Service calls");
  for (const auto& call : result.calls) e.say(call);
  if (result.calls.empty()) e.say("none");
  e.heading("Trace lines");
  // The bars mark where each text begins and ends, so blanks inside it remain visible.
  for (const auto& [name, text] : traced.raw) std::fprintf(out, "  %-3s|%s|\n", name.c_str(), text.c_str());
  if (traced.raw.empty()) e.say("none");
}

}  // namespace zendra::workbench
