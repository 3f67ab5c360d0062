// SPDX-License-Identifier: Apache-2.0
// What the HTML page of a run or report shows besides the run's rows: the
// header, the findings of `check` on the book and what `explain` says for the
// loans, all read from the book.
#ifndef ZENDRA_WORKBENCH_COMMANDS_REPORT_PAGE_H
#define ZENDRA_WORKBENCH_COMMANDS_REPORT_PAGE_H

#include <string_view>

#include "workbench/book/book.h"
#include "workbench/output/html.h"
#include "workbench/output/run_state.h"

namespace zendra::workbench {

// What the HTML report of a run of BOOK is: a stored run (`report`), a run
// being stored, or a dry run.
enum class HtmlRun { kStored, kStoring, kDryRun };

// The inputs of the HTML page for the run of PERIOD and TYPE of BOOK, read
// from the book through a connection of their own: the findings when they
// are made (during a run, on the loans as they are run), the explanations
// when the page is written (after a stored run, on the loans as it left
// them). An explanation runs the module, so it must wait until the run's
// calls are done: the host's services and queue are one for the whole
// process. ALL_ROWS lifts the row cap.
// The state of the stored run of PERIOD and TYPE of BOOK, as its report
// shows it.
RunState stored_run_state(Book& book, std::string_view period, std::string_view type);

HtmlInputs report_page_inputs(Book& book, const Period& period, const PayrollType& type, HtmlRun what, bool all_rows);

}  // namespace zendra::workbench

#endif
