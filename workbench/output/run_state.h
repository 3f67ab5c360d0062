// SPDX-License-Identifier: Apache-2.0
// The state of a stored run, as its report shows it.
#ifndef ZENDRA_WORKBENCH_OUTPUT_RUN_STATE_H
#define ZENDRA_WORKBENCH_OUTPUT_RUN_STATE_H

#include <string>

namespace zendra::workbench {

// A stored run is closed since SINCE, or open: never closed (SINCE empty), or
// reopened at SINCE for REASON.
struct RunState {
  bool closed = false;
  std::string since;  // YYYY-MM-DDTHH:MM:SSZ; empty: never closed
  std::string reason;
};

}  // namespace zendra::workbench

#endif
