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
#include "runtime/numbers.h"

namespace zendra::deductions {
namespace {

// The trace switch that a "MSP:DebugInt" answer gives: the low 8 bits of the
// whole number the text reads as.
std::uint8_t trace_switch(std::string_view answer) noexcept {
  const auto whole = static_cast<std::uint32_t>(rt::to_whole(rt::text_to_number(answer)));
  return static_cast<std::uint8_t>(whole & 0xFFu);
}

}  // namespace

void Run::interest_setup() noexcept {
  // Order matters: the first answer is copied before the second lookup, which
  // may reuse the service's answer buffer.
  LOC.TpCalcInt.assign(host::concept_variable(host::kKeyTpCalcInt, CMP.Cpt_Int.text()));
  LOC.DebugInt = trace_switch(host::concept_variable(host::kKeyDebugInt, CMP.Cpt_Int.text()));

  trace.line(" MSP:EMPLEADO ", host::text(MSP.EMPLEADO), " LOC:TpCalcInt ", host::text(LOC.TpCalcInt));  // S1

  if (host::equals_upper(LOC.TpCalcInt.text(), "N")) {
    interest_by_period();
  } else {
    interest_by_dates();
  }
}

}  // namespace zendra::deductions
