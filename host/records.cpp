// The calling thread's instances, asked of the host data module by symbol.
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
  records.MSP = instance<MspRecord>(KORDAT_MSP_RECORD);
  records.CMP = instance<CmpRecord>(KORDAT_CMP_RECORD);
  records.CPR = instance<CprRecord>(KORDAT_CPR_RECORD);
  records.TNM = instance<TnmRecord>(KORDAT_TNM_RECORD);
  records.RRU = instance<RruRecord>(KORDAT_RRU_RECORD);
  records.TAB_N = instance<TabNEntry>(KORDAT_QUEUE_ENTRY);
  return records.MSP && records.CMP && records.CPR && records.TNM && records.RRU && records.TAB_N;
}

void queue_append() noexcept { kordat_queue_append(); }

void trace_append() noexcept { kordat_trace_append(); }

}  // namespace zendra::host
