// SPDX-License-Identifier: Apache-2.0
// The calling thread's instances, asked of the host data module by symbol
// once per thread.
#include "host/records.h"

#include "zendra/host.h"

namespace zendra::host {
namespace {

// The item under SYMBOL when the host has it with at least SIZE bytes.
template <class Layout>
Layout* instance(const char* symbol) noexcept {
  if (kordat_buffer_size(symbol) < sizeof(Layout)) return nullptr;
  return reinterpret_cast<Layout*>(kordat_buffer(symbol));
}

}  // namespace

bool current_records(Records& records) noexcept {
  // The buffers belong to the host data module, outlive every call and are
  // the calling thread's for the thread's life, so each thread asks for them
  // once, on its first call, and keeps what it was given; their sizes are
  // checked then. A thread that finds one missing or too small asks again on
  // its next call (and runs nothing until it has them all).
  constinit thread_local Records found{};
  if (found.TAB_N == nullptr) [[unlikely]] {
    Records asked{instance<MspRecord>(KORDAT_MSP_RECORD), instance<CmpRecord>(KORDAT_CMP_RECORD),
                  instance<CprRecord>(KORDAT_CPR_RECORD), instance<TnmRecord>(KORDAT_TNM_RECORD),
                  instance<RruRecord>(KORDAT_RRU_RECORD), instance<TabNEntry>(KORDAT_QUEUE_ENTRY)};
    if (!asked.MSP || !asked.CMP || !asked.CPR || !asked.TNM || !asked.RRU || !asked.TAB_N) return false;
    found = asked;
  }
  records = found;
  return true;
}

void queue_append() noexcept { kordat_queue_append(); }

void trace_append() noexcept { kordat_trace_append(); }

}  // namespace zendra::host
