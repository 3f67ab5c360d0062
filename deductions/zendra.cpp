// SPDX-License-Identifier: Apache-2.0
// ZENDRA, the module's one entry.
//
// It asks the host for the calling thread's buffers, runs the deductions of
// the loan they hold and returns. Nothing escapes into the host: a host that
// lacks a buffer gets no run, and no exception crosses this frame.
#include "deductions/run.h"
#include "zendra/host.h"

extern "C" void ZENDRA(void) {
  try {
    zendra::host::Records records;
    if (!zendra::host::current_records(records)) return;
    zendra::deductions::Run(records).execute();
  } catch (...) {
    // The run itself throws nothing; a host service that does is absorbed.
  }
}
