// SPDX-License-Identifier: Apache-2.0
// Host threads calling ZENDRA at once. Each thread has its own loans, its own
// record buffers and its own trace file; the deduction queue and its entry
// buffer are one for the process, so the host serialises the calls as the
// module's contract asks: one mutex around each call and the reading of the
// entries it appended.
//
// Every loan is first run alone on the main thread, one after the other; that
// gives each loan's entries, loan record after the call and trace lines. Then
// the threads run all their loans at the same time, and each must find
// exactly those: its own lines in its own trace file, its own filled-in loan
// fields, and the queue every entry once. scripts/tsan.sh runs this test alone
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/host_fixture.h"

namespace zendra::testing {
namespace {

constexpr int kThreads = 8;
constexpr int kLoansPerThread = 24;

using EntryBytes = std::array<unsigned char, sizeof(host::TabNEntry)>;

// One loan of one thread.
struct LoanId {
  int thread;
  int index;
};

// "<kind><thread><index>", four characters, so every entry names its loan.
std::string concept_of(char kind, LoanId id) {
  char code[8];
  std::snprintf(code, sizeof code, "%c%d%02d", kind, id.thread, id.index);
  return code;
}

// "T<thread>-", the start of every employee code of THREAD.
std::string employee_prefix(int thread) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "T%d-", thread);
  return prefix;
}

std::string employee_of(LoanId id) {
  char code[24];
  std::snprintf(code, sizeof code, "T%d-E%02d", id.thread, id.index);
  return code;
}

std::string loan_number_of(LoanId id) { return "L-" + employee_of(id); }

std::string class_of(LoanId id) {
  char code[16];
  std::snprintf(code, sizeof code, "K%d", id.thread);
  return code;
}

// What one loan leaves for the host.
struct LoanResult {
  std::vector<EntryBytes> entries;
  host::MspRecord msp;
  std::vector<std::string> trace;
};

// The balance and concept variables of every loan, in the process-wide
// payroll function library.
void set_services() {
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kLoansPerThread; ++k) {
      const LoanId id{t, k};
      vespin_set_balance(class_of(id).c_str(), loan_number_of(id).c_str(), 20000 + 100 * t + k);
      const std::string interest = concept_of('I', id);
      vespin_set_variable(interest.c_str(), "MSP:TpCalcInt", k % 4 == 1 ? "N" : "");
      vespin_set_variable(interest.c_str(), "MSP:DebugInt", "1");
      vespin_set_variable(concept_of('S', id).c_str(), "Seguro", k % 2 ? "S" : "");
    }
  }
}

// The queue entries from FIRST on.
std::vector<EntryBytes> entries_from(std::size_t first) {
  std::vector<EntryBytes> out;
  for (std::size_t i = first; i < kordat_queue_count(); ++i) {
    std::memcpy(out.emplace_back().data(), kordat_queue_entry(i), sizeof(EntryBytes));
  }
  return out;
}

// TAB_N:Valor of an entry.
double value_of(const EntryBytes& bytes) {
  host::TabNEntry entry;
  std::memcpy(&entry, bytes.data(), sizeof entry);
  return entry.Valor.get();
}

// The employee codes the trace LINE names, after either of its two labels.
std::vector<std::string> employees_named(const std::string& line) {
  std::vector<std::string> out;
  for (const std::string label : {" MSP:EMPLEADO ", " empleado "}) {
    for (auto at = line.find(label); at != std::string::npos; at = line.find(label, at + 1)) {
      const auto begin = at + label.size();
      out.push_back(line.substr(begin, line.find(' ', begin) - begin));
    }
  }
  return out;
}

