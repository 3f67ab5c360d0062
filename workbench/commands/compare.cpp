// SPDX-License-Identifier: Apache-2.0
// Two stored runs side by side: the merge and the reasons.
#include "workbench/commands/compare.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "workbench/book/runs.h"
#include "workbench/commands/commands.h"
#include "workbench/commands/explain.h"
#include "workbench/host/deduction_kind.h"
#include "workbench/host/session.h"
#include "workbench/output/exact_sum.h"
#include "workbench/output/file.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"
#include "zendra/rules.hpp"

namespace zendra::workbench {
namespace {

constexpr std::int64_t kNoLoan = std::numeric_limits<std::int64_t>::max();

using Status = CompareStatus;

// One queue entry of a stored run, and which deduction it is.
struct Entry {
  std::string Concepto;
  double Valor = 0;
  DeductionKind kind = DeductionKind::kInterest;
};

// One row of the comparison: a loan's deduction of one kind, its K-th entry
// of that kind in each run (counting from 0).
struct Row : CompareRow {
  DeductionKind kind = DeductionKind::kInterest;
  int occurrence = 0;
};

// A stored run's deductions, loan by loan in loan order, through the run's
// index (run, loan): no sort, one row in memory at a time. Each entry's kind
// is the one the run stored.
class RunCursor {
 public:
  RunCursor(Book& book, std::int64_t run) : r_(book, run, WithLoan::kIds, RowCheck::kValues) { more_ = r_.next(row_); }
  // The loan the next entries belong to; kNoLoan at the end.
  std::int64_t loan() const { return more_ ? row_.loan : kNoLoan; }
  // The entries of loan ID, in queue order, into OUT.
  void take(std::int64_t id, std::vector<Entry>& out) {
    out.clear();
    while (more_ && row_.loan == id) {
      out.push_back({std::string(row_.Concepto), row_.Valor, row_.kind});
      more_ = r_.next(row_);
    }
  }

 private:
  DeductionReader r_;
  StoredDeduction row_;
  bool more_ = false;
};

// What a re-run on today's data needs to tell its postings apart: the
// book's loan classes and concept variables, and the payroll type.
class EntryKinds {
 public:
  EntryKinds(Book& book, const PayrollType& type) : type_(type), variables_(book.concept_variables()) {
    for (auto& c : book.loan_classes()) classes_.emplace(c.CODIGO, std::move(c));
  }
  // The class of LOAN; bad input when the book holds none.
  const LoanClass& class_of(const Loan& loan) const {
    const auto found = classes_.find(loan.CODIGO);
    if (found == classes_.end()) bad_input("loan " + name_of(loan.PRESTAMO) + " names no loan class of the book");
    return found->second;
  }
  // The kinds of LOAN's postings in PERIOD, in queue order, COUNT of them.
  std::vector<DeductionKind> of(const Loan& loan, const Period& period, std::size_t count) const {
    return posting_kinds(loan, class_of(loan), period, type_, variables_, count);
  }

 private:
  const PayrollType& type_;
  std::vector<ConceptVariable> variables_;
  std::unordered_map<std::string, LoanClass> classes_;
};

// The rows of one loan: its entries of the earlier run in queue order, each
// paired with the later run's entry of the same kind that comes at the same
// place among that kind's entries; then the later run's entries left over.
// A row shows the code as the earlier run posted it, or for a new row the
// later run.
// The rows of one loan at a time, their room (and their reasons') kept from
// loan to loan.
class LoanRows {
 public:
  void pair(const std::vector<Entry>& from, const std::vector<Entry>& to) {
    count_ = 0;
    used_.assign(to.size(), 0);
    for (const Entry& e : from) {
      Row& row = start(e);
      row.from = e.Valor;
      for (std::size_t i = 0; i < to.size(); ++i) {
        if (!used_[i] && to[i].kind == e.kind) {
          used_[i] = 1;
          row.to = to[i].Valor;
          break;
        }
      }
      row.status = !row.to ? Status::kEnded : *row.to == *row.from ? Status::kSame : Status::kChanged;
    }
    for (std::size_t i = 0; i < to.size(); ++i) {
      if (used_[i]) continue;
      Row& row = start(to[i]);
      row.to = to[i].Valor;
      row.status = Status::kNew;
    }
  }
  // The rows of the loan paired last.
  std::span<Row> rows() { return {rows_.data(), count_}; }

 private:
  // A new row of E's code and kind, with nothing else in it yet.
  Row& start(const Entry& e) {
    if (count_ == rows_.size()) rows_.emplace_back();
    Row& row = rows_[count_];
    row.Concepto = e.Concepto;
    row.kind = e.kind;
    row.occurrence = 0;
    for (std::size_t i = 0; i < count_; ++i) row.occurrence += rows_[i].kind == e.kind;
    row.from.reset();
    row.to.reset();
    row.reason.clear();
    ++count_;
    return row;
  }

