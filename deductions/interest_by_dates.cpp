// Interest method by dates.
#include "deductions/run.h"

namespace zendra::deductions {

void Run::interest_by_dates() noexcept {}

}  // namespace zendra::deductions
