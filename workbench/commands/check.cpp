// SPDX-License-Identifier: Apache-2.0
// The checks of `zendra check`.
//
// A finding says what the module will make of a value, so every reading
// calls the module's own rule (zendra/rules.hpp) or its own run-time
// conversion (zendra/runtime.hpp), never a copy. What a check adds is only
// what the value looks as if it meant.
#include "workbench/commands/check.h"

#include <map>
#include <set>

#include "workbench/book/runs.h"
#include "workbench/commands/commands.h"
#include "workbench/output/text_forms.h"
#include "workbench/text/digest.h"
#include "workbench/text/error.h"
#include "workbench/text/messages.h"
#include "workbench/text/progress.h"
#include "workbench/text/values.h"
#include "zendra/rules.hpp"
#include "zendra/runtime.hpp"

namespace zendra::workbench {
namespace {

// True when TEXT looks as if it meant the one capital letter UPPER: its
// first character but spaces is UPPER in either case, whatever follows.
bool looks_like(std::string_view text, std::string_view upper) {
  const std::size_t first = text.find_first_not_of(' ');
  return first != std::string_view::npos && rules::equals_upper(text.substr(first, 1), upper);
}

// Prints each finding in check's text form and counts them.
class Findings {
 public:
  explicit Findings(std::FILE* out) : writer_(out) {}
  void add(const char* kind, std::string_view name, const std::string& what) {
    writer_.finding(kind, name, what);
    ++count_;
  }
  // The findings so far.
  std::int64_t count() const { return count_; }