  std::vector<Row> rows_;
  std::size_t count_ = 0;
  std::vector<char> used_;  // of the later run's entries, those paired
};

// A value absent or present, as a reason shows it.
std::string shown(const std::optional<double>& v) { return v ? host_real(*v) : std::string("nothing"); }

// One re-run of a loan for one period, trace on, nothing stored.
struct Rerun {
  std::vector<Posting> postings;
  std::vector<DeductionKind> kinds;  // of the postings
  Traced traced;
  std::int32_t F_Ult_Int = 0;
  std::int32_t Per_I = 0;
  bool fields_changed = false;
};

// A working value of the interest, as its trace line shows it.
struct Shown {
  const char* what;
  std::string value;
};

// The K-th value of kind KIND among R's postings.
std::optional<double> nth(const Rerun& r, DeductionKind kind, int k) {
  for (std::size_t i = 0; i < r.postings.size(); ++i) {
    if (r.kinds[i] == kind && k-- == 0) return r.postings[i].Valor;
  }
  return std::nullopt;
}

// The working values of the interest that the trace lines of T show, in the
// order a reason names them; empty texts where a line is missing.
std::vector<Shown> interest_values(const Traced& t) {
  using namespace trace_lines;  // NOLINT(google-build-using-namespace): the line names read as in the trace
  if (t.by_period) {
    return {{"period days DiaPrd#", t.value<P2>(P2::DiaPrd)},
            {"interest days DiaInt$", t.value<P4>(P4::DiaInt)},
            {"balance SldTtl$", t.value<P3>(P3::SldTtl)},
            {"exempt amount CMP:Vlr_I_Exc", t.value<P3>(P3::Vlr_I_Exc)},
            {"rate MSP:I", t.value<P4>(P4::I)},
            {"year DiaAno$", t.value<P4>(P4::DiaAno)}};
  }
  if (t.by_dates) {
    return {{"period days DiaPrd#", t.value<D4>(D4::DiaPrd)},
            {"interest days DiaInt$", t.value<D5>(D5::DiaInt)},
            {"balance SldTtl$", t.value<D1>(D1::SldTtl)},
            {"exempt amount CMP:Vlr_I_Exc", t.value<D1>(D1::Vlr_I_Exc)},
            {"rate MSP:I", t.value<D5>(D5::I)},
            {"year DiaAno$", t.value<D5>(D5::DiaAno)},
            {"last interest date MSP:F_Ult_Int", t.value<D2>(D2::F_Ult_Int)},
            {"interest period MSP:Per_I", t.value<D2>(D2::Per_I)},
            {"February excess DiasExc#", t.value<D2>(D2::DiasExc)}};
  }
  return {};
}

// The method that wrote T's lines.
const char* method_of(const Traced& t) {
  return t.by_period ? "by period" : t.by_dates ? "by dates" : "none (no interest trace)";
}

// Whether T shows interest due: "due", "not due" (line D3), or empty for
// the method by period and a call without lines.
std::string due_of(const Traced& t) {
  if (!t.by_dates) return {};
  if (t.has<trace_lines::D3>()) return "not due";
  return t.has<trace_lines::D4>() ? "due" : std::string();
}

// Appends PIECE to REASON, "; " between pieces.
void add(std::string& reason, const std::string& piece) {
  if (piece.empty()) return;
  if (!reason.empty()) reason += "; ";
  reason += piece;
}

// Starts a piece of REASON: "; " after the pieces before it.
std::string& next_piece(std::string& reason) {
  if (!reason.empty()) reason += "; ";
  return reason;
}

// Appends a whole number to OUT as a reason shows it.
void append_whole(std::string& out, std::int64_t value) {
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Appends a real working value to OUT as the trace shows it: whole numbers
// at once, any other by the host's form.
void append_real(std::string& out, double value) {
  if (value == std::trunc(value) && std::fabs(value) < 1e15 && !(value == 0 && std::signbit(value))) {
    append_whole(out, static_cast<std::int64_t>(value));
  } else {
    append_host_real(out, value);
  }
}

// The working values of the interest that differ between A (the earlier
// period's re-run) and B (the later one's).
std::string interest_reason(const Rerun& a, const Rerun& b) {
  std::string reason;
  if (a.traced.by_period != b.traced.by_period || a.traced.by_dates != b.traced.by_dates) {
    add(reason, std::string("method ") + method_of(a.traced) + " -> " + method_of(b.traced));
  }
  const std::string due_a = due_of(a.traced), due_b = due_of(b.traced);
  if (due_a != due_b && !due_a.empty() && !due_b.empty()) {
    using trace_lines::D2;
    std::string piece = due_a + " -> " + due_b;
    if (a.traced.has<D2>() && b.traced.has<D2>()) {
      const std::string& next_a = a.traced.value<D2>(D2::NextInterest);
      const std::string& next_b = b.traced.value<D2>(D2::NextInterest);
      piece += " (next interest date " + next_a + (next_a == next_b ? "" : " -> " + next_b) +
               ", due limit CPR:F_Fin + DiasExc# " + a.traced.value<D2>(D2::DueLimit) + " -> " +
               b.traced.value<D2>(D2::DueLimit) + ")";
    }
    add(reason, piece);
  }
  const std::vector<Shown> va = interest_values(a.traced), vb = interest_values(b.traced);
  for (const Shown& x : va) {
    for (const Shown& y : vb) {
      if (std::string_view(x.what) != y.what) continue;
      // A value the other re-run has no line for goes unsaid: the due piece
      // above says why.
      if (!x.value.empty() && !y.value.empty() && x.value != y.value) {
        add(reason, std::string(x.what) + " " + x.value + " -> " + y.value);
      }
    }
  }
  if (a.fields_changed != b.fields_changed || (a.fields_changed && a.Per_I != b.Per_I)) {
    const auto filled = [](const Rerun& r) {
      return r.fields_changed
                 ? "fills in MSP:F_Ult_Int " + iso_date(r.F_Ult_Int) + ", MSP:Per_I " + std::to_string(r.Per_I)
                 : std::string("fills in nothing");
    };
    add(reason, "the loan " + filled(a) + " -> " + filled(b));
  }
  return reason;
}

// The days of PERIOD as the insurance counts them, capped by TYPE.
std::string period_days(const Period& p, const PayrollType& type) {
  const std::int32_t count = rules::period_days(p.F_Ini, p.F_Fin, std::numeric_limits<double>::quiet_NaN());
  const std::int32_t days = rules::period_days(p.F_Ini, p.F_Fin, type.Dias_P);
  std::string text = std::to_string(days);
  if (days != count) text += " (" + std::to_string(count) + " capped by TNM:Dias_P " + host_real(type.Dias_P) + ")";
  return text;
}

// What a stored run filled into its loans, read in loan order beside the
// deductions (through the table's key: no sort); asked for loans in rising
// order.
class StoredFills {
 public:
  // What a run filled into one loan, as a reason tells fills apart.
  struct Fill {
    bool any = false;
    std::int32_t F_Ult_Int = 0;  // a day number; 0 for no date
    std::int64_t Per_I = 0;
    bool operator==(const Fill&) const = default;
  };

  StoredFills(Book& book, std::int64_t run) : r_(book, run, WithLoan::kIds) { more_ = r_.next(); }
  // The fields the run filled into loan ID; none (ANY false) when it filled none.
  Fill of(std::int64_t id) {
    while (more_ && r_.loan() < id) more_ = r_.next();
    if (!more_ || r_.loan() != id) return {};
    const std::int32_t f = r_.F_Ult_Int();
    return {true, f > 0 ? f : 0, r_.Per_I()};
  }
  // Appends to OUT what the run of PERIOD filled in: "the P run filled in
  // MSP:F_Ult_Int D, MSP:Per_I N", or "... filled in no field".
  static void append_said(std::string& out, const Period& period, const Fill& f) {
    out += "the ";
    out += period.id;
    out += " run filled in ";
    if (!f.any) {
      out += "no field";
      return;
    }
    out += "MSP:F_Ult_Int ";
    out += f.F_Ult_Int > 0 ? iso_date(f.F_Ult_Int) : std::string("no date");
    out += ", MSP:Per_I ";
    append_whole(out, f.Per_I);
  }
  // Appends to OUT, as a piece of a reason, what the runs of A and B filled
  // into loan ID, when they differ.
  static void append_when_differ(std::string& out, StoredFills& a, const Period& pa, StoredFills& b, const Period& pb,
                                 std::int64_t id) {
    const Fill fa = a.of(id), fb = b.of(id);
    if (fa == fb) return;
    if (!out.empty()) out += "; ";
    append_said(out, pa, fa);
    out += ", ";
    append_said(out, pb, fb);
  }

 private:
  FillReader r_;
  bool more_ = false;
};

// What the comparison is of: the book, the two periods and their stored
// runs, the payroll type.
struct Heading {
  std::string book;
  Period from, to;
  std::string type;
  StoredRun from_run, to_run;
};

// The heading as the writers get it, with the counts of SUMMARY.
CompareHeading heading_of(const Heading& h, const CompareSummary& summary) {
  const auto run = [](const Period& p, const StoredRun& r) { return ComparedRun{p.id, p.F_Ini, p.F_Fin, r.ran_at}; };
  return {h.book,        run(h.from, h.from_run), run(h.to, h.to_run), h.type,
          summary.added, summary.ended,           summary.changed,     summary.same};
}

// ---- the reasons of a run that kept no inputs ------------------------------------

// Works out the reasons of one loan's rows from its two re-runs on the
// loan's data as the book holds it now: for a run stored before its book
// kept what its loans ran with.
class RerunReasons {
 public:
  RerunReasons(Book& book, const Heading& h, const PayrollType& type, const EntryKinds& kinds, std::int64_t from_run,
               std::int64_t to_run)
      : from_(h.from), to_(h.to), type_(type), kinds_(kinds), fills_from_(book, from_run), fills_to_(book, to_run),
        host_(h.from, type, book.loan_classes(), book.concept_variables()) {
    host_.force_trace_all();
  }

  // Fills in the reason of each row of LOAN that is not the same, each
  // after SAID.
  void explain(const Loan& loan, std::span<Row> rows, const std::string& said) {
    explain(loan, rows);
    for (Row& r : rows) {
      if (r.status != Status::kSame) r.reason.insert(0, said);
    }
  }

 private:
  void explain(const Loan& loan, std::span<Row> rows) {
    const Rerun a = rerun(from_, loan);
    const Rerun b = rerun(to_, loan);
    for (Row& r : rows) {
      if (r.status == Status::kSame) continue;
      // A re-run that no longer gives what its run stored: the loan's data
      // changed since, and nothing else can be said for sure.
      std::string changed;
      const std::optional<double> now_from = nth(a, r.kind, r.occurrence);
      const std::optional<double> now_to = nth(b, r.kind, r.occurrence);
      if (now_from != r.from) {
        add(changed, "the " + from_.id + " run stored " + shown(r.from) + ", a re-run now gives " + shown(now_from));
      }
      if (now_to != r.to) {
        add(changed, "the " + to_.id + " run stored " + shown(r.to) + ", a re-run now gives " + shown(now_to));
      }
      if (!changed.empty()) {
        r.reason = "the loan's data changed since: " + changed;
        continue;
      }
      std::string reason;
      if (r.kind == DeductionKind::kInterest) {
        reason = interest_reason(a, b);
        StoredFills::append_when_differ(reason, fills_from_, from_, fills_to_, to_, loan.id);
      } else {
        const std::string da = period_days(from_, type_), db = period_days(to_, type_);
        if (da != db) {
          reason = "period days ";
          reason += da;
          reason += " -> ";
          reason += db;
        }
      }
      r.reason = reason.empty() ? "the re-runs differ in no working value named here (see zendra explain)" : reason;
    }
  }

  Rerun rerun(const Period& period, const Loan& loan) {
    host_.set_period(period);
    const CallResult& result = host_.call(loan);
    Rerun r;
    r.postings = result.postings;
    r.kinds = kinds_.of(loan, period, r.postings.size());
    // Copied now: the views last only until the next call. Each keeps one
    // space of its padding: a line that ends with a label (S1 with an empty
    // calculation type) ends with that label's space.
    std::vector<std::string> records;
    records.reserve(result.trace.size());
    for (const std::string_view record : result.trace) records.emplace_back(std::string(record) + ' ');
    r.traced = read_trace(records);
    r.F_Ult_Int = result.F_Ult_Int;
    r.Per_I = result.Per_I;
    r.fields_changed = result.fields_changed;
    return r;
  }

  const Period& from_;
  const Period& to_;
  const PayrollType& type_;
  const EntryKinds& kinds_;
  StoredFills fills_from_, fills_to_;
  HostSession host_;
};

// ---- the reasons from what the runs kept ---------------------------------------

// A stored input a reason names: the loan's column (or concept variable)
// NAME, the words that say it, and which deduction it takes part in.
struct InputName {
  std::string_view name;
  const char* words;
  bool interest;
  bool insurance;
};

// The stored inputs a reason names, those of the loan's columns in the
// columns' order, then the concept variables. The employee code only shows
// in the trace and the trace switch only writes it, so neither changes a
// figure.
constexpr InputName kInputNames[] = {
    {"CODIGO", "loan class CODIGO", true, true},
    {"F_Ini_Int", "interest start MSP:F_Ini_Int", true, false},
    {"VALOR", "loan value MSP:VALOR", true, true},
    {"Pag_Interes", "payment mode MSP:Pag_Interes", true, false},
    {"I", "rate MSP:I", true, false},
    {"Per_I", "interest period MSP:Per_I", true, false},
    {"F_Ult_Int", "last interest date MSP:F_Ult_Int", true, false},
    {"Tasa_Seg", "insurance rate MSP:Tasa_Seg", false, true},
    {"Calendar", "calendar MSP:Calendar", true, false},
    {"balance", "balance", true, true},  // the insurance's when its base or gate moves with it
    {rules::kKeyTpCalcInt, "calculation type MSP:TpCalcInt", true, false},
    {rules::kKeySeguro, "insurance flag Seguro", false, true},
};

// The InputName of NAME; nullptr for a column no reason names.
const InputName* input_name(std::string_view name) {
  for (const InputName& n : kInputNames) {
    if (n.name == name) return &n;
  }
  return nullptr;
}

// A stored text as a reason shows it: quoted, or "none" for no such
// variable.
std::string shown_text(const std::optional<std::string>& text) { return text ? in_quotes(*text) : std::string("none"); }

// A concept variable's stored answer as the rules read it: "" for none.
std::string_view answer_of(const std::optional<std::string>& text) { return text ? std::string_view(*text) : ""; }

// Appends column C of LOAN to OUT as a reason shows it: a text quoted, a
// real in the host's form, a date as the book writes it ("no date" for none).
void append_column(std::string& out, const Column<Loan>& c, const Loan& loan) {
  switch (c.form) {
    case Form::kText:
    case Form::kFixed: out += in_quotes(loan.*c.text); return;
    case Form::kReal: append_real(out, loan.*c.real); return;
    case Form::kWhole: append_whole(out, loan.*c.whole); return;
    case Form::kDate: out += loan.*c.whole > 0 ? iso_date(loan.*c.whole) : std::string("no date"); return;
  }
}

// True when the reals A and B read the same: equal with the same sign (0
// and -0 show apart), or both NaN.
bool same_real(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// True when column C holds the same in A and B (reals by same_real).
bool same_column(const Column<Loan>& c, const Loan& a, const Loan& b) {
  switch (c.form) {
    case Form::kText:
    case Form::kFixed: return a.*c.text == b.*c.text;
    case Form::kReal: return same_real(a.*c.real, b.*c.real);
    case Form::kWhole:
    case Form::kDate: return a.*c.whole == b.*c.whole;
  }
  return true;
}

// True when the balance takes part in the insurance of A and B: the base of
// either, or the gate of a premium worked out at all moved with it.
bool balance_in_insurance(const StoredInputs& a, const StoredInputs& b) {
  const auto on_balance = [](const StoredInputs& in) { return rules::insurance_on_balance(answer_of(in.Seguro)); };
  return on_balance(a) || on_balance(b) || rules::premium_due(a.loan.balance) != rules::premium_due(b.loan.balance);
}

// The InputName of each of the loan's columns, in their order; nullptr for
// one no reason names (the row's own id and PRESTAMO among them).
const std::array<const InputName*, std::size(kLoanColumns)>& column_input_names() {
  static const auto names = [] {
    std::array<const InputName*, std::size(kLoanColumns)> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
      const Column<Loan>& c = kLoanColumns[i];
      if (c.role != Role::kRowid && c.role != Role::kUnique) out[i] = input_name(c.name);
    }
    return out;
  }();
  return names;
}

// Appends to REASON the stored inputs of A and B (what a loan ran with in
// the earlier and the later run) that differ and take part in KIND, a piece
// "NAME old -> new" each; NAMED gets the names of the loan's columns named.
void add_inputs(const StoredInputs& a, const StoredInputs& b, DeductionKind kind, std::vector<std::string_view>& named,
                std::string& reason) {
  const bool insurance = kind == DeductionKind::kInsurance;
  bool balance_known = false, insurance_balance = false;  // worked out when first asked
  const auto takes_part = [&](const InputName* n) {
    if (!n) return false;
    if (!insurance) return n->interest;
    if (!n->insurance) return false;
    if (n->name != "balance") return true;
    if (!balance_known) {
      insurance_balance = balance_in_insurance(a, b);
      balance_known = true;
    }
    return insurance_balance;
  };
  const auto& names = column_input_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const InputName* n = names[i];
    const Column<Loan>& c = kLoanColumns[i];
    if (!takes_part(n) || same_column(c, a.loan, b.loan)) continue;
    std::string& out = next_piece(reason);
    out += n->words;
    out += ' ';
    append_column(out, c, a.loan);
    out += " -> ";
    append_column(out, c, b.loan);
    named.push_back(c.name);
  }
  const std::pair<std::string_view, const std::optional<std::string> StoredInputs::*> answers[] = {
      {rules::kKeyTpCalcInt, &StoredInputs::TpCalcInt}, {rules::kKeySeguro, &StoredInputs::Seguro}};
  for (const auto& [key, member] : answers) {
    if (a.*member == b.*member) continue;
    const InputName* n = input_name(key);
    if (!takes_part(n)) continue;
    next_piece(reason) += std::string(n->words) + " " + shown_text(a.*member) + " -> " + shown_text(b.*member);
  }
}

// The working values of one loan's call in one run, as the module's rules
// (zendra/rules.hpp) work them out from what the run kept, its period and
// payroll type and the loan's class: those the module's trace would show.
struct Worked {
  enum class Method { kNone, kByPeriod, kByDates };
  Method method = Method::kNone;
  bool due = false;  // by dates: interest due
  std::int32_t DiaPrd = 0;
  double DiaInt = 0, DiaAno = 0;
  std::int64_t F_Ult_Int = 0, Per_I = 0;  // by dates: the loan's fields as the method leaves them
  std::int32_t DiasExc = 0;
  std::int64_t next = 0, limit = 0;  // by dates: MSP:F_Ult_Int + MSP:Per_I, CPR:F_Fin + DiasExc#
  double BaseSeg = 0;
};

// The working values of the loan that ran with IN in PERIOD and TYPE, of
// class C (nullptr: a class the book no longer holds, whose gates are shut).
Worked work(const StoredInputs& in, const Period& period, const PayrollType& type, const LoanClass* c) {
  Worked w;
  if (!c) return w;
  const Loan& loan = in.loan;
  w.BaseSeg = rules::insurance_base(answer_of(in.Seguro), loan.balance, loan.VALOR);
  if (!rules::interest_gate(c->Cpt_Int, loan.Pag_Interes)) return w;
  const std::int32_t days = rules::period_days(period.F_Ini, period.F_Fin, type.Dias_P);
  w.DiaAno = rules::days_per_year(loan.Calendar);
  if (rules::method(answer_of(in.TpCalcInt)) == rules::Method::kByPeriod) {
    w.method = Worked::Method::kByPeriod;
    w.DiaPrd = rules::days_by_period(days, loan.Calendar, type.Dias_P);
    w.DiaInt = w.DiaPrd;
    return w;
  }
  w.method = Worked::Method::kByDates;
  w.DiaPrd = days;
  // The method fills in an empty last interest date and interest period.
  w.F_Ult_Int = rules::interest_counted_from(loan.F_Ult_Int, loan.F_Ini_Int);
  w.Per_I = loan.Per_I == 0 ? days : loan.Per_I;
  w.DiasExc = rules::february_excess(period.F_Fin);
  w.next = w.F_Ult_Int + w.Per_I;
  w.limit = std::int64_t{period.F_Fin} + w.DiasExc;
  w.due = rules::interest_due(w.F_Ult_Int, w.Per_I, period.F_Fin, w.DiasExc);
  if (w.due) {
    const std::int64_t end = rules::interest_end(period.F_Ini, period.F_Fin, days);
    w.DiaInt = rules::actual_days(loan.Calendar) ? static_cast<double>(end - w.F_Ult_Int)
                                                 : static_cast<double>(rules::thirty_day_months(w.F_Ult_Int, end));
  }
  return w;
}

// The method of W as a reason names it.
const char* method_name(const Worked& w) {
  switch (w.method) {
    case Worked::Method::kByPeriod: return "by period";
    case Worked::Method::kByDates: return "by dates";
    case Worked::Method::kNone: break;
  }
  return "none (the interest's gate is shut)";
}

// A working value of the interest a reason may name: what it is (as the
// trace names it), how its text is made, and the loan column it is, if any.
struct WorkedValue {
  enum class Form { kWhole, kReal, kDate };
  const char* what;
  double Worked::*real = nullptr;
  std::int64_t Worked::*whole = nullptr;
  std::int32_t Worked::*small = nullptr;
  std::string_view column;
  Form form = Form::kWhole;
  bool by_dates_only = false;  // on the method by dates' own lines
  bool due_only = false;       // by dates, on the lines written when interest is due
};

// The interest's working values in the order a reason names them.
constexpr WorkedValue kWorkedValues[] = {
    {"period days DiaPrd#", nullptr, nullptr, &Worked::DiaPrd, {}, WorkedValue::Form::kWhole, false, true},
    {"interest days DiaInt$", &Worked::DiaInt, nullptr, nullptr, {}, WorkedValue::Form::kReal, false, true},
    {"year DiaAno$", &Worked::DiaAno, nullptr, nullptr, {}, WorkedValue::Form::kReal, false, true},
    {"last interest date MSP:F_Ult_Int", nullptr, &Worked::F_Ult_Int, nullptr, "F_Ult_Int", WorkedValue::Form::kDate,
     true, false},
    {"interest period MSP:Per_I", nullptr, &Worked::Per_I, nullptr, "Per_I", WorkedValue::Form::kWhole, true, false},
    {"February excess DiasExc#", nullptr, nullptr, &Worked::DiasExc, {}, WorkedValue::Form::kWhole, true, false},
};

// True when W's trace lines would show V: the method by period shows its
// day counts and year; the method by dates its fields and February excess,
// and the day counts and year only when interest is due.
bool shows(const Worked& w, const WorkedValue& v) {
  switch (w.method) {
    case Worked::Method::kByPeriod: return !v.by_dates_only;
    case Worked::Method::kByDates: return v.by_dates_only || (v.due_only && w.due);
    case Worked::Method::kNone: break;
  }
  return false;
}

// V of W as a number, and as the trace shows it.
double number_of(const Worked& w, const WorkedValue& v) {
  if (v.real) return w.*v.real;
  return static_cast<double>(v.whole ? w.*v.whole : std::int64_t{w.*v.small});
}
void append_text(std::string& out, const Worked& w, const WorkedValue& v) {
  switch (v.form) {
    case WorkedValue::Form::kReal: append_real(out, w.*v.real); return;
    case WorkedValue::Form::kDate: out += host_date(w.*v.whole); return;
    case WorkedValue::Form::kWhole: break;
  }
  append_whole(out, v.whole ? w.*v.whole : std::int64_t{w.*v.small});
}

// Works out the reasons of one loan's rows from what it ran with in the two
// runs and the working values that follow from it.
class StoredReasons {
 public:
  StoredReasons(Book& book, const Heading& h, const PayrollType& type)
      : from_(h.from), to_(h.to), type_(type), days_from_(period_days(h.from, type)), days_to_(period_days(h.to, type)),
        fills_from_(book, h.from_run.id), fills_to_(book, h.to_run.id) {
    for (auto& c : book.loan_classes()) classes_.emplace(c.CODIGO, std::move(c));
  }

