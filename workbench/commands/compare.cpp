// SPDX-License-Identifier: Apache-2.0
// Two stored runs side by side: the merge, the reasons and the four forms.
#include "workbench/commands/compare.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "workbench/book/runs.h"
#include "workbench/commands/explain.h"
#include "workbench/host/session.h"
#include "workbench/output/exact_sum.h"
#include "workbench/output/html.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"
#include "zendra/rules.hpp"

namespace zendra::workbench {
namespace {

constexpr std::int64_t kNoLoan = std::numeric_limits<std::int64_t>::max();

enum class Status { kNew, kEnded, kChanged, kSame };

// The status as the output names it.
const char* status_name(Status s) {
  switch (s) {
    case Status::kNew: return "new";
    case Status::kEnded: return "ended";
    case Status::kChanged: return "changed";
    case Status::kSame: return "same";
  }
  return "";
}

// One queue entry of a stored run.
struct Entry {
  std::string Concepto;
  double Valor = 0;
};

// One row of the comparison: a loan's concept, its K-th entry of that
// concept in each run (counting from 0).
struct Row {
  std::string Concepto;
  int occurrence = 0;
  std::optional<double> from, to;
  Status status = Status::kSame;
  std::string reason;
  // The difference: later less earlier, an absent value counting 0.
  double change() const { return to.value_or(0) - from.value_or(0); }
  // The change in percent of the earlier value; nothing when there is none
  // or it is 0.
  std::optional<double> percent() const {
    if (!from || *from == 0) return std::nullopt;
    return change() / *from * 100;
  }
};

// A stored run's deductions, loan by loan in loan order, through the run's
// index (run, loan): no sort, one row in memory at a time.
class RunCursor {
 public:
  RunCursor(Book& book, std::int64_t run) : r_(book, run, WithLoan::kIds) { more_ = r_.next(row_); }
  // The loan the next entries belong to; kNoLoan at the end.
  std::int64_t loan() const { return more_ ? row_.loan : kNoLoan; }
  // The entries of loan ID, in queue order, into OUT.
  void take(std::int64_t id, std::vector<Entry>& out) {
    out.clear();
    while (more_ && row_.loan == id) {
      out.push_back({std::string(row_.Concepto), row_.Valor});
      more_ = r_.next(row_);
    }
  }

 private:
  DeductionReader r_;
  StoredDeduction row_;
  bool more_ = false;
};

// The rows of one loan: its entries of the earlier run in queue order, each
// paired with the same concept's entry of the later run that comes at the
// same place among that concept's entries; then the later run's entries
// left over.
void pair_rows(const std::vector<Entry>& from, const std::vector<Entry>& to, std::vector<Row>& rows) {
  rows.clear();
  std::vector<bool> used(to.size(), false);
  for (const Entry& e : from) {
    Row row;
    row.Concepto = e.Concepto;
    for (const Row& r : rows) row.occurrence += r.Concepto == e.Concepto;
    row.from = e.Valor;
    for (std::size_t i = 0; i < to.size(); ++i) {
      if (!used[i] && to[i].Concepto == e.Concepto) {
        used[i] = true;
        row.to = to[i].Valor;
        break;
      }
    }
    row.status = !row.to ? Status::kEnded : *row.to == *row.from ? Status::kSame : Status::kChanged;
    rows.push_back(std::move(row));
  }
  for (std::size_t i = 0; i < to.size(); ++i) {
    if (used[i]) continue;
    Row row;
    row.Concepto = to[i].Concepto;
    for (const Row& r : rows) row.occurrence += r.Concepto == to[i].Concepto;
    row.to = to[i].Valor;
    row.status = Status::kNew;
    rows.push_back(std::move(row));
  }
}

// A value absent or present, as a reason shows it.
std::string shown(const std::optional<double>& v) { return v ? host_real(*v) : std::string("nothing"); }

// The K-th entry of CONCEPTO among POSTINGS.
std::optional<double> nth(const std::vector<Posting>& postings, std::string_view concepto, int k) {
  for (const Posting& p : postings) {
    if (p.Concepto == concepto && k-- == 0) return p.Valor;
  }
  return std::nullopt;
}

// One re-run of a loan for one period, trace on, nothing stored.
struct Rerun {
  std::vector<Posting> postings;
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
  StoredFills(Book& book, std::int64_t run) : r_(book, run, WithLoan::kIds) { more_ = r_.next(); }
  // The fields the run filled into loan ID, as a reason names them; "" when none.
  std::string of(std::int64_t id) {
    while (more_ && r_.loan() < id) more_ = r_.next();
    if (!more_ || r_.loan() != id) return {};
    const std::int32_t f = r_.F_Ult_Int();
    return "MSP:F_Ult_Int " + (f > 0 ? iso_date(f) : std::string("no date")) + ", MSP:Per_I " +
           std::to_string(r_.Per_I());
  }

