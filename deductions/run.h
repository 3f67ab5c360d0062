// SPDX-License-Identifier: Apache-2.0
// The deduction run: one call of ZENDRA for the loan the host made current.
//
// A Run holds the calling thread's buffers and the working values that the
// computations share. The computations are blocks of the one procedure: each
// is a member function, defined in a file of its own, that reads and writes
// the working values directly. A Run lives for one call; nothing carries over.
#ifndef ZENDRA_DEDUCTIONS_RUN_H
#define ZENDRA_DEDUCTIONS_RUN_H

#include <cstdint>
#include <string_view>

#include "host/records.h"
#include "host/text.h"
#include "host/trace.h"

namespace zendra::deductions {

class Run {
 public:
  explicit Run(const host::Records& records) noexcept
      : MSP(*records.MSP), CMP(*records.CMP), CPR(*records.CPR), TNM(*records.TNM), TAB_N(*records.TAB_N),
        trace(*records.RRU, LOC.DebugInt) {}

  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The whole run: interest, then insurance, each posted when above zero.
  void execute() noexcept;  // run.cpp

 private:
  void interest_setup() noexcept;      // interest_setup.cpp
  void interest_by_period() noexcept;  // interest_by_period.cpp
  void interest_by_dates() noexcept;   // interest_by_dates.cpp
  void insurance() noexcept;           // insurance.cpp

  // Appends (CONCEPT cut to 4 characters, VALUE) to the deduction queue.
  void post(std::string_view concept_code, double value) noexcept;

  // The calling thread's buffers.
  host::MspRecord& MSP;
  const host::CmpRecord& CMP;
  const host::CprRecord& CPR;
  const host::TnmRecord& TNM;
  host::TabNEntry& TAB_N;

  // Working values, each at its start value. LOC comes before the trace
  // writer, which reads the switch it holds.
  struct {
    host::ShortText TpCalcInt;  // calculation type of the interest concept
    std::uint8_t DebugInt = 0;  // trace switch: lines are written while not 0
    host::ShortText SegSaldo;   // insurance-on-balance flag
  } LOC;
  double VlrInt = 0;         // interest of the period; posted when above zero
  double VlrSeg = 0;         // insurance premium; posted when above zero
  double CuotaK = 0;         // capital instalment; only ever lowered
  std::int32_t DiaPrd = 0;   // days of the period
  double DiaInt = 0;         // interest days
  double SldTtl = 0;         // balance the interest or premium runs on
  double DiaAno = 0;         // days per year
  double PrcInt = 0;         // interest fraction for the interest days
  double Saldo = 0;          // balance as the service returns it
  std::int32_t DiasExc = 0;  // February excess days
  double FchFnlInt = 0;      // last day of interest, a day number held as a real
  double BaseSeg = 0;        // insurance base

  host::Trace trace;
};

// The period's days (rules::period_days) of the period CPR and payroll type
// TNM. Shared by the insurance and both interest methods.
std::int32_t period_days(const host::CprRecord& CPR, const host::TnmRecord& TNM) noexcept;

}  // namespace zendra::deductions

#endif
