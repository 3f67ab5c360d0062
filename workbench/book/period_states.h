// SPDX-License-Identifier: Apache-2.0
// Closing and reopening a stored run of a period and payroll type.
//
// A closed run may not be run again until reopened with a reason. Closing
// posts the period as a host does once its interest is paid: each loan whose
// interest by dates the run posted gets its last interest date moved on to
// the last interest day the run counted to, so that the next period counts
// from there; the dates moved are kept, and reopening puts them back.
#ifndef ZENDRA_WORKBENCH_BOOK_PERIOD_STATES_H
#define ZENDRA_WORKBENCH_BOOK_PERIOD_STATES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "workbench/book/book.h"

namespace zendra::workbench {

// A period and payroll type that was closed: closed still or reopened,
// since when (YYYY-MM-DDTHH:MM:SSZ), and the reason it was reopened.
struct PeriodState {
  bool closed = false;
  std::string since;
  std::string reason;
};

// The state of PERIOD and TYPE; nothing when it was never closed.
std::optional<PeriodState> period_state(Book& book, std::string_view period, std::string_view type);

// Closes the stored run RUN of PERIOD and TYPE at SINCE and moves the last
// interest dates on; returns how many loans' dates moved. Inside a write
// transaction.
std::int64_t close_run(Book& book, std::int64_t run, std::string_view period, std::string_view type,
                       std::string_view since);

// Reopens the stored run RUN of PERIOD and TYPE at SINCE for REASON and puts
// back the dates its closing moved; returns how many. Inside a write
// transaction.
std::int64_t reopen_run(Book& book, std::int64_t run, std::string_view period, std::string_view type,
                        std::string_view since, std::string_view reason);

// A later period of TYPE (one that starts after PERIOD ends) with a run
// stored after SINCE: its id, or nothing.
std::optional<std::string> later_run_since(Book& book, std::string_view period, std::string_view type,
                                           std::string_view since);

}  // namespace zendra::workbench

#endif
