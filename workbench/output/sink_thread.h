// SPDX-License-Identifier: Apache-2.0
// A run's writer on a thread of its own, so that the rows are read on one
// thread while another makes them into the format's text.
#ifndef ZENDRA_WORKBENCH_OUTPUT_SINK_THREAD_H
#define ZENDRA_WORKBENCH_OUTPUT_SINK_THREAD_H

#include <memory>

#include "workbench/output/format.h"

namespace zendra::workbench {

// SINK on a thread of its own: each row it is given is copied, a batch at a
// time and at most a few batches ahead (the memory stays that of those
// batches whatever the run's size), to a second thread that hands the rows
// to SINK in the order given. write() waits for that thread, then has SINK
// print on the calling thread. SINK's failure on its thread comes to the
// caller at its next row or at write(), after the rows before it; a sink
// dropped without write() stops its thread first. SINK must not touch
// what the caller's thread uses meanwhile (the book): the writers do not.
std::unique_ptr<ResultSink> on_own_thread(std::unique_ptr<ResultSink> sink);

}  // namespace zendra::workbench

#endif
