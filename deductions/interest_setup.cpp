// Interest set-up and method choice.
//
// Two concept variables of the interest concept are read, in this order and
// on every run, before any trace line: "MSP:TpCalcInt", whose first four
// characters are the calculation type, and "MSP:DebugInt", read as a number
// whose low 8 bits are the trace switch (so "256" is off and "-1" on). Line S1
// follows when the switch is on. A calculation type that reads "N" once
// clipped and upper-cased runs the interest method by period; any other, the
// empty one included, the interest method by dates.
#include "deductions/run.h"
#include "host/services.h"
#include "platform/numbers.h"

namespace zendra::deductions {

void Run::interest_setup() noexcept {
  LOC.TpCalcInt.assign(host::concept_variable(host::kKeyTpCalcInt, CMP.Cpt_Int.text()));
  const double debug = rt::text_to_number(host::concept_variable(host::kKeyDebugInt, CMP.Cpt_Int.text()));
  LOC.DebugInt = static_cast<std::uint8_t>(static_cast<std::uint32_t>(rt::to_whole(debug)));

  trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO.text()), " LOC:TpCalcInt ", host::text(LOC.TpCalcInt.text()));

  if (host::equals_upper(LOC.TpCalcInt.text(), "N")) {
    interest_by_period();
  } else {
    interest_by_dates();
  }
}

}  // namespace zendra::deductions