class HostThreads : public HostFixture {
 protected:
  // Fills the calling thread's record buffers with loan ID. Its interest runs by
  // period for one loan in four and by dates otherwise; the loans by dates have
  // no last interest date and no interest period yet, so the call fills them in.
  static void fill(LoanId id) {
    std::memset(&msp(), 0, sizeof(host::MspRecord));
    set_text(msp().EMPLEADO, employee_of(id));
    set_text(msp().PRESTAMO, loan_number_of(id));
    msp().F_Ini_Int.store(day(2025, 12, 1) + 3 * id.thread + id.index);
    msp().VALOR.set(5000 + 10 * id.index);
    set_text(msp().Pag_Interes, id.index % 3 ? "A" : "V");
    msp().I.set(12 + id.thread);
    msp().Tasa_Seg.set(2);
    set_text(msp().Calendar, id.index % 2 ? "J" : "");

    std::memset(&cmp(), 0, sizeof(host::CmpRecord));
    set_text(cmp().CODIGO, class_of(id));
    set_text(cmp().Cpt_Int, concept_of('I', id));
    set_text(cmp().Cpt_Seg, concept_of('S', id));

    set_period(day(2026, 1, 1), day(2026, 1, 15) + id.thread);
    tnm().Dias_P.set(30);
    tnm().Fac_Seg_N.set(1);
    tnm().Fac_Seg_D.set(1);
  }
};

TEST_F(HostThreads, EachThreadFindsItsOwnResultsAndTheQueueEveryEntryOnce) {
  // The host's bytes of the entry buffer, the same for every posting.
  for (std::size_t i = 5; i < 13; ++i) kordat_buffer(KORDAT_QUEUE_ENTRY)[i] = static_cast<unsigned char>(0xA0 + i);
  set_services();

  // Each loan alone, on the main thread.
  std::vector<std::vector<LoanResult>> expected(kThreads);
  std::size_t expected_fill_ins = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kLoansPerThread; ++k) {
      kordat_queue_clear();
      kordat_trace_clear();
      fill({t, k});
      ZENDRA();
      expected[t].push_back({entries_from(0), msp(), trace()});
      if (msp().Per_I.get() != 0) ++expected_fill_ins;
    }
  }
  kordat_queue_clear();
  std::vector<EntryBytes> all_expected;
  for (const auto& loans : expected) {
    for (const auto& loan : loans) all_expected.insert(all_expected.end(), loan.entries.begin(), loan.entries.end());
  }
  // The loans exercise what the threads must keep apart.
  ASSERT_GT(all_expected.size(), static_cast<std::size_t>(kThreads * kLoansPerThread));
  ASSERT_GT(expected_fill_ins, 0u);

  // All threads at once.
  std::mutex host_lock;
  std::latch start(kThreads);
  std::vector<std::vector<LoanResult>> found(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int k = 0; k < kLoansPerThread; ++k) {
        fill({t, k});  // this thread's buffers: no lock
        LoanResult result;
        {
          const std::lock_guard<std::mutex> guard(host_lock);
          const std::size_t before = kordat_queue_count();
          ZENDRA();
          result.entries = entries_from(before);
        }
        result.msp = msp();
        found[t].push_back(std::move(result));
      }
      found[t].back().trace = trace();  // the whole trace file of this thread
    });
  }
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    std::vector<std::string> expected_trace;
    for (int k = 0; k < kLoansPerThread; ++k) {
      const LoanResult& want = expected[t][k];
      const LoanResult& got = found[t][k];
      EXPECT_EQ(got.entries, want.entries) << "thread " << t << " loan " << k;
      EXPECT_EQ(std::memcmp(&got.msp, &want.msp, sizeof want.msp), 0) << "thread " << t << " loan " << k;
      expected_trace.insert(expected_trace.end(), want.trace.begin(), want.trace.end());
    }
    const auto& trace_file = found[t].back().trace;
    for (const auto& line : trace_file) {
      for (const auto& employee : employees_named(line)) {
        EXPECT_EQ(employee.rfind(employee_prefix(t), 0), 0u) << "thread " << t << " traced " << employee;
      }
    }
    EXPECT_EQ(trace_file, expected_trace) << "thread " << t;
  }

  // The queue: every entry once, nothing lost, nothing doubled.
  std::vector<EntryBytes> queue_entries = entries_from(0);
  ASSERT_EQ(queue_entries.size(), all_expected.size());
  auto sum = [](std::vector<EntryBytes> entries) {
    std::sort(entries.begin(), entries.end());  // the same order of additions on both sides
    double total = 0;
    for (const auto& e : entries) total += value_of(e);
    return total;
  };
  EXPECT_EQ(sum(queue_entries), sum(all_expected));
  std::sort(queue_entries.begin(), queue_entries.end());
  std::sort(all_expected.begin(), all_expected.end());
  EXPECT_EQ(queue_entries, all_expected);
}

}  // namespace
}  // namespace zendra::testing
