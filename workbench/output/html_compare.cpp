// SPDX-License-Identifier: Apache-2.0
// The HTML format of a comparison: one page in the run report's look, the
// rows by the size of the change.
#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "workbench/output/html.h"
#include "workbench/output/writers.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// The page keeps the kDefaultRowCap rows of the largest change (by its
// size, the earlier row first among equals) in a heap whose top is the
// smallest kept.
class HtmlCompare final : public CompareSink {
  // A row kept for the page: the size of its change, its place among the
  // rows, its HTML.
  struct Kept {
    double size;
    std::int64_t seq;
    std::string html;
  };

 public:
  explicit HtmlCompare(int decimals) : decimals_(decimals) {}
  void row(std::string_view prestamo, std::string_view empleado, const CompareRow& r) override {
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
      html += shown_value(v, decimals_);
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

  void write(std::FILE* out, const CompareHeading& h, const std::vector<ConceptTotal>& totals) override {
    std::string page = html_page_start(
        "Compare runs " + h.from.period + " and " + h.to.period + ", payroll type " + h.type, html_page_nonce());
    write_heading(page, h);
    write_totals(page, totals);
    write_rows(page, out, largest_first());
    page += "</section>\n</body>\n</html>\n";
    std::fwrite(page.data(), 1, page.size(), out);
  }

 private:
  // The page's header: the book, the two runs, the payroll type, the counts.
  static void write_heading(std::string& page, const CompareHeading& h) {
    page += "<header>\n<h1>What changed: period ";
    append_html_escaped(page, h.to.period);
    page += " against ";
    append_html_escaped(page, h.from.period);
    page += ", payroll type ";
    append_html_escaped(page, h.type);
    page += "</h1>\n<dl class=\"head\">\n<dt>Book</dt><dd>";
    append_html_escaped(page, h.book);
    for (const auto& [label, run] : {std::pair{"From", &h.from}, std::pair{"To", &h.to}}) {
      page += "</dd>\n<dt>" + std::string(label) + "</dt><dd>";
      append_html_escaped(page, run->period);
      page += ": " + page_date(run->F_Ini) + " to " + page_date(run->F_Fin) + ", stored ";
      append_html_escaped(page, run->ran_at);
    }
    page += "</dd>\n<dt>Payroll type</dt><dd>";
    append_html_escaped(page, h.type);
    page += "</dd>\n<dt>Rows</dt><dd id=\"row-counts\">" + counts_line(h) + "</dd>\n</dl>\n</header>\n";
  }

  // The totals per concept of both runs and their difference.
  void write_totals(std::string& page, const std::vector<ConceptTotal>& totals) {
    page += "<section id=\"totals\">\n<h2>Totals per concept</h2>\n";
    if (totals.empty()) {
      page += "<p>No deductions in either run.</p>\n";
    } else {
      page +=
          "<table id=\"totals-table\">\n<thead><tr><th>Concepto</th><th class=\"n\">from</th><th class=\"n\">to</th>"
          "<th class=\"n\">change</th></tr></thead>\n<tbody>\n";
      for (const auto& c : totals) {
        page += "<tr><td>";
        append_html_escaped(page, c.Concepto);
        page += "</td><td class=\"n\">" + money_text(c.from_sum, decimals_) + "</td><td class=\"n\">" +
                money_text(c.to_sum, decimals_) + "</td><td class=\"n\">" + money_text(c.change(), decimals_) +
                "</td></tr>\n";
      }
      page += "</tbody>\n</table>\n";
    }
    page += "</section>\n";
  }

  // The rows kept, ROWS, largest change first, and how many were left out.
  void write_rows(std::string& page, std::FILE* out, const std::vector<Kept>& rows) const {
    page += "<section id=\"rows\">\n<h2>Loans, by the size of the change</h2>\n";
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
  }

  // Takes the rows kept, largest change first.
  std::vector<Kept> largest_first() {
    std::vector<Kept> rows;
    rows.reserve(kept_.size());
    while (!kept_.empty()) {
      rows.push_back(std::move(const_cast<Kept&>(kept_.top())));
      kept_.pop();
    }
    std::sort(rows.begin(), rows.end(), [](const Kept& a, const Kept& b) { return smaller(b, a); });
    return rows;
  }

  // True when A comes after B on the page: a smaller change, or an equal
  // one that came later.
  static bool smaller(const Kept& a, const Kept& b) { return a.size != b.size ? a.size < b.size : a.seq > b.seq; }
  struct After {
    bool operator()(const Kept& a, const Kept& b) const { return smaller(b, a); }
  };
  std::priority_queue<Kept, std::vector<Kept>, After> kept_;
  int decimals_;
  std::int64_t rows_ = 0, seq_ = 0;
};

}  // namespace

std::unique_ptr<CompareSink> make_html_compare(int decimals) { return std::make_unique<HtmlCompare>(decimals); }

}  // namespace zendra::workbench
