// Interest method by period.
#include "deductions/run.h"

namespace zendra::deductions {

void Run::interest_by_period() noexcept {}

}  // namespace zendra::deductions