 private:
  FillReader r_;
  bool more_ = false;
};

// ---- the forms ----------------------------------------------------------------

// A concept's totals in the two runs.
struct ConceptTotal {
  explicit ConceptTotal(std::string concepto) : Concepto(std::move(concepto)) {}
  std::string Concepto;
  double from = 0;  // the exact sums so far, rounded once
  double to = 0;
  ExactSum from_sum, to_sum;
  // TO less FROM, from the exact sums: rounded once.
  double change() const {
    ExactSum difference = to_sum;
    difference.subtract(from_sum);
    return difference.value();
  }
  // Adds a row's values, those it has.
  void add(const std::optional<double>& f, const std::optional<double>& t) {
    if (f) {
      from_sum.add(*f);
      from = from_sum.value();
    }
    if (t) {
      to_sum.add(*t);
      to = to_sum.value();
    }
  }
};

struct Heading {
  std::string book;
  Period from, to;
  std::string type;
  StoredRun from_run, to_run;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void row(std::string_view prestamo, std::string_view empleado, const Row& r) = 0;
  virtual void write(std::FILE* out, const Heading& h, const std::vector<ConceptTotal>& totals,
                     const CompareSummary& s) = 0;
};

// A value for a table cell: as the host shows it, "-" when absent.
std::string cell_value(const std::optional<double>& v) { return v ? host_real(*v) : std::string("-"); }

std::string percent_text(const std::optional<double>& p) {
  if (!p) return "-";
  char text[48];
  std::snprintf(text, sizeof text, "%+.2f%%", *p);
  return text;
}

std::string counts_line(const CompareSummary& s) {
  return std::to_string(s.added) + " new, " + std::to_string(s.ended) + " ended, " + std::to_string(s.changed) +
         " changed, " + std::to_string(s.same) + " same";
}

class TableForm final : public Sink {
 public:
  void row(std::string_view prestamo, std::string_view empleado, const Row& r) override {
    rows_.row({prestamo, empleado, r.Concepto, cell_value(r.from), cell_value(r.to), host_real(r.change()),
               percent_text(r.percent()), status_name(r.status), r.reason});
  }
  void write(std::FILE* out, const Heading& h, const std::vector<ConceptTotal>& totals,
             const CompareSummary& s) override {
    std::fprintf(out, "Period %s against %s, payroll type %s: %s\n\n", cell(h.to.id).c_str(), cell(h.from.id).c_str(),
                 cell(h.type).c_str(), counts_line(s).c_str());
    if (rows_.rows()) {
      rows_.write(out);
    } else {
      std::fputs("No rows.\n", out);
    }
    TableSpool t({"Concepto", "from", "to", "change"}, {false, true, true, true});
    for (const auto& c : totals) t.row({c.Concepto, host_real(c.from), host_real(c.to), host_real(c.change())});
    if (t.rows()) {
      std::fputs("\nTotals\n", out);
      t.write(out);
    }
  }

 private:
  TableSpool rows_{{"PRESTAMO", "EMPLEADO", "Concepto", "from", "to", "change", "change %", "status", "reason"},
                   {false, false, false, true, true, true, true, false, false}};
};

class CsvForm final : public Sink {
 public:
  void row(std::string_view prestamo, std::string_view empleado, const Row& r) override {
    line_.clear();
    for (const std::string_view f : {prestamo, empleado, std::string_view(r.Concepto)}) {
      append_csv_field(line_, f);
      line_ += ',';
    }
    if (r.from) append_exact_real(line_, *r.from);
    line_ += ',';
    if (r.to) append_exact_real(line_, *r.to);
    line_ += ',';
    append_exact_real(line_, r.change());
    line_ += ',';
    if (const auto p = r.percent()) append_exact_real(line_, *p);
    line_ += ',';
    line_ += status_name(r.status);
    line_ += ',';
    append_csv_field(line_, r.reason);
    line_ += '\n';
    rows_.put(line_);
  }
  void write(std::FILE* out, const Heading&, const std::vector<ConceptTotal>&, const CompareSummary&) override {
    std::fputs("PRESTAMO,EMPLEADO,Concepto,from,to,change,change_percent,status,reason\n", out);
    rows_.copy_to(out);
  }