 private:
  FindingWriter writer_;
  std::int64_t count_ = 0;
};

// The finding on calculation type VALUE, if any: one that reads as "N" but
// is not spelt so, or one that looks like "N" but does not read as it.
std::optional<std::string> calculation_type_finding(std::string_view value) {
  const bool by_period = rules::method(value) == rules::Method::kByPeriod;
  if (by_period && value != "N") {
    return "calculation type " + in_quotes(value) + " reads as \"N\": the interest runs by period";
  }
  if (!by_period && looks_like(value, "N")) {
    return "calculation type " + in_quotes(value) + " does not read as \"N\": the interest runs by dates";
  }
  return std::nullopt;
}

// The finding on trace switch VALUE, if any: any text but "", "0" and "1",
// with the number it reads as and, when they differ, its low 8 bits.
std::optional<std::string> trace_switch_finding(std::string_view value) {
  if (value.empty() || value == "0" || value == "1") return std::nullopt;
  const std::int32_t number = runtime::to_whole(runtime::text_to_number(value));
  const std::uint8_t low_bits = rules::trace_switch(value);
  std::string what = "trace switch " + in_quotes(value) + " reads as the number " + std::to_string(number);
  if (low_bits != number) what += ", whose low 8 bits are " + std::to_string(low_bits);
  return what + (low_bits ? ": the trace is on" : ": the trace is off");
}

// The finding on insurance base flag VALUE, if any: as for the calculation
// type, with "S".
std::optional<std::string> insurance_flag_finding(std::string_view value) {
  const bool on_balance = rules::insurance_on_balance(value);
  if (on_balance && value != "S") {
    return "insurance base flag " + in_quotes(value) + " reads as \"S\": the premium runs on the balance";
  }
  if (!on_balance && looks_like(value, "S")) {
    return "insurance base flag " + in_quotes(value) + " does not read as \"S\": the premium runs on the loan value";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> variable_finding(std::string_view key, std::string_view value) {
  if (key == rules::kKeyTpCalcInt) return calculation_type_finding(value);
  if (key == rules::kKeyDebugInt) return trace_switch_finding(value);
  if (key == rules::kKeySeguro) return insurance_flag_finding(value);
  return std::nullopt;
}

std::optional<std::string> calendar_finding(std::string_view calendar) {
  // The codes a careful hand writes: "J", "C" and none.
  if (rules::equals(calendar, "J") || rules::equals(calendar, "C") || rules::equals(calendar, "")) return std::nullopt;
  std::string what = "calendar code " + in_quotes(calendar) + R"( is none of "J", "C" and empty: it reads as a )" +
                     host_real(rules::days_per_year(calendar)) + "-day year";
  if (rules::counts_payroll_days(calendar)) what += ", and as \"C\" for the days of a period by period";
  return what;
}

std::optional<std::string> insurance_factors_finding(const PayrollType& t) {
  // A premium of a positive rate, base and day count: when even that is not
  // above 0, no premium of this type ever is.
  if (rules::premium(1, 1, 1, t.Fac_Seg_N, t.Fac_Seg_D) > 0) return std::nullopt;
  return "Fac_Seg_N " + host_real(t.Fac_Seg_N) + " and Fac_Seg_D " + host_real(t.Fac_Seg_D) +
         " make every insurance premium 0, so none is charged";
}

std::vector<std::string> loan_date_findings(const Loan& loan, const Period* last) {
  std::vector<std::string> out;
  const bool own = rules::has_last_interest(loan.F_Ult_Int);
  const std::int64_t from = rules::interest_counted_from(loan.F_Ult_Int, loan.F_Ini_Int);
  const char* field = own ? "F_Ult_Int" : "F_Ini_Int";
  if (last && last->F_Fin >= 1 && from > last->F_Fin) {
    out.push_back(std::string("interest counted from ") + field + " " + iso_date(from) + ", after the end (" +
                  iso_date(last->F_Fin) + ") of the book's last period " + name_of(last->id) + ": none is due");
  }
  if (own && loan.F_Ini_Int >= 1 && loan.F_Ult_Int < loan.F_Ini_Int) {
    out.push_back("interest counted from F_Ult_Int " + iso_date(loan.F_Ult_Int) +
                  ", before the loan's start (F_Ini_Int " + iso_date(loan.F_Ini_Int) + ")");
  }
  return out;
}

std::vector<std::string> loan_findings(const Loan& loan, const LoanClass* loan_class) {
  std::vector<std::string> out;
  if (loan_class && rules::interest_gate(loan_class->Cpt_Int, loan.Pag_Interes) &&
      rules::interest_fraction(loan.I, rules::days_per_year(loan.Calendar), 1) == 0) {
    out.push_back("interest rate (I) is " + host_real(loan.I) + " in class " + name_of(loan.CODIGO) +
                  ", whose interest runs: its interest is always 0");
  }
  if (loan.balance > loan.VALOR) {
    out.push_back("balance " + host_real(loan.balance) + " is above the loan's value (VALOR) " + host_real(loan.VALOR));
  }
  if (loan.closed >= 1 && loan.F_Ini_Int >= 1 && loan.closed < loan.F_Ini_Int) {
    out.push_back("ends (closed " + iso_date(loan.closed) + ") before its interest starts (F_Ini_Int " +
                  iso_date(loan.F_Ini_Int) + ")");
  }
  return out;
}

std::vector<std::string> period_findings(const Period& p) {
  std::vector<std::string> out;
  if (p.F_Ini < 1) out.emplace_back("no start date (F_Ini)");
  if (p.F_Fin < 1) out.emplace_back("no end date (F_Fin)");
  if (p.F_Ini >= 1 && p.F_Fin >= 1 && p.F_Fin < p.F_Ini) {
    out.push_back("ends (" + iso_date(p.F_Fin) + ") before it starts (" + iso_date(p.F_Ini) + ")");
  }
  return out;
}

namespace {

// The checks of one book, in the order their findings are listed. Values
// that break their schema rules are findings too, each listed where its row
// comes.
class BookCheck {
 public:
  BookCheck(Book& book, std::FILE* out, std::string_view head) : book_(book), out_(out), findings_(out), head_(head) {
    book_.collect_row_findings(&broken_);
  }
  ~BookCheck() { book_.collect_row_findings(nullptr); }
  BookCheck(const BookCheck&) = delete;
  BookCheck& operator=(const BookCheck&) = delete;

  // Every finding of the book; returns how many there were.
  std::int64_t all() {
    periods();
    payroll_types();
    classes_ = book_.loan_classes();
    list_broken();
    variables_ = book_.concept_variables();
    list_broken();
    classes_without_concepts();
    for (const ConceptVariable& v : variables_) {
      if (auto what = variable_finding(v.key, v.value)) findings_.add("concept", v.concept_code, *what);
    }
    loans();
    // What the other commands refuse or would leave out: broken references
    // and stored values outside their rules.
    for (const RowFinding& f : damaged_rows(book_)) findings_.add(f.kind.c_str(), f.name, f.what);
    for (const JournalFinding& f : journal_findings(book_, head_)) findings_.add(f.kind.c_str(), f.name, f.what);
    return findings_.count();
  }

 private:
  // Lists the broken values read since the last call.
  void list_broken() {
    for (const RowFinding& f : broken_) findings_.add(f.kind.c_str(), f.name, f.what);
    broken_.clear();
  }

  void periods() {
    const std::vector<Period> periods = book_.periods();
    list_broken();
    for (const Period& p : periods) {
      for (const std::string& what : period_findings(p)) findings_.add("period", p.id, what);
      if (!last_ || p.F_Fin > last_->F_Fin) last_ = p;
    }
  }

  // A payroll type that charges no premium, or whose periods count no days.
  void payroll_types() {
    const std::vector<PayrollType> types = book_.payroll_types();
    list_broken();
    for (const PayrollType& t : types) {
      if (auto what = insurance_factors_finding(t)) findings_.add("payroll type", t.id, *what);
      if (t.Dias_P <= 0) {
        findings_.add(
            "payroll type", t.id,
            "Dias_P is " + host_real(t.Dias_P) + ", so every period counts " + host_real(t.Dias_P) + " days or fewer");
      }
    }
  }

  // A loan class with loans whose deductions can never run.
  void classes_without_concepts() {
    const std::map<std::string, std::int64_t> loans_of_class = class_loan_counts(book_);
    for (const LoanClass& c : classes_) {
      const auto loans = loans_of_class.find(c.CODIGO);
      if (loans == loans_of_class.end()) continue;
      if (rules::is_blank(c.Cpt_Int) && rules::is_blank(c.Cpt_Seg)) {
        findings_.add("class", c.CODIGO,
                      "names no interest and no insurance concept, so its " +
                          plural(loans->second, "loan gets", "loans get") + " no deduction");
      }
    }
  }

  // The classes whose interest runs by dates, the only method that needs a
  // date to count from.
  std::set<std::string> classes_by_dates() const {
    std::map<std::string, std::string> calculation_type;  // concept -> its MSP:TpCalcInt
    for (const ConceptVariable& v : variables_) {
      if (v.key == rules::kKeyTpCalcInt) calculation_type[v.concept_code] = v.value;
    }
    std::set<std::string> by_dates;
    for (const LoanClass& c : classes_) {
      const auto type = calculation_type.find(c.Cpt_Int);
      const std::string_view value = type == calculation_type.end() ? std::string_view() : type->second;
      if (!rules::is_blank(c.Cpt_Int) && rules::method(value) == rules::Method::kByDates) by_dates.insert(c.CODIGO);
    }
    return by_dates;
  }

  // Each loan's findings, streamed in book order.
  void loans() {
    const std::set<std::string> by_dates = classes_by_dates();
    std::map<std::string, const LoanClass*> class_named;
    for (const LoanClass& c : classes_) class_named[c.CODIGO] = &c;
    LoanReader reader(book_);
    Loan loan;
    Progress progress(progress_beside(out_) ? book_.loan_count() : 0, progress_beside(out_));
    for (std::int64_t checked = 1; reader.next(loan); progress.update(checked++)) {
      list_broken();
      if (rules::interest_counted_from(loan.F_Ult_Int, loan.F_Ini_Int) < 1 && by_dates.count(loan.CODIGO)) {
        findings_.add("loan", loan.PRESTAMO,
                      "neither a last interest date (F_Ult_Int) nor an interest start date (F_Ini_Int): "
                      "interest by dates is never due");
      }
      if (by_dates.count(loan.CODIGO)) {
        for (const std::string& what : loan_date_findings(loan, last_ ? &*last_ : nullptr))
          findings_.add("loan", loan.PRESTAMO, what);
      }
      const auto found = class_named.find(loan.CODIGO);
      for (const std::string& what : loan_findings(loan, found == class_named.end() ? nullptr : found->second))
        findings_.add("loan", loan.PRESTAMO, what);
      if (auto what = calendar_finding(loan.Calendar)) findings_.add("loan", loan.PRESTAMO, *what);
      if (loan.Per_I < 0) {
        findings_.add("loan", loan.PRESTAMO, "interest period (Per_I) " + std::to_string(loan.Per_I) + " is negative");
      }
      // A payment mode in lower case looks open but is not: the gate's
      // comparison counts case.
      if (loan.Pag_Interes == "a" || loan.Pag_Interes == "v") {
        findings_.add("loan", loan.PRESTAMO,
                      "payment mode " + in_quotes(loan.Pag_Interes) + R"( opens no interest: only "A" and "V" do)");
      }
    }
  }

  Book& book_;
  std::FILE* out_;  // where the findings go: no bar on the same terminal
  Findings findings_;
  std::vector<RowFinding> broken_;
  std::vector<LoanClass> classes_;
  std::vector<ConceptVariable> variables_;
  std::optional<Period> last_;  // the period that ends last
  std::string_view head_;
};

}  // namespace

std::int64_t check_book(Book& book, std::FILE* out, std::string_view head) {
  ReadSnapshot snapshot(book);
  std::int64_t count = 0;
  {
    BookCheck check(book, out, head);
    count = check.all();
  }
  snapshot.finish();
  return count;
}

std::int64_t check(const CheckOptions& options, Console& console) {
  if (!options.head.empty() && !is_digest(options.head)) bad_input(not_a_digest_message(options.head));
  Book book(options.book, Access::kRead, options.busy_timeout_ms);
  if (!options.head.empty() && book.version() < kSchemaVersion)
    bad_input(older_book_message(name_of(options.book), book.version()));
  return check_book(book, console.out(), options.head);
}

}  // namespace zendra::workbench
