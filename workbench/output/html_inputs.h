// SPDX-License-Identifier: Apache-2.0
// What the HTML page of a run shows besides the run's rows, given by the
// command that makes the page: the header, the findings of check and what
// explain says for the loans.
#ifndef ZENDRA_WORKBENCH_OUTPUT_HTML_INPUTS_H
#define ZENDRA_WORKBENCH_OUTPUT_HTML_INPUTS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/output/money.h"
#include "workbench/output/run_state.h"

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
  // A stored run's state (a report's); nothing: a run being made.
  std::optional<RunState> state;
};

// What the HTML sink is given besides the rows.
struct HtmlInputs {
  std::int64_t row_cap = kDefaultRowCap;  // 0: every row
  int decimals = kDefaultDecimals;        // the places amounts show with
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

}  // namespace zendra::workbench

#endif