  // Fills in the reason of each row of loan ID that is not the same, from
  // what it ran with in the earlier run (A) and the later (B); nullptr: the
  // run did not run it.
  void explain(std::int64_t id, const StoredInputs* a, const StoredInputs* b, std::span<Row> rows) {
    if (!a || !b) {
      const std::string reason = "the loan was not in the " + (a ? to_ : from_).id + " run";
      for (Row& r : rows) {
        if (r.status != Status::kSame) r.reason = reason;
      }
      return;
    }
    const Worked wa = work(*a, from_, type_, class_of(a->loan));
    const Worked wb = work(*b, to_, type_, class_of(b->loan));
    for (Row& r : rows) {
      if (r.status == Status::kSame) continue;
      // Written straight into the row's reason, whose room the rows keep.
      std::string& reason = r.reason;
      reason.clear();
      named_.clear();
      add_inputs(*a, *b, r.kind, named_, reason);
      if (r.kind == DeductionKind::kInterest) {
        add_interest(wa, wb, named_, reason);
        StoredFills::append_when_differ(reason, fills_from_, from_, fills_to_, to_, id);
      } else {
        if (days_from_ != days_to_) {
          next_piece(reason) += "period days ";
          reason += days_from_;
          reason += " -> ";
          reason += days_to_;
        }
        if (wa.BaseSeg != wb.BaseSeg) {
          next_piece(reason) += "insurance base BaseSeg$ ";
          append_real(reason, wa.BaseSeg);
          reason += " -> ";
          append_real(reason, wb.BaseSeg);
        }
      }
      if (reason.empty())
        reason = "the runs ran with the same inputs and working values named here (see zendra explain)";
    }
  }

