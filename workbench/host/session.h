// SPDX-License-Identifier: Apache-2.0
// The workbench as the module's host: one call of ZENDRA per loan, through
// the C API only.
//
// A HostSession sets up one period and payroll type: it clears the calling
// thread's record buffers, the queue, the trace file and the services, fills
// the period and payroll-type records, and gives the payroll function library
// the book's concept variables. Each call() then fills the loan and loan-class
// records, sets the loan's balance, calls ZENDRA and collects what the call
// left: the queue entries, the trace records and the loan fields the module
// may fill in. Each call first empties the queue, the trace file, the call
// log and the balance table of the call before, so memory stays the same
// however many loans run.
#ifndef ZENDRA_WORKBENCH_HOST_SESSION_H
#define ZENDRA_WORKBENCH_HOST_SESSION_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/schema.h"
#include "zendra/host.h"

namespace zendra::workbench {

// A loan class record's bytes, as the host lays them out.
using ClassRecord = std::array<unsigned char, ZENDRA_CMP_SIZE>;

// One deduction as the queue holds it.
struct Posting {
  std::string Concepto;  // TAB_N:Concepto, up to its NUL
  double Valor = 0;      // TAB_N:Valor
};

// What one call of ZENDRA left for the host. The trace records are views of
// the host's trace file, valid until the next call.
struct CallResult {
  std::vector<Posting> postings;        // in queue order: interest first
  std::vector<std::string_view> trace;  // the trace records, their padding cut off unless asked for
  std::vector<std::string> calls;       // the service calls, when asked for
  std::int32_t F_Ult_Int = 0;           // the loan's fields after the call
  std::int32_t Per_I = 0;
  bool fields_changed = false;  // true when the call filled either in
};

class HostSession {
 public:
  HostSession(const Period& period, const PayrollType& type, const std::vector<LoanClass>& classes,
              const std::vector<ConceptVariable>& variables);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Makes PERIOD the period record of the calls that follow.
  void set_period(const Period& period);
  // Makes the trace switch of interest concept CONCEPT_CODE answer "1".
  void force_trace(std::string_view concept_code);
  // The same for the interest concept of every loan class.
  void force_trace_all();
  // Keeps the service call log of each call in CallResult::calls; without
  // it the services log nothing, which a long run needs.
  void keep_calls(bool keep) noexcept;
  // Keeps the trace records whole, 1500 characters with their padding.
  void keep_padding(bool keep) noexcept { keep_padding_ = keep; }

  // Runs the module on LOAN. The result stays valid until the next call.
  const CallResult& call(const Loan& loan);

  // Runs the module on LOAN with a class of our choosing.
  const CallResult& call(const Loan& loan, const LoanClass& loan_class);

  // The class of LOAN among the session's; nullptr when it names none.
  const LoanClass* class_of(const Loan& loan) const;

  // The last interest day the interest by dates of LOAN was counted to, when
  // the last call posted it (KINDS, the postings' kinds, hold an interest);
  // 0 otherwise: no interest posted, or by period.
  std::int32_t interest_end_counted(const Loan& loan, const std::vector<DeductionKind>& kinds) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  const CallResult& call_with(const Loan& loan, const ClassRecord& cmp);

  struct BookClass {
    ClassRecord record;
    LoanClass row;
  };
  std::unordered_map<std::string, BookClass, Hash, std::equal_to<>> classes_;
  std::vector<std::string> interest_concepts_;
  // Each concept's calculation type, as the payroll function library answers it.
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> calculation_types_;
  std::int32_t period_first_ = 0, period_last_ = 0;
  double dias_p_ = 0;
  unsigned char* msp_;
  unsigned char* cmp_;
  std::size_t msp_size_;
  std::size_t cmp_size_;
  bool keep_calls_ = false;
  bool keep_padding_ = false;
  CallResult result_;
};

// The class record of LOAN_CLASS, every other byte zero.
ClassRecord class_record(const LoanClass& loan_class);

}  // namespace zendra::workbench

#endif
