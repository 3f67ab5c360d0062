// SPDX-License-Identifier: Apache-2.0
// The HTML run report: the page and its sink.
#include "workbench/output/html.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <unordered_set>

#include "workbench/output/money.h"
#include "workbench/output/spool.h"
#include "workbench/output/writers.h"
#include "workbench/text/messages.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

namespace {

// The page's style. Inline style attributes are refused by the page's
// policy, so every look lives here (the chart's sizes are SVG attributes).
constexpr const char* kStyle = R"css(
:root { color-scheme: light; }
body { font: 14px/1.45 system-ui, "DejaVu Sans", sans-serif; color: #1d2228; background: #fff;
       margin: 1.5em auto; max-width: 1100px; padding: 0 1.2em; }
h1 { font-size: 1.45em; margin: 0 0 .4em; }
h2 { font-size: 1.12em; margin: 1.8em 0 .5em; padding-bottom: .2em; border-bottom: 1px solid #c9ced6; }
dl.head { display: grid; grid-template-columns: max-content 1fr; gap: .15em 1.2em; margin: 0; }
dl.head dt { color: #59616b; }
dl.head dd { margin: 0; }
table { border-collapse: collapse; margin: .3em 0; }
th, td { padding: .22em .8em; border-bottom: 1px solid #e4e7eb; text-align: left; vertical-align: top; }
thead th { background: #eef1f5; border-bottom: 2px solid #b8bfc8; white-space: nowrap; }
.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
tbody tr:nth-child(even) { background: #f8f9fb; }
#deductions-table thead th { cursor: pointer; user-select: none; }
#deductions-table thead th[aria-sort="ascending"]::after { content: " \25B2"; font-size: .75em; }
#deductions-table thead th[aria-sort="descending"]::after { content: " \25BC"; font-size: .75em; }
.controls { margin: .4em 0; }
.controls input { font: inherit; padding: .15em .4em; width: 18em; }
.note { color: #59616b; font-style: italic; }
.chart text { font-size: 12px; fill: #1d2228; }
.chart .bar { fill: #3c6fa8; }
.chart .bar.negative { fill: #b0563a; }
details { margin: .25em 0; }
summary { cursor: pointer; font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
pre { white-space: pre-wrap; background: #f6f7f9; border: 1px solid #e4e7eb; padding: .6em .8em;
      font-size: 12px; margin: .3em 0 .8em; }
ul.findings { margin: .3em 0; padding-left: 1.4em; }
@media print {
  .controls { display: none; }
  body { margin: 0; max-width: none; font-size: 11px; }
  thead { display: table-header-group; }
  tr, details, svg { break-inside: avoid; }
  #deductions-table thead th { cursor: auto; }
  #deductions-table thead th::after { content: none !important; }
  tbody tr:nth-child(even) { background: none; }
}
)css";

// The page's script: sorting by a click on a column head (Valor by the
// exact value in data-v), the filter box, and the test fragment. The page
// reads the same without it.
constexpr const char* kScript = R"js(
(function () {
  'use strict';
  var table = document.getElementById('deductions-table');
  if (!table) return;
  var body = table.tBodies[0];
  var heads = table.tHead.rows[0].cells;
  var box = document.getElementById('filter');
  var shown = document.getElementById('shown');
  document.getElementById('controls').hidden = false;
  function key(row, i, numeric) {
    var c = row.cells[i];
    return numeric ? parseFloat(c.getAttribute('data-v')) : c.textContent;
  }
  function sortBy(i, descending) {
    var numeric = heads[i].getAttribute('data-type') === 'number';
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = key(a, i, numeric), y = key(b, i, numeric);
      var d = numeric ? x - y : (x < y ? -1 : (x > y ? 1 : 0));
      return descending ? -d : d;
    });
    var f = document.createDocumentFragment();
    rows.forEach(function (r) { f.appendChild(r); });
    body.appendChild(f);
    for (var j = 0; j < heads.length; ++j) heads[j].removeAttribute('aria-sort');
    heads[i].setAttribute('aria-sort', descending ? 'descending' : 'ascending');
  }
  function filter(text) {
    var t = text.toLowerCase(), n = 0;
    for (var r = 0; r < body.rows.length; ++r) {
      var hit = body.rows[r].textContent.toLowerCase().indexOf(t) >= 0;
      body.rows[r].hidden = !hit;
      if (hit) ++n;
    }
    shown.textContent = t ? n + ' of ' + body.rows.length + ' rows shown' : '';
  }
  Array.prototype.forEach.call(heads, function (h, i) {
    h.tabIndex = 0;
    var sort = function () { sortBy(i, h.getAttribute('aria-sort') === 'ascending'); };
    h.addEventListener('click', sort);
    h.addEventListener('keydown', function (e) { if (e.key === 'Enter') sort(); });
  });
  box.addEventListener('input', function () { filter(box.value); });
  var hash = decodeURIComponent(location.hash);
  if (hash.indexOf('#test:') !== 0) return;
  hash.slice(6).split('&').forEach(function (part) {
    var eq = part.indexOf('=');
    var name = eq < 0 ? part : part.slice(0, eq), value = eq < 0 ? '' : part.slice(eq + 1);
    if (name === 'sort') {
      var how = value.split(',');
      Array.prototype.forEach.call(heads, function (h, i) { if (h.textContent === how[0]) sortBy(i, how[1] === 'desc'); });
    } else if (name === 'filter') {
      box.value = value;
      filter(value);
    } else if (name === 'measure') {
      var r = table.getBoundingClientRect();
      document.body.setAttribute('data-table-top', Math.round(r.top));
      document.body.setAttribute('data-table-bottom', Math.round(r.bottom));
    }
  });
})();
)js";

// ONE is used only for exactly 1, and MANY for the rest, zero included: 1 gives "1 more loan has",
// 3 gives "3 more loans have".
std::string count_of(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Turns a run's rows into HTML as they come and prints the page at the end. deduction(), loan()
// and trace() raise the counters and put finished, escaped table rows into spools; write() then
// builds the header and totals from the counters and copies each spool between its table's tags,
// so every row must have come before write(). Each capped table has two counters, one for what
// came and one for what is shown, and their difference becomes the line on rows left out.
class HtmlSink final : public ResultSink {
 public:
  explicit HtmlSink(HtmlInputs inputs) : in_(std::move(inputs)) {}

  void deduction(const DeductionRow& row) override {
    // This must come before row_ is filled, because note_loan() builds its findings rows in the
    // same buffer.
    note_loan(row.PRESTAMO, true);
    ++deductions_;
    totals_.add(row.Concepto, row.Valor);
    // A row past the cap is already counted and in the totals, so the header and the totals cover
    // the whole run even when the table does not.
    if (!room(deductions_shown_)) return;
    row_.assign("<tr>");
    for (const DeductionColumn& c : kDeductionColumns) {
      if (c.amount()) {
        // The exact value to sort by, the value to the cent to read.
        row_ += R"(<td class="n" data-v=")";
        append_exact_real(row_, row.Valor);
        row_ += "\">";
        row_ += money_text(row.Valor, in_.decimals);
      } else {
        row_ += "<td>";
        // c.text is a pointer to a member of DeductionRow, so the cells follow kDeductionColumns
        // just as the heads in write_deductions() do, and a new text column needs no change here.
        append_html_escaped(row_, row.*c.text);
      }
      row_ += "</td>";
    }
    row_ += "</tr>\n";
    deduction_rows_.put(row_);
  }

  void loan(std::string_view prestamo, std::int32_t f_ult_int, std::int32_t per_i, bool filled) override {
    ++loans_;
    // Having been run is not output: with false, the loan is put up for explanation only if it has
    // a finding, unless a deduction or trace line of it comes as well.
    note_loan(prestamo, false);
    if (!filled) return;
    ++filled_;
    if (!room(filled_shown_)) return;
    row_.assign("<tr><td>");
    append_html_escaped(row_, prestamo);
    row_ += "</td><td>" + page_date(f_ult_int) + "</td><td class=\"n\">" + std::to_string(per_i) + "</td></tr>\n";
    filled_rows_.put(row_);
  }

  // The text is dropped; only the count and the loan are kept. shows_trace() stays at its default
  // of true, since without these calls the count would stay 0 and a loan with nothing but trace
  // lines would not be explained.
  void trace(std::string_view prestamo, std::string_view) override {
    ++trace_lines_;
    note_loan(prestamo, true);
  }

  void write(std::FILE* out) override {
    // The header is asked for only now, after the rows; with no function for it, a default
    // ReportHeader stands in.
    const ReportHeader h = in_.header ? in_.header() : ReportHeader{};
    // One nonce serves the policy, the style and the script. The script tag at the end must carry
    // the same value as the policy in the head, or the browser refuses to run the script.
    const std::string nonce = html_page_nonce();
    // The title goes in unescaped because html_page_start() escapes it; doing it here as well
    // would show the entities to the reader.
    std::string page = html_page_start("Payroll run " + h.period + ", payroll type " + h.type, nonce);
    write_header(page, h);
    write_totals(page);
    flush(page, out);
    write_deductions(page, out);
    write_filled(page, out);
    write_findings(page, out);
    // A negative explained_loans selects the sink's own count of loans with output or findings;
    // zero is taken as a real number.
    write_explanations(page, out, h.explained_loans >= 0 ? h.explained_loans : explainable_);
    page += "<script nonce=\"" + nonce + "\">" + kScript + "</script>\n</body>\n</html>\n";
    flush(page, out);
  }

 private:
  // Writes PAGE to OUT and empties it.
  static void flush(std::string& page, std::FILE* out) {
    // What has been built in PAGE must go out before a spool is copied to OUT, or the rows would
    // land ahead of the tags that open their table.
    std::fwrite(page.data(), 1, page.size(), out);
    page.clear();
  }

  // The page's header: what H says of the run and the counts.
  void write_header(std::string& page, const ReportHeader& h) const {
    // A negative number in the header means the loans counted by loan() are shown instead.
    const std::int64_t loans = h.loans >= 0 ? h.loans : loans_;
    page += "<header>\n<h1>Payroll run: period ";
    append_html_escaped(page, h.period);
    page += ", payroll type ";
    append_html_escaped(page, h.type);
    page += "</h1>\n<dl class=\"head\">\n<dt>Book</dt><dd>";
    append_html_escaped(page, h.book);
    page += "</dd>\n<dt>Period</dt><dd>";
    append_html_escaped(page, h.period);
    page += ": " + page_date(h.F_Ini) + " to " + page_date(h.F_Fin) + "</dd>\n<dt>Payroll type</dt><dd>";
    append_html_escaped(page, h.type);
    page += "</dd>\n<dt>Stored</dt><dd>";
    append_html_escaped(page, h.ran_at.empty() ? "not stored (dry run)" : h.ran_at);
    if (h.state) {
      page += "</dd>\n<dt>State</dt><dd id=\"run-state\">";
      append_html_escaped(page, run_state_text(h.state->closed, h.state->since, h.state->reason));
    }
    // These are the full counts, so they can be larger than the number of rows in the capped
    // tables below. The ids are separate from the script's, which looks up only the deductions
    // table and its controls.
    page += "</dd>\n<dt>Loans</dt><dd class=\"count\" id=\"loan-count\">" + std::to_string(loans) +
            "</dd>\n<dt>Deductions</dt><dd id=\"deduction-count\">" + std::to_string(deductions_) +
            "</dd>\n<dt>Trace lines</dt><dd id=\"trace-count\">" + std::to_string(trace_lines_) +
            "</dd>\n</dl>\n</header>\n";
  }

  // The deductions, at most the row cap of them, and the filter box.
  void write_deductions(std::string& page, std::FILE* out) {
    page += "<section id=\"deductions\">\n<h2>Deductions</h2>\n";
    // Without deductions no element has the id deductions-table, and the page's script stops at
    // once when it finds none, so the filter box may be missing too.
    if (deductions_ == 0) {
      page += "<p>No deductions.</p>\n</section>\n";
    } else {
      // The filter box starts hidden and the script reveals it, so a page whose script does not
      // run shows no box that does nothing. The ids controls, filter, shown and deductions-table
      // are the ones the script looks up and must change together with it.
      page +=
          "<p class=\"controls\" id=\"controls\" hidden><label>Filter <input type=\"search\" id=\"filter\" "
          "placeholder=\"loan, employee, concept or value\"></label> <span id=\"shown\" class=\"note\"></span></p>\n"
          "<table id=\"deductions-table\">\n<thead><tr>";
      for (const DeductionColumn& c : kDeductionColumns) {
        // The script reads data-type to choose between comparing numbers from data-v and comparing
        // the cells' text.
        page += c.amount() ? R"(<th class="n" data-type="number">)" : "<th>";
        page.append(c.name).append("</th>");
      }
      page += "</tr></thead>\n<tbody>\n";
      flush(page, out);
      deduction_rows_.copy_to(out);
      page += "</tbody>\n</table>\n";
      left_out(page, deductions_ - deductions_shown_, "deduction");
      page += "</section>\n";
    }
  }

  // The loan fields the run filled in, capped like the deductions.
  void write_filled(std::string& page, std::FILE* out) {
    page += "<section id=\"loans\">\n<h2>Loan fields filled in</h2>\n";
    if (filled_ == 0) {
      page += "<p>The run filled in no loan fields.</p>\n";
    } else {
      page +=
          "<table id=\"filled-table\">\n<thead><tr><th>PRESTAMO</th><th>F_Ult_Int</th><th class=\"n\">Per_I</th>"
          "</tr></thead>\n<tbody>\n";
      flush(page, out);
      filled_rows_.copy_to(out);
      page += "</tbody>\n</table>\n";
      left_out(page, filled_ - filled_shown_, "loan");
    }
    page += "</section>\n";
  }

  // The findings of check: those on anything but a loan, then those on the
  // run's loans, capped like the deductions.
  void write_findings(std::string& page, std::FILE* out) {
    page += "<section id=\"findings\">\n<h2>Findings of check</h2>\n";
    const std::vector<std::string> others = in_.other_findings ? in_.other_findings() : std::vector<std::string>{};
    // The sentence appears only when both kinds of finding are absent; with findings on other
    // things but none on loans, the list below stands alone.
    if (findings_ == 0 && others.empty()) page += "<p>No findings on the loans of this run.</p>\n";
    if (!others.empty()) {
      page += "<p>On the book's periods, payroll types, classes and concepts:</p>\n<ul class=\"findings\">\n";
      for (const auto& f : others) {
        page += "<li>";
        append_html_escaped(page, f);
        page += "</li>\n";
      }
      page += "</ul>\n";
    }
    if (findings_ > 0) {
      page += "<table id=\"findings-table\">\n<thead><tr><th>PRESTAMO</th><th>Finding</th></tr></thead>\n<tbody>\n";
      flush(page, out);
      finding_rows_.copy_to(out);
      page += "</tbody>\n</table>\n";
      left_out(page, findings_ - findings_shown_, "finding");
    }
    page += "</section>\n";
  }

  // What explain says for the loans to explain, and how many more of the
  // EXPLAINABLE there are.
  void write_explanations(std::string& page, std::FILE* out, std::int64_t explainable) const {
    page += "<section id=\"explanations\">\n<h2>Explanations</h2>\n";
    // A loan gets into this list through note_loan() alone, in the order the loans came, so an
    // empty list means that none had output or a finding.
    if (to_explain_.empty()) {
      page += "<p>No loan of this run has a deduction, trace lines or a finding.</p>\n";
    } else {
      page += "<p class=\"note\">What <code>zendra explain</code> says for each loan";
      // The note goes in without escaping, unlike the loan names and explanations, so whoever
      // fills it must supply text fit for HTML.
      page += in_.explain_note;
      page += ".</p>\n";
      // Asked for only now: the run's own calls are done (an explanation
      // runs the module again, which would disturb a run still going).
      for (const std::string& prestamo : to_explain_) {
        page += "<details><summary>";
        append_html_escaped(page, prestamo);
        page += "</summary><pre>";
        append_html_escaped(page, in_.explain ? in_.explain(prestamo) : std::string());
        page += "</pre></details>\n";
        // Each explanation goes out before the next is asked for, so PAGE holds one at a time
        // however many loans are listed.
        flush(page, out);
      }
      // With 25 explainable loans and 20 listed, the line says "5 more loans have"; a number from
      // the header no larger than the list gives zero or less, and no line.
      const std::int64_t more = explainable - static_cast<std::int64_t>(to_explain_.size());
      if (more > 0) {
        page += R"(<p class="note" id="explain-more">)" + count_of(more, "more loan has", "more loans have") +
                " a deduction, trace lines or a finding; <code>zendra explain</code> explains any one of them.</p>\n";
      }
    }
    page += "</section>\n";
  }

  // True when one more row fits under the cap; counts it as shown.
  bool room(std::int64_t& shown) const {
    // A cap of zero or less means no cap. With a cap of 2, SHOWN goes from 0 to 1 to 2 and the
    // third row is refused without being counted, so SHOWN never passes a cap that is set.
    if (in_.row_cap > 0 && shown >= in_.row_cap) return false;
    ++shown;
    return true;
  }

  // The line on rows left out, when there are any.
  void left_out(std::string& page, std::int64_t n, const char* what) const {
    if (n <= 0) return;
    // Both forms given to count_of() are the same because the plural belongs after WHAT: 1 gives
    // "1 more deduction left out" and 5 gives "5 more deductions left out".
    page += "<p class=\"note left-out\">" + count_of(n, "more ", "more ") + what + (n == 1 ? "" : "s") +
            " left out: the page shows the first " + std::to_string(in_.row_cap) + ". ";
    append_html_escaped(page, in_.all_rows_command);
    page += " shows them all.</p>\n";
  }

  // Loan PRESTAMO comes, with a deduction or trace line when WITH_OUTPUT:
  // when it is new, its findings are taken and, if it has output or a
  // finding, it is to be explained while fewer than kExplainCap are.
  void note_loan(std::string_view prestamo, bool with_output) {
    // Only a change of name from the previous call starts a new loan; the two flags describe the
    // current loan and must be reset along with the name.
    if (prestamo != current_) {
      current_.assign(prestamo);
      current_counted_ = false;
      current_has_findings_ = false;
      if (in_.take_findings) {
        for (const std::string& f : in_.take_findings(prestamo)) {
          current_has_findings_ = true;
          ++findings_;
          // The loop goes on past the cap so that findings_ still counts every finding, which the
          // line on rows left out depends on.
          if (!room(findings_shown_)) continue;
          row_.assign("<tr><td>");
          append_html_escaped(row_, prestamo);
          row_ += "</td><td>";
          append_html_escaped(row_, f);
          row_ += "</td></tr>\n";
          finding_rows_.put(row_);
        }
      }
    }
    // A loan can come many times, first without output and later with some. It passes here until
    // it first has output or a finding, and is then counted once: one loan() call and two
    // deductions in a row raise explainable_ by 1.
    if (current_counted_ || !(with_output || current_has_findings_)) return;
    current_counted_ = true;
    ++explainable_;
    // The count above is raised before this test, so loans beyond the cap still show up in the
    // number write_explanations() gives as left. explained_ keeps a loan that comes back after
    // others from being listed twice.
    if (static_cast<std::int64_t>(to_explain_.size()) >= kExplainCap || explained_.count(current_)) return;
    explained_.insert(current_);
    to_explain_.push_back(current_);
  }

  // The totals per concept, as a table and as a bar chart.
  void write_totals(std::string& page) const {
    page += "<section id=\"totals\">\n<h2>Totals per concept</h2>\n";
    const auto& all = totals_.all();
    if (all.empty()) {
      page += "<p>No deductions.</p>\n</section>\n";
      // Leaving here also skips the chart, which would have no bars; the section is therefore
      // closed in the line above.
      return;
    }
    page +=
        "<table id=\"totals-table\">\n<thead><tr><th>Concepto</th><th class=\"n\">Entries</th>"
        "<th class=\"n\">Valor</th></tr></thead>\n<tbody>\n";
    for (const auto& t : all) {
      page += "<tr><td>";
      append_html_escaped(page, t.concept_code);
      page += "</td><td class=\"n\">" + std::to_string(t.entries) + "</td><td class=\"n\">";
      page += money_text(t.sum, in_.decimals);
      page += "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n";
    // This must stay last: write_chart() closes the section opened at the top of this method.
    write_chart(page);
  }

  // The chart of the totals: one bar per concept, its length the total's
  // size against the largest.
  void write_chart(std::string& page) const {
    const auto& all = totals_.all();
    constexpr int kLabel = 110, kBars = 480, kValue = 130, kRow = 26, kBar = 18;
    double largest = 0;
    // Sizes are compared without their sign, so a large negative total can set the scale. A NaN
    // leaves LARGEST as it was, since std::max() keeps its first argument when the comparison is
    // false.
    for (const auto& t : all) largest = std::max(largest, std::fabs(t.value));
    // Each concept takes one row of 26 units, so three concepts give 3 * 26 + 4 = 82; the width is
    // fixed at 110 + 480 + 130 = 720.
    const int height = static_cast<int>(all.size()) * kRow + 4;
    const int width = kLabel + kBars + kValue;
    page += R"(<svg class="chart" id="totals-chart" role="img" aria-label="Totals per concept" width=")" +
            std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
            std::to_string(width) + " " + std::to_string(height) + "\" xmlns=\"http://www.w3.org/2000/svg\">\n";
    int y = 2;
    for (const auto& t : all) {
      // A total that is not finite, or a chart in which every total is zero, gets a share of 0;
      // otherwise the division could hand lround() a NaN.
      const double share = largest > 0 && std::isfinite(t.value) ? std::fabs(t.value) / largest : 0;
      // Against a largest total of 400, a total of 100 has a share of 0.25 and a bar of 120 units,
      // with its value written at x = 110 + 120 + 6 = 236. The minimum of 1 keeps a zero total
      // visible.
      const int length = std::max(1, static_cast<int>(std::lround(share * kBars)));
      const std::string value = money_text(t.sum, in_.decimals);
      // SVG places text by its baseline, so it sits 4 units below the bar's middle to look
      // centred: the first row, at y = 2, gives 2 + 9 + 4 = 15.
      const std::string middle = std::to_string(y + kBar / 2 + 4);
      page += R"(<g><text x="0" y=")" + middle + "\">";
      append_html_escaped(page, t.concept_code);
      // A negative total also runs to the right from the same edge; only its class, and so its
      // colour, sets it apart.
      page += "</text><rect class=\"bar" + std::string(t.value < 0 ? " negative" : "") + "\" x=\"" +
              std::to_string(kLabel) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(length) +
              "\" height=\"" + std::to_string(kBar) + "\" data-concept=\"";
      append_html_escaped(page, t.concept_code);
      page += "\" data-v=\"";
      append_exact_real(page, t.value);
      page += "\"><title>";
      append_html_escaped(page, t.concept_code);
      page += ": ";
      page += value;
      page += "</title></rect><text x=\"";
      page += std::to_string(kLabel + length + 6);
      page += "\" y=\"";
      page += middle;
      page += "\">";
      page += value;
      page += "</text></g>\n";
      // Rows are 26 units apart and bars 18 high, which leaves a gap of 8.
      y += kRow;
    }
    page += "</svg>\n</section>\n";
  }

  HtmlInputs in_;
  // The spools hold complete table rows, already escaped, and are copied into the page as they
  // are.
  Spool deduction_rows_, filled_rows_, finding_rows_;
  Totals totals_;
  // One buffer shared by deduction(), loan() and note_loan(), each of which starts it afresh with
  // assign(); nothing in it lasts from one call to the next.
  std::string row_;
  std::int64_t deductions_ = 0, deductions_shown_ = 0;
  std::int64_t filled_ = 0, filled_shown_ = 0;
  std::int64_t findings_ = 0, findings_shown_ = 0;
  std::int64_t loans_ = 0, trace_lines_ = 0, explainable_ = 0;
  // The loan of the latest call and the two flags that go with it, used by note_loan() alone.
  std::string current_;
  bool current_counted_ = false;
  bool current_has_findings_ = false;
  std::vector<std::string> to_explain_;        // at most kExplainCap, in the order they came
  std::unordered_set<std::string> explained_;  // the same names
};

}  // namespace

std::string html_page_nonce() {
  std::random_device random;
  std::string nonce;
  for (int i = 0; i < 4; ++i) {
    // Eight hex digits and the closing zero. The padding in the format keeps every part at eight
    // digits, 0x1a becoming 0000001a, so the four parts always make a nonce of 32 characters.
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    nonce += part;
  }
  return nonce;
}

// Builds everything up to and including the opening body tag; the caller must close body and html,
// as HtmlSink::write() does. TITLE is escaped here, while NONCE goes in as it is and must hold
// only characters that are valid inside the policy, as the hex digits of html_page_nonce() are.
std::string html_page_start(std::string_view title, std::string_view nonce) {
  const std::string n(nonce);
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // The policy refuses everything by default and then allows only scripts and styles that carry
  // this nonce, so the page can load nothing from elsewhere, and a script or style element added
  // without the nonce has no effect.
  page += R"(<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'nonce-)" + n +
          "'; style-src 'nonce-" + n + "'; base-uri 'none'; form-action 'none'\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  append_html_escaped(page, title);
  page += "</title>\n<style nonce=\"" + n + "\">" + kStyle + "</style>\n</head>\n<body>\n";
  return page;
}

// Zero and negative day numbers stand for a missing date and are never given to iso_date().
std::string page_date(std::int32_t day_number) { return day_number > 0 ? iso_date(day_number) : "no date"; }

std::unique_ptr<ResultSink> make_html_sink(HtmlInputs inputs) { return std::make_unique<HtmlSink>(std::move(inputs)); }

// Only the page function and the decimals are taken from RUN; the period, type and state that the
// page shows come from the header function inside the inputs.
std::unique_ptr<ResultSink> make_html_run(const RunOutput& run) {
  // A page without the book's findings and explanations when the command
  // gives none.
  HtmlInputs inputs = run.page ? run.page() : HtmlInputs{};
  // Set after the page function has run, so the run's number of places replaces whatever that
  // function put there.
  inputs.decimals = run.decimals;
  return make_html_sink(std::move(inputs));
}

}  // namespace zendra::workbench