 private:
  const LoanClass* class_of(const Loan& loan) const {
    const auto found = classes_.find(loan.CODIGO);
    return found == classes_.end() ? nullptr : &found->second;
  }

  // Adds to REASON the interest's working values that differ between A and
  // B, but for the loan's columns NAMED already as inputs.
  static void add_interest(const Worked& a, const Worked& b, const std::vector<std::string_view>& named,
                           std::string& reason) {
    if (a.method != b.method) add(reason, std::string("method ") + method_name(a) + " -> " + method_name(b));
    if (a.method == Worked::Method::kByDates && b.method == Worked::Method::kByDates && a.due != b.due) {
      const std::string next_a = host_date(a.next), next_b = host_date(b.next);
      add(reason, std::string(a.due ? "due" : "not due") + " -> " + (b.due ? "due" : "not due") +
                      " (next interest date " + next_a + (next_a == next_b ? "" : " -> " + next_b) +
                      ", due limit CPR:F_Fin + DiasExc# " + host_date(a.limit) + " -> " + host_date(b.limit) + ")");
    }
    for (const WorkedValue& v : kWorkedValues) {
      if (!shows(a, v) || !shows(b, v)) continue;  // a value one side does not show goes unsaid
      if (!v.column.empty() && std::find(named.begin(), named.end(), v.column) != named.end()) continue;
      if (same_real(number_of(a, v), number_of(b, v))) continue;
      std::string& out = next_piece(reason);
      out += v.what;
      out += ' ';
      append_text(out, a, v);
      out += " -> ";
      append_text(out, b, v);
    }
  }