 private:
  Spool rows_;
  std::string line_;
};

// A value as JSON: a number that reads back as the same double, or null.
std::string json_value(const std::optional<double>& v) { return v ? json_number(*v) : std::string("null"); }

class JsonForm final : public Sink {
 public:
  void row(std::string_view prestamo, std::string_view empleado, const Row& r) override {
    rows_.put(count_++ ? ",\n    " : "\n    ");
    rows_.put("{\"PRESTAMO\": " + json_string(prestamo) + ", \"EMPLEADO\": " + json_string(empleado) +
              ", \"Concepto\": " + json_string(r.Concepto) + ", \"from\": " + json_value(r.from) +
              ", \"to\": " + json_value(r.to) + ", \"change\": " + json_number(r.change()) +
              ", \"status\": " + json_string(status_name(r.status)) +
              ", \"reason\": " + (r.reason.empty() ? std::string("null") : json_string(r.reason)) + "}");
  }
  void write(std::FILE* out, const Heading& h, const std::vector<ConceptTotal>& totals,
             const CompareSummary&) override {
    std::fprintf(out, "{\n  \"from\": %s,\n  \"to\": %s,\n  \"type\": %s,\n  \"rows\": [",
                 json_string(h.from.id).c_str(), json_string(h.to.id).c_str(), json_string(h.type).c_str());
    rows_.copy_to(out);
    std::fputs(count_ ? "\n  ],\n  \"totals\": {" : "],\n  \"totals\": {", out);
    bool first = true;
    for (const auto& c : totals) {
      std::fprintf(out, "%s\n    %s: {\"from\": %s, \"to\": %s, \"change\": %s}", first ? "" : ",",
                   json_string(c.Concepto).c_str(), json_number(c.from).c_str(), json_number(c.to).c_str(),
                   json_number(c.change()).c_str());
      first = false;
    }
    std::fputs(totals.empty() ? "}\n}\n" : "\n  }\n}\n", out);
  }

 private:
  Spool rows_;
  std::int64_t count_ = 0;
};

// The page keeps the kDefaultRowCap rows of the largest change (by its
// size, the earlier row first among equals) in a heap whose top is the
// smallest kept.
class HtmlForm final : public Sink {
 public:
  void row(std::string_view prestamo, std::string_view empleado, const Row& r) override {
    ++rows_;
    const double size = std::isfinite(r.change()) ? std::fabs(r.change()) : std::numeric_limits<double>::infinity();
    const Kept candidate{size, seq_++, {}};
    if (static_cast<std::int64_t>(kept_.size()) >= kDefaultRowCap && !smaller(kept_.top(), candidate)) return;
    std::string html = "<tr class=\"" + std::string(status_name(r.status)) + "\"><td>";
    append_html_escaped(html, prestamo);
    html += "</td><td>";
    append_html_escaped(html, empleado);
    html += "</td><td>";
    append_html_escaped(html, r.Concepto);
    html += "</td>";
    for (const auto& v : {r.from, r.to, std::optional<double>(r.change())}) {
      html += "<td class=\"n\"";
      if (v) {
        html += " data-v=\"";
        append_exact_real(html, *v);
        html += "\"";
      }
      html += '>';
      html += cell_value(v);
      html += "</td>";
    }
    html += "<td class=\"n\">";
    html += percent_text(r.percent());
    html += "</td><td>";
    html += status_name(r.status);
    html += "</td><td>";
    append_html_escaped(html, r.reason);
    html += "</td></tr>\n";
    if (static_cast<std::int64_t>(kept_.size()) >= kDefaultRowCap) kept_.pop();
    kept_.push({candidate.size, candidate.seq, std::move(html)});
  }

