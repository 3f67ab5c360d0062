// SPDX-License-Identifier: Apache-2.0
// Stand-in host data module: record buffers, trace files and the deduction
// queue, kept in memory.
//
// Each host thread has its own record buffers and trace file, zero-filled when
// the thread first touches them; the queue and its entry buffer are one for
// the process. The queue takes a lock of its own so that a careless host
// cannot corrupt it, though the module's contract asks the host to serialise
// the calls that post.
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "spin_lock.h"
#include "zendra/host.h"

namespace {

constexpr std::size_t kMspSize = 256;
constexpr std::size_t kCmpSize = 128;
constexpr std::size_t kCprSize = 256;
constexpr std::size_t kTnmSize = 64;
constexpr std::size_t kRruSize = 1500;
constexpr std::size_t kEntrySize = 21;

using Entry = std::array<unsigned char, kEntrySize>;
using TraceRecord = std::array<unsigned char, kRruSize>;

// The record buffers of one thread: plain bytes, zero-filled when the thread
// starts, so reaching them takes no first-use check.
struct ThreadBuffers {
  alignas(64) unsigned char msp[kMspSize];
  unsigned char cmp[kCmpSize];
  unsigned char cpr[kCprSize];
  unsigned char tnm[kTnmSize];
  TraceRecord rru;
};

constinit thread_local ThreadBuffers thread_buffers{};

// The calling thread's trace file, its records one after another (so that an
// append is one block copy); the trace functions alone reach it.
std::vector<unsigned char>& trace_file() {
  thread_local std::vector<unsigned char> file;
  return file;
}

struct Queue {
  zendra::standin::SpinLock lock;
  unsigned char buffer[kEntrySize] = {};
  std::vector<Entry> entries;
};

Queue& queue() {
  static Queue q;
  return q;
}

enum class Item { kMsp, kCmp, kCpr, kTnm, kRru, kEntry, kNone };

// The item exported under SYMBOL. The first bytes tell the symbols apart, so
// one compare of the whole text (to its NUL) confirms the one candidate.
Item item_of(const char* symbol) {
  if (!symbol) return Item::kNone;
  Item candidate = Item::kNone;
  const char* name = nullptr;
  switch (symbol[0]) {
    case 'M': candidate = Item::kMsp, name = KORDAT_MSP_RECORD; break;
    case 'C':
      if (symbol[1] == 'M') candidate = Item::kCmp, name = KORDAT_CMP_RECORD;
      if (symbol[1] == 'P') candidate = Item::kCpr, name = KORDAT_CPR_RECORD;
      break;
    case 'T': candidate = Item::kTnm, name = KORDAT_TNM_RECORD; break;
    case 'R': candidate = Item::kRru, name = KORDAT_RRU_RECORD; break;
    case '$': candidate = Item::kEntry, name = KORDAT_QUEUE_ENTRY; break;
    default: break;
  }
  return name && std::strcmp(symbol, name) == 0 ? candidate : Item::kNone;
}

}  // namespace

extern "C" {

unsigned char* kordat_buffer(const char* symbol) {
  switch (item_of(symbol)) {
    case Item::kMsp: return thread_buffers.msp;
    case Item::kCmp: return thread_buffers.cmp;
    case Item::kCpr: return thread_buffers.cpr;
    case Item::kTnm: return thread_buffers.tnm;
    case Item::kRru: return thread_buffers.rru.data();
    case Item::kEntry: return queue().buffer;
    case Item::kNone: break;
  }
  return nullptr;
}

size_t kordat_buffer_size(const char* symbol) {
  switch (item_of(symbol)) {
    case Item::kMsp: return kMspSize;
    case Item::kCmp: return kCmpSize;
    case Item::kCpr: return kCprSize;
    case Item::kTnm: return kTnmSize;
    case Item::kRru: return kRruSize;
    case Item::kEntry: return kEntrySize;
    case Item::kNone: break;
  }
  return 0;
}

void kordat_queue_append(void) {
  Queue& q = queue();
  const std::lock_guard<zendra::standin::SpinLock> guard(q.lock);
  Entry entry;
  std::memcpy(entry.data(), q.buffer, kEntrySize);
  try {
    q.entries.push_back(entry);
  } catch (...) {
    // Out of memory: the entry is lost, as a failed append is.
  }
}

size_t kordat_queue_count(void) {
  Queue& q = queue();
  const std::lock_guard<zendra::standin::SpinLock> guard(q.lock);
  return q.entries.size();
}

const unsigned char* kordat_queue_entry(size_t i) {
  Queue& q = queue();
  const std::lock_guard<zendra::standin::SpinLock> guard(q.lock);
  return i < q.entries.size() ? q.entries[i].data() : nullptr;
}

void kordat_queue_clear(void) {
  Queue& q = queue();
  const std::lock_guard<zendra::standin::SpinLock> guard(q.lock);
  q.entries.clear();
}

void kordat_trace_append(void) {
  try {
    const unsigned char* record = thread_buffers.rru.data();
    trace_file().insert(trace_file().end(), record, record + kRruSize);
  } catch (...) {
    // Out of memory: the line is lost, as a failed append is.
  }
}

size_t kordat_trace_count(void) { return trace_file().size() / kRruSize; }

const unsigned char* kordat_trace_record(size_t i) {
  const auto& file = trace_file();
  return i < file.size() / kRruSize ? file.data() + i * kRruSize : nullptr;
}

void kordat_trace_clear(void) { trace_file().clear(); }

}  // extern "C"
