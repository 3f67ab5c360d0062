// The checks of `zendra check`.
//
// Texts are read exactly as the module reads them (host/text.h and
// runtime/numbers.h), so a finding says what the module will make of them.
#include "workbench/check.h"

#include <map>
#include <set>

#include "host/services.h"
#include "host/text.h"
#include "runtime/numbers.h"
#include "workbench/progress.h"
#include "workbench/values.h"

namespace zendra::workbench {
namespace {

// TEXT without spaces at either end, upper-cased.
std::string trimmed_upper(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  text = host::clip(text);
  std::string out(text);
  // Only the ASCII letters a to z change, whatever the locale; other bytes stay as they are.
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The first four characters of TEXT: all of a concept variable the module keeps.
std::string_view first_four(std::string_view text) { return text.substr(0, 4); }

std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Writes each finding as a line when it is added, so the report follows the order of the checks.
// The count kept beside it is what check_book returns.
class Findings {
 public:
  explicit Findings(std::FILE* out) : out_(out) {}
  void add(const char* kind, std::string_view name, const std::string& what) {
    std::fprintf(out_, "%s %s: %s\n", kind, name_of(name).c_str(), what.c_str());
    ++count_;
  }
  std::int64_t count() const { return count_; }

 private:
  std::FILE* out_;
  std::int64_t count_ = 0;
};

}  // namespace

// Compares what a value looks like with what it reads as, and reports the two ways they part:
// another spelling that still reads as the flag, and one that resembles the flag but does not. A
// plain value or a key not handled here gives nothing.
std::optional<std::string> variable_finding(std::string_view key, std::string_view value) {
  if (key == host::kKeyTpCalcInt) {
    const bool by_period = host::equals_upper(first_four(value), "N");
    if (by_period && value != "N") {
      return "calculation type " + in_quotes(value) + " reads as \"N\": the interest runs by period";
    }
    // The trimming and upper-casing serve only to spot a likely slip: " no" becomes "NO", which
    // starts with N, so it is reported if its first four characters did not compare equal to "N".
    if (!by_period && trimmed_upper(value).starts_with('N')) {
      return "calculation type " + in_quotes(value) + " does not read as \"N\": the interest runs by dates";
    }
    return std::nullopt;
  }
  if (key == host::kKeyDebugInt) {
    if (value.empty() || value == "0" || value == "1") return std::nullopt;
    const std::int32_t number = rt::to_whole(rt::text_to_number(value));
    // The switch is judged by its low 8 bits alone. A number of 256 leaves 0, so the trace is off;
    // -1 leaves 255, so it is on. In both cases the bits differ from the number and the message
    // shows them.
    const auto low_bits = static_cast<std::uint8_t>(static_cast<std::uint32_t>(number));
    std::string what = "trace switch " + in_quotes(value) + " reads as the number " + std::to_string(number);
    if (low_bits != static_cast<std::uint32_t>(number)) {
      what += ", whose low 8 bits are " + std::to_string(low_bits);
    }
    return what + (low_bits ? ": the trace is on" : ": the trace is off");
  }
  if (key == host::kKeySeguro) {
    const bool on_balance = host::equals_upper(first_four(value), "S");
    if (on_balance && value != "S") {
      return "insurance base flag " + in_quotes(value) + " reads as \"S\": the premium runs on the balance";
    }
    if (!on_balance && trimmed_upper(value).starts_with('S')) {
      return "insurance base flag " + in_quotes(value) + " does not read as \"S\": the premium runs on the loan value";
    }
  }
  return std::nullopt;
}

std::optional<std::string> calendar_finding(std::string_view calendar) {
  if (host::equals(calendar, "J") || host::equals(calendar, "C") || host::equals(calendar, "")) return std::nullopt;
  std::string what =
      "calendar code " + in_quotes(calendar) + R"( is none of "J", "C" and empty: it reads as a 360-day year)";
  // Only a code that host::equals did not take as "C" gets here, so this catches one that matches
  // once case is ignored, such as "c".
  if (host::equals_upper(calendar, "C")) what += ", and as \"C\" for the days of a period by period";
  return what;
}

// A day number below 1 counts as no date. The order is compared only when both dates are there, so
// a missing end is not also reported as ending too early; a period that starts and ends on the
// same day passes.
std::vector<std::string> period_findings(const Period& p) {
  std::vector<std::string> out;
  if (p.F_Ini < 1) out.emplace_back("no start date (F_Ini)");
  if (p.F_Fin < 1) out.emplace_back("no end date (F_Fin)");
  if (p.F_Ini >= 1 && p.F_Fin >= 1 && p.F_Fin < p.F_Ini) {
    out.push_back("ends (" + iso_date(p.F_Fin) + ") before it starts (" + iso_date(p.F_Ini) + ")");
  }
  return out;
}

// Checks the book's inputs table by table under one read snapshot, so that the loans are judged
// against the same classes and variables that were read before them. Returns the number of
// findings written to OUT.
std::int64_t check_book(Book& book, std::FILE* out) {
  ReadSnapshot snapshot(book);
  Findings findings(out);
  // Values that break their schema rules are findings too, each listed
  // where its row comes.
  std::vector<RowFinding> broken;
  book.collect_row_findings(&broken);
  const auto list_broken = [&] {
    for (const RowFinding& f : broken) findings.add(f.kind.c_str(), f.name, f.what);
    // Emptied after each listing, or the next call would write and count the same findings again.
    broken.clear();
  };

  const std::vector<Period> periods = book.periods();
  // The periods were read as a whole, so all their broken values come ahead of the findings below.
  // Loans are read singly, and there the two kinds alternate.
  list_broken();
  for (const Period& p : periods) {
    for (const std::string& what : period_findings(p)) findings.add("period", p.id, what);
  }

  const std::vector<PayrollType> types = book.payroll_types();
  list_broken();
  for (const PayrollType& t : types) {
    if (t.Fac_Seg_D == 0) findings.add("payroll type", t.id, "Fac_Seg_D is 0, so no insurance premium is charged");
    if (t.Dias_P <= 0) {
      findings.add(
          "payroll type", t.id,
          "Dias_P is " + host_real(t.Dias_P) + ", so every period counts " + host_real(t.Dias_P) + " days or fewer");
    }
  }

  const std::vector<LoanClass> classes = book.loan_classes();
  list_broken();
  const std::vector<ConceptVariable> variables = book.concept_variables();
  list_broken();
  std::map<std::string, std::int64_t> loans_of_class;
  {
    // One grouped query counts the loans of all classes, and the block finalizes the statement
    // before the loans are read.
    Statement count(book, "SELECT CODIGO, count(*) FROM loans GROUP BY CODIGO");
    while (count.step()) loans_of_class[std::string(count.text(0))] = count.whole(1);
  }
  for (const LoanClass& c : classes) {
    const auto loans = loans_of_class.find(c.CODIGO);
    // GROUP BY gives no row for a class without loans, so an unused class is passed over even when
    // it names no concepts.
    if (loans == loans_of_class.end()) continue;
    if (host::is_blank(c.Cpt_Int) && host::is_blank(c.Cpt_Seg)) {
      findings.add("class", c.CODIGO,
                   "names no interest and no insurance concept, so its " +
                       plural(loans->second, "loan gets", "loans get") + " no deduction");
    }
  }

  for (const ConceptVariable& v : variables) {
    if (auto what = variable_finding(v.key, v.value)) findings.add("concept", v.concept_code, *what);
  }

  // The classes whose interest runs by dates, the only method that needs a
  // date to count from: an interest concept whose calculation type does not
  // read "N".
  std::map<std::string, std::string> calculation_type;  // concept -> its MSP:TpCalcInt
  for (const ConceptVariable& v : variables) {
    if (v.key == host::kKeyTpCalcInt) calculation_type[v.concept_code] = v.value;
  }
  std::set<std::string> by_dates;
  for (const LoanClass& c : classes) {
    const auto type = calculation_type.find(c.Cpt_Int);
    // A concept without this variable gets an empty value, which is not "N", so its class counts
    // as running by dates.
    const std::string_view value = type == calculation_type.end() ? std::string_view() : type->second;
    if (!host::is_blank(c.Cpt_Int) && !host::equals_upper(first_four(value), "N")) by_dates.insert(c.CODIGO);
  }

  LoanReader reader(book);
  Loan loan;
  // The loans are counted only when progress_beside(out) gives somewhere to show progress;
  // otherwise the query is spared and the total is 0.
  Progress progress(progress_beside(out) ? book.loan_count() : 0, progress_beside(out));
  // One Loan is filled again for each row, so the whole table is never held here. The update comes
  // after the body: its first call passes 1, with one loan checked.
  for (std::int64_t checked = 1; reader.next(loan); progress.update(checked++)) {
    list_broken();
    // Either date is enough to count from, so both must be missing, and the class must be one that
    // runs by dates.
    if (loan.F_Ult_Int < 1 && loan.F_Ini_Int < 1 && by_dates.count(loan.CODIGO)) {
      findings.add("loan", loan.PRESTAMO,
                   "neither a last interest date (F_Ult_Int) nor an interest start date (F_Ini_Int): "
                   "interest by dates is never due");
    }
    if (auto what = calendar_finding(loan.Calendar)) findings.add("loan", loan.PRESTAMO, *what);
    if (loan.Per_I < 0) {
      findings.add("loan", loan.PRESTAMO, "interest period (Per_I) " + std::to_string(loan.Per_I) + " is negative");
    }
    // The comparison is exact and covers only the lower-case forms of the two modes that open
    // interest; any other mode passes without a finding.
    if (loan.Pag_Interes == "a" || loan.Pag_Interes == "v") {
      findings.add("loan", loan.PRESTAMO,
                   "payment mode " + in_quotes(loan.Pag_Interes) + R"( opens no interest: only "A" and "V" do)");
    }
  }
  // The book holds the address of a local vector, so it must let go of it before this function
  // returns.
  book.collect_row_findings(nullptr);
  snapshot.finish();
  return findings.count();
}

}  // namespace zendra::workbench
