// SPDX-License-Identifier: Apache-2.0
// The run report as one self-contained HTML page, for the people who sign a
// payroll off, archive it and send it on.
//
// The page holds everything inline: no network, no external script, style
// sheet, font or image. Its Content-Security-Policy allows only its own
// inline script and style, marked with a nonce drawn when the page is
// written. It shows
//
//   a header: the book, the period with its dates, the payroll type, when
//     the run was stored, and the numbers of loans, deductions and trace lines;
//   the totals per concept, as a table and as a horizontal bar chart drawn in
//     inline SVG; the totals always cover the whole run;
//   the deductions (PRESTAMO, EMPLEADO, Concepto, Valor), values as the host
//     shows reals and right-aligned, at most ROW_CAP rows (a line says how
//     many were left out and how to get them all); a click on a column head
//     sorts by it (Valor by number), a text box filters the rows;
//   the loan fields the run filled in, and the `check` findings on the loans
//     of the run, each beside its loan, both capped like the deductions;
//   per loan, a collapsed <details> with what `explain` says for it, for the
//     first kExplainCap loans that have a deduction, trace lines or a
//     finding, and how many more there are.
//
// The page reads fully without script (the filter box shows only when the
// script runs); printed, it is one clean report with the table heads
// repeated on every page and no controls. Every text from the book is
// HTML-escaped. The rows are spooled to temporary files, so memory stays flat
// however large the run.
//
// For tests, the script reads the address's fragment on load:
// "#test:sort=Valor", "#test:sort=Valor,desc", "#test:filter=TEXT" (joined
// with "&") sort and filter as a click and typing would, and "#test:measure"
// writes where the deductions table lies into the body's data-table-top and
// data-table-bottom.
#ifndef ZENDRA_WORKBENCH_OUTPUT_HTML_H
#define ZENDRA_WORKBENCH_OUTPUT_HTML_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/output/format.h"

namespace zendra::workbench {

inline constexpr std::int64_t kDefaultRowCap = 10000;
inline constexpr std::int64_t kExplainCap = 200;

// What the page's header says about the run.
struct ReportHeader {
  std::string book;
  std::string period;
  std::int32_t F_Ini = 0;  // day numbers, 0 for no date
  std::int32_t F_Fin = 0;
  std::string type;
  std::string ran_at;  // when the run was stored; empty: not stored
  // The loans of the run, and those of them with a deduction, trace lines or
  // a finding; below 0: as many as the sink was told of.
  std::int64_t loans = -1;
  std::int64_t explained_loans = -1;
};

// What the HTML sink is given besides the rows.
struct HtmlInputs {
  std::int64_t row_cap = kDefaultRowCap;  // 0: every row
  // The header; asked for once, when the page is written.
  std::function<ReportHeader()> header;
  // The findings of `check` on loan PRESTAMO, each given once: asked for when
  // a loan first comes. May be empty.
  std::function<std::vector<std::string>(std::string_view prestamo)> take_findings;
  // The findings of `check` on the book's periods, payroll types, classes and
  // concepts, one line each. May be empty.
  std::function<std::vector<std::string>()> other_findings;
  // What `explain` says for loan PRESTAMO; asked for when the page is
  // written, for at most kExplainCap loans. May be empty.
  std::function<std::string(std::string_view prestamo)> explain;
  // The command that writes every row, for the line on rows left out.
  std::string all_rows_command;
  // Which state of the loans the explanations show, after "What zendra
  // explain says for each loan".
  std::string explain_note;
};

// A sink that writes the HTML page.
std::unique_ptr<ResultSink> make_html_sink(HtmlInputs inputs);

// A nonce for a page's Content-Security-Policy: 16 random bytes in hex.
std::string html_page_nonce();

// The start of a page in the run report's look, up to and including <body>:
// the policy allowing only inline script and style marked with NONCE, the
// title TITLE (escaped here) and the report's style sheet.
std::string html_page_start(std::string_view title, std::string_view nonce);

// TEXT for HTML text and attribute values: & < > " ' as entities, control
// bytes as \xNN.
std::string html_escaped(std::string_view text);
void append_html_escaped(std::string& out, std::string_view text);

}  // namespace zendra::workbench

#endif
