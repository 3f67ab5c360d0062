// SPDX-License-Identifier: Apache-2.0
// Interest set-up and method choice.
//
// Two concept variables of the interest concept are read, in this order and
// on every run, before any trace line: "MSP:TpCalcInt", whose first four
// characters are the calculation type, and "MSP:DebugInt", read as a number
// whose low 8 bits are the trace switch (so "256" is off and "-1" on). Line S1
// follows when the switch is on, showing the calculation type as stored. A
// calculation type that reads "N" once clipped and upper-cased runs the
// interest method by period; any other, the empty one included, the interest
// method by dates.
#include "deductions/run.h"
#include "host/services.h"
#include "zendra/rules.hpp"

namespace zendra::deductions {

void Run::interest_setup() noexcept {
  // Order matters: the first answer is copied before the second lookup, which
  // may reuse the service's answer buffer.
  const host::ServiceText concept_code(CMP.Cpt_Int);
  LOC.TpCalcInt.assign(host::concept_variable(host::kKeyTpCalcInt, concept_code));
  LOC.DebugInt = rules::trace_switch(host::concept_variable(host::kKeyDebugInt, concept_code));

  trace.write<trace_lines::S1>(host::text(MSP.EMPLEADO), host::text(LOC.TpCalcInt));

  if (rules::method(LOC.TpCalcInt.text()) == rules::Method::kByPeriod) {
    interest_by_period();
  } else {
    interest_by_dates();
  }
}

}  // namespace zendra::deductions