  void write(std::FILE* out, const Heading& h, const std::vector<ConceptTotal>& totals,
             const CompareSummary& s) override {
    std::vector<Kept> rows;
    rows.reserve(kept_.size());
    while (!kept_.empty()) {
      rows.push_back(std::move(const_cast<Kept&>(kept_.top())));
      kept_.pop();
    }
    std::sort(rows.begin(), rows.end(), [](const Kept& a, const Kept& b) { return smaller(b, a); });

    const auto text = [](std::string& page, std::string_view t) { append_html_escaped(page, t); };
    std::string page = html_page_start("Compare runs " + h.from.id + " and " + h.to.id + ", payroll type " + h.type,
                                       html_page_nonce());
    page += "<header>\n<h1>What changed: period ";
    text(page, h.to.id);
    page += " against ";
    text(page, h.from.id);
    page += ", payroll type ";
    text(page, h.type);
    page += "</h1>\n<dl class=\"head\">\n<dt>Book</dt><dd>";
    text(page, h.book);
    for (const auto& [label, p, run] : {std::tuple{"From", &h.from, &h.from_run}, std::tuple{"To", &h.to, &h.to_run}}) {
      page += "</dd>\n<dt>" + std::string(label) + "</dt><dd>";
      text(page, p->id);
      page += ": " + (p->F_Ini > 0 ? iso_date(p->F_Ini) : std::string("no date")) + " to " +
              (p->F_Fin > 0 ? iso_date(p->F_Fin) : std::string("no date")) + ", stored ";
      text(page, run->ran_at);
    }
    page += "</dd>\n<dt>Payroll type</dt><dd>";
    text(page, h.type);
    page += "</dd>\n<dt>Rows</dt><dd id=\"row-counts\">" + counts_line(s) + "</dd>\n</dl>\n</header>\n";

    page += "<section id=\"totals\">\n<h2>Totals per concept</h2>\n";
    if (totals.empty()) {
      page += "<p>No deductions in either run.</p>\n";
    } else {
      page +=
          "<table id=\"totals-table\">\n<thead><tr><th>Concepto</th><th class=\"n\">from</th><th class=\"n\">to</th>"
          "<th class=\"n\">change</th></tr></thead>\n<tbody>\n";
      for (const auto& c : totals) {
        page += "<tr><td>";
        text(page, c.Concepto);
        page += "</td><td class=\"n\">" + host_real(c.from) + "</td><td class=\"n\">" + host_real(c.to) +
                "</td><td class=\"n\">" + host_real(c.change()) + "</td></tr>\n";
      }
      page += "</tbody>\n</table>\n";
    }
    page += "</section>\n<section id=\"rows\">\n<h2>Loans, by the size of the change</h2>\n";
    if (rows.empty()) {
      page += "<p>No rows.</p>\n";
    } else {
      page +=
          "<table id=\"compare-table\">\n<thead><tr><th>PRESTAMO</th><th>EMPLEADO</th><th>Concepto</th>"
          "<th class=\"n\">from</th><th class=\"n\">to</th><th class=\"n\">change</th><th class=\"n\">change %</th>"
          "<th>status</th><th>reason</th></tr></thead>\n<tbody>\n";
      std::fwrite(page.data(), 1, page.size(), out);
      page.clear();
      for (const Kept& k : rows) std::fwrite(k.html.data(), 1, k.html.size(), out);
      page += "</tbody>\n</table>\n";
      if (rows_ > static_cast<std::int64_t>(rows.size())) {
        page += "<p class=\"note left-out\">" + std::to_string(rows_ - static_cast<std::int64_t>(rows.size())) +
                " more rows left out: the page shows the " + std::to_string(rows.size()) +
                " largest changes; --format csv or json gives every row.</p>\n";
      }
    }
    page += "</section>\n</body>\n</html>\n";
    std::fwrite(page.data(), 1, page.size(), out);
  }

 private:
  struct Kept {
    double size;
    std::int64_t seq;
    std::string html;
  };
  // True when A comes after B on the page: a smaller change, or an equal
  // one that came later.
  static bool smaller(const Kept& a, const Kept& b) { return a.size != b.size ? a.size < b.size : a.seq > b.seq; }
  struct After {
    bool operator()(const Kept& a, const Kept& b) const { return smaller(b, a); }
  };
  std::priority_queue<Kept, std::vector<Kept>, After> kept_;
  std::int64_t rows_ = 0, seq_ = 0;
};

std::unique_ptr<Sink> make_form(Format format) {
  switch (format) {
    case Format::kTable: return std::make_unique<TableForm>();
    case Format::kCsv: return std::make_unique<CsvForm>();
    case Format::kJson: return std::make_unique<JsonForm>();
    case Format::kHtml: return std::make_unique<HtmlForm>();
  }
  return nullptr;
}

// ---- the reasons --------------------------------------------------------------

// Works out the reasons of one loan's rows from its two re-runs.
class Reasons {
 public:
  Reasons(Book& book, const Heading& h, const PayrollType& type, std::int64_t from_run, std::int64_t to_run)
      : from_(h.from), to_(h.to), type_(type), fills_from_(book, from_run), fills_to_(book, to_run),
        host_(h.from, type, book.loan_classes(), book.concept_variables()) {
    host_.force_trace_all();
    for (const auto& c : book.loan_classes()) classes_.emplace(c.CODIGO, c);
  }