  const Period& from_;
  const Period& to_;
  const PayrollType& type_;
  const std::string days_from_, days_to_;  // the insurance's period days of each run, as a reason shows them
  StoredFills fills_from_, fills_to_;
  std::unordered_map<std::string, LoanClass> classes_;
  std::vector<std::string_view> named_;  // the columns a row's reason named, its room kept
};

// What a reason says first when the runs of FROM (FROM_NONE) or TO (TO_NONE)
// kept no inputs for the loan.
std::string kept_none_said(const Heading& h, bool from_none, bool to_none) {
  const std::string runs = from_none && to_none ? "the " + h.from.id + " and " + h.to.id + " runs"
                                                : "the " + (from_none ? h.from.id : h.to.id) + " run";
  return runs + " kept no inputs (stored before the book kept them); from a re-run of the loan's data now: ";
}

// The period named ID, for --from or --to.
Period named_period(Book& book, const std::string& id, const char* option) {
  if (id.empty()) bad_input(std::string(option) + " names no period");
  const auto period = book.find_period(id);
  if (!period) book.refuse_unknown(IdKind::kPeriod, id);
  return *period;
}

}  // namespace

CompareSummary compare_runs(Book& book, const CompareOptions& options, std::FILE* out) {
  ReadSnapshot snapshot(book);  // one consistent view of the book; nothing is written
  // What it shows is what was stored, or nothing: the rows it reads are held
  // to their rules as they are read (the readers' RowCheck, LoanNameReader),
  // the runs' trace lines and every run's references here.
  refuse_stray_run_rows(book);
  Heading h;
  h.book = book.path();
  h.from = named_period(book, options.from, "--from");
  h.to = named_period(book, options.to, "--to");
  if (h.from.id == h.to.id) bad_input("--from and --to both name period " + in_quotes(h.from.id) + "; compare two");
  const PayrollType type = book.select_payroll_type(options.type);
  h.type = type.id;
  h.from_run = stored_run(book, h.from.id, type.id);
  h.to_run = stored_run(book, h.to.id, type.id);
  for (const std::int64_t run : {h.from_run.id, h.to_run.id}) refuse_damaged_trace(book, run);

  CompareSummary summary{h.from.id, h.to.id, h.type};
  auto form = make_compare_sink(options.format, options.decimals);
  // The totals of each code as posted: what the payroll sees under that
  // concept, an interest and an insurance posted under one code together.
  std::vector<ConceptTotal> totals;
  const auto total = [&](const std::string& concepto) -> ConceptTotal& {
    for (auto& t : totals) {
      if (t.Concepto == concepto) return t;
    }
    return totals.emplace_back(ConceptTotal{concepto});
  };

  // The reasons come from what each run kept its loans ran with; a run
  // stored before its book kept that is re-run on the loan's data now, and
  // the reason says so.
  const bool from_kept = run_kept_inputs(book, h.from_run.id);
  const bool to_kept = run_kept_inputs(book, h.to_run.id);
  StoredReasons stored(book, h, type);
  InputReader from_inputs(book, h.from_run.id), to_inputs(book, h.to_run.id);
  StoredInputs from_in, to_in;
  std::optional<EntryKinds> kinds;
  std::optional<RerunReasons> reruns;
  const auto rerun_reasons = [&]() -> RerunReasons& {
    if (!reruns) {
      kinds.emplace(book, type);
      reruns.emplace(book, h, type, *kinds, h.from_run.id, h.to_run.id);
    }
    return *reruns;
  };

  RunCursor from(book, h.from_run.id), to(book, h.to_run.id);
  LoanNameReader names(book);
  std::vector<Entry> from_entries, to_entries;
  LoanRows loan_rows;
  while (true) {
    const std::int64_t next = std::min(from.loan(), to.loan());
    if (next == kNoLoan) break;
    if (!names.find(next)) {
      refuse_damaged_book(book);  // names the row as check does
      failed(name_of(book.path()) + ": a stored deduction names loan " + std::to_string(next) +
             ", which the book does not hold");
    }
    from.take(next, from_entries);
    to.take(next, to_entries);
    loan_rows.pair(from_entries, to_entries);
    const std::span<Row> rows = loan_rows.rows();
    bool differs = false;
    for (const Row& r : rows) {
      total(r.Concepto).add(r.from, r.to);
      differs = differs || r.status != Status::kSame;
      switch (r.status) {
        case Status::kNew: ++summary.added; break;
        case Status::kEnded: ++summary.ended; break;
        case Status::kChanged: ++summary.changed; break;
        case Status::kSame: ++summary.same; break;
      }
    }
    if (differs) {
      const bool has_from = from_kept && from_inputs.find(next, from_in);
      const bool has_to = to_kept && to_inputs.find(next, to_in);
      // A run that kept nothing for a loan it posted for ran it before its
      // book kept inputs; one that kept inputs for others did not run it.
      const bool from_unknown = !has_from && (!from_kept || !from_entries.empty());
      const bool to_unknown = !has_to && (!to_kept || !to_entries.empty());
      if (from_unknown || to_unknown) {
        LoanReader one(book, {next});
        Loan loan;
        one.next(loan);
        rerun_reasons().explain(loan, rows, kept_none_said(h, from_unknown, to_unknown));
      } else {
        stored.explain(next, has_from ? &from_in : nullptr, has_to ? &to_in : nullptr, rows);
      }
    }
    const std::string_view prestamo = names.PRESTAMO(), empleado = names.EMPLEADO();  // the loan's, read once
    for (const Row& r : rows) {
      if (options.changed_only && r.status == Status::kSame) continue;
      form->row(prestamo, empleado, r);
    }
  }
  snapshot.finish();
  form->write(out, heading_of(h, summary), totals);
  return summary;
}

CompareSummary compare(const CompareBookOptions& options, Console& /*console*/) {
  Book book(options.book, Access::kRead, options.busy_timeout_ms);
  CompareSummary summary;
  write_output(options.output, output_guard(book),
               [&](std::FILE* out) { summary = compare_runs(book, options.runs, out); });
  return summary;
}

}  // namespace zendra::workbench
