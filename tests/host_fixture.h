// SPDX-License-Identifier: Apache-2.0
// A test host: the calling thread's buffers through the C API, cleared before
// each test, with readers for what a call leaves behind.
#ifndef ZENDRA_TESTS_HOST_FIXTURE_H
#define ZENDRA_TESTS_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/records.h"
#include "runtime/calendar.h"
#include "zendra/host.h"

namespace zendra::testing {

// One queue entry as the host finds it.
struct Posting {
  std::string concept_code;          // TAB_N:Concepto, up to its NUL
  double value;                      // TAB_N:Valor
  std::vector<unsigned char> bytes;  // all 21 bytes
};

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* symbol : {KORDAT_MSP_RECORD, KORDAT_CMP_RECORD, KORDAT_CPR_RECORD, KORDAT_TNM_RECORD,
                               KORDAT_RRU_RECORD, KORDAT_QUEUE_ENTRY}) {
      std::memset(kordat_buffer(symbol), 0, kordat_buffer_size(symbol));
    }
    kordat_queue_clear();
    kordat_trace_clear();
    vespin_reset();
  }

  static host::MspRecord& msp() { return *reinterpret_cast<host::MspRecord*>(kordat_buffer(KORDAT_MSP_RECORD)); }
  static host::CmpRecord& cmp() { return *reinterpret_cast<host::CmpRecord*>(kordat_buffer(KORDAT_CMP_RECORD)); }
  static host::CprRecord& cpr() { return *reinterpret_cast<host::CprRecord*>(kordat_buffer(KORDAT_CPR_RECORD)); }
  static host::TnmRecord& tnm() { return *reinterpret_cast<host::TnmRecord*>(kordat_buffer(KORDAT_TNM_RECORD)); }
  static host::RruRecord& rru() { return *reinterpret_cast<host::RruRecord*>(kordat_buffer(KORDAT_RRU_RECORD)); }
  static host::TabNEntry& entry() { return *reinterpret_cast<host::TabNEntry*>(kordat_buffer(KORDAT_QUEUE_ENTRY)); }

  // The day number of a civil date.
  static std::int32_t day(int year, unsigned month, unsigned d) {
    return static_cast<std::int32_t>(rt::day_number(year, month, d));
  }

  // Sets the period to FIRST .. LAST (day numbers).
  static void set_period(std::int32_t first, std::int32_t last) {
    cpr().F_Ini.store(first);
    cpr().F_Fin.store(last);
  }

  // Copies TEXT into a text field of ROOM bytes, with a NUL when it fits.
  template <std::size_t Room>
  static void set_text(host::TextField<Room>& field, std::string_view text) {
    std::memset(field.bytes, 0, Room);
    std::memcpy(field.bytes, text.data(), text.size() < Room ? text.size() : Room);
  }

  static std::vector<Posting> queue() {
    std::vector<Posting> out;
    for (std::size_t i = 0; i < kordat_queue_count(); ++i) {
      const unsigned char* bytes = kordat_queue_entry(i);
      host::TabNEntry e;
      std::memcpy(&e, bytes, sizeof e);
      out.push_back({std::string(e.Concepto.text()), e.Valor.get(), {bytes, bytes + sizeof e}});
    }
    return out;
  }

  static std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < vespin_call_count(); ++i) out.emplace_back(vespin_call(i));
    return out;
  }

  // The calling thread's trace records, each 1500 characters.
  static std::vector<std::string> trace() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < kordat_trace_count(); ++i) {
      out.emplace_back(reinterpret_cast<const char*>(kordat_trace_record(i)), sizeof(host::RruRecord));
    }
    return out;
  }

  // LINE padded with spaces to a trace record's 1500 characters.
  static std::string padded(std::string line) {
    line.resize(sizeof(host::RruRecord), ' ');
    return line;
  }
};

}  // namespace zendra::testing

#endif