  // Fills in the reason of each row of LOAN that is not the same.
  void explain(const Loan& loan, std::vector<Row>& rows) {
    const auto found = classes_.find(loan.CODIGO);
    if (found == classes_.end()) bad_input("loan " + name_of(loan.PRESTAMO) + " names no loan class of the book");
    const LoanClass& c = found->second;
    const Rerun a = rerun(from_, loan);
    const Rerun b = rerun(to_, loan);
    const std::string_view int_code = rules::short_text(c.Cpt_Int);
    const std::string_view seg_code = rules::short_text(c.Cpt_Seg);
    for (Row& r : rows) {
      if (r.status == Status::kSame) continue;
      // A re-run that no longer gives what its run stored: the loan's data
      // changed since, and nothing else can be said for sure.
      std::string changed;
      const std::optional<double> now_from = nth(a.postings, r.Concepto, r.occurrence);
      const std::optional<double> now_to = nth(b.postings, r.Concepto, r.occurrence);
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
      const bool interest = r.Concepto == int_code && (int_code != seg_code || r.occurrence == 0);
      std::string reason;
      if (interest) {
        reason = interest_reason(a, b);
        const std::string filled_a = fills_from_.of(loan.id), filled_b = fills_to_.of(loan.id);
        if (filled_a != filled_b) {
          const auto said = [](const Period& p, const std::string& f) {
            return "the " + p.id + " run filled in " + (f.empty() ? std::string("no field") : f);
          };
          add(reason, said(from_, filled_a) + ", " + said(to_, filled_b));
        }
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

 private:
  Rerun rerun(const Period& period, const Loan& loan) {
    host_.set_period(period);
    const CallResult& result = host_.call(loan);
    Rerun r;
    r.postings = result.postings;
    // Copied now: the views last only until the next call.
    const std::vector<std::string> records(result.trace.begin(), result.trace.end());
    r.traced = read_trace(records);
    r.F_Ult_Int = result.F_Ult_Int;
    r.Per_I = result.Per_I;
    r.fields_changed = result.fields_changed;
    return r;
  }

  const Period& from_;
  const Period& to_;
  const PayrollType& type_;
  StoredFills fills_from_, fills_to_;
  HostSession host_;
  std::unordered_map<std::string, LoanClass> classes_;
};

// The period named ID, for --from or --to.
Period named_period(Book& book, const std::string& id, const char* option) {
  if (id.empty()) bad_input(std::string(option) + " names no period");
  const auto period = book.find_period(id);
  if (!period) bad_input(name_of(book.path()) + ": no period " + in_quotes(id));
  return *period;
}

}  // namespace

CompareSummary compare_runs(Book& book, const CompareOptions& options, std::FILE* out) {
  ReadSnapshot snapshot(book);  // one consistent view of the book; nothing is written
  Heading h;
  h.book = book.path();
  h.from = named_period(book, options.from, "--from");
  h.to = named_period(book, options.to, "--to");
  if (h.from.id == h.to.id) bad_input("--from and --to both name period " + in_quotes(h.from.id) + "; compare two");
  const PayrollType type = book.select_payroll_type(options.type);
  h.type = type.id;
  h.from_run = stored_run(book, h.from.id, type.id);
  h.to_run = stored_run(book, h.to.id, type.id);

  CompareSummary summary{h.from.id, h.to.id, h.type};
  auto form = make_form(options.format);
  Reasons reasons(book, h, type, h.from_run.id, h.to_run.id);
  std::vector<ConceptTotal> totals;
  const auto total = [&](const std::string& concepto) -> ConceptTotal& {
    for (auto& t : totals) {
      if (t.Concepto == concepto) return t;
    }
    return totals.emplace_back(ConceptTotal{concepto});
  };

  RunCursor from(book, h.from_run.id), to(book, h.to_run.id);
  LoanReader loans(book);
  Loan loan;
  loan.id = 0;
  std::vector<Entry> from_entries, to_entries;
  std::vector<Row> rows;
  while (true) {
    const std::int64_t next = std::min(from.loan(), to.loan());
    if (next == kNoLoan) break;
    while (loan.id < next) {
      if (!loans.next(loan)) break;
    }
    if (loan.id != next)
      failed(name_of(book.path()) + ": a stored deduction names loan " + std::to_string(next) +
             ", which the book does not hold");
    from.take(next, from_entries);
    to.take(next, to_entries);
    pair_rows(from_entries, to_entries, rows);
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
    if (differs) reasons.explain(loan, rows);
    for (const Row& r : rows) {
      if (options.changed_only && r.status == Status::kSame) continue;
      form->row(loan.PRESTAMO, loan.EMPLEADO, r);
    }
  }
  snapshot.finish();
  form->write(out, h, totals, summary);
  return summary;
}

}  // namespace zendra::workbench
