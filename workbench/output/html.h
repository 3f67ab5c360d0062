// SPDX-License-Identifier: Apache-2.0
// The HTML format: the run report as one self-contained page, for the people who sign a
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
//   the deductions (the columns of kDeductionColumns), values as the host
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
#include <memory>
#include <string>
#include <string_view>

#include "workbench/output/escape.h"
#include "workbench/output/format.h"
#include "workbench/output/html_inputs.h"

namespace zendra::workbench {

// A sink that writes the HTML page.
std::unique_ptr<ResultSink> make_html_sink(HtmlInputs inputs);

// A nonce for a page's Content-Security-Policy: 16 random bytes in hex.
std::string html_page_nonce();

// The start of a page in the run report's look, up to and including <body>:
// the policy allowing only inline script and style marked with NONCE, the
// title TITLE (escaped here) and the report's style sheet.
std::string html_page_start(std::string_view title, std::string_view nonce);

// DAY_NUMBER as a page's header shows a date: YYYY-MM-DD, or "no date".
std::string page_date(std::int32_t day_number);

}  // namespace zendra::workbench

#endif
