// SPDX-License-Identifier: Apache-2.0
// Which of a call's postings is the interest and which the insurance.
//
// The queue entry holds only the concept code, cut to four characters, so a
// class whose two codes share their first four characters posts both under
// one code. The host knows more: the module posts the interest first and the
// insurance after it, and whether the insurance posts at all follows from
// its gates (zendra/rules.hpp) on the loan's, the class's, the period's and
// the payroll type's data alone, with the balance the stand-in answers and
// the class's "Seguro" variable. The kind of each posting follows from
// those two facts and nothing else.
#ifndef ZENDRA_WORKBENCH_HOST_DEDUCTION_KIND_H
#define ZENDRA_WORKBENCH_HOST_DEDUCTION_KIND_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/schema.h"  // DeductionKind, kind_name

namespace zendra::workbench {

// The answer the stand-in gives for concept variable KEY of CONCEPT_CODE
// among VARIABLES: its value, or the empty text when the book holds none.
std::string variable_answer(const std::vector<ConceptVariable>& variables, std::string_view concept_code,
                            std::string_view key);

// The kinds, in queue order, of the COUNT postings that one call of the
// module left for LOAN of class LOAN_CLASS in PERIOD and TYPE, with the
// concept variables VARIABLES: the insurance is the last posting when its
// gates let a premium above 0 through, and every posting before it is the
// interest. A COUNT above 2, which the module never posts, gives the
// interest for each posting but the insurance's.
std::vector<DeductionKind> posting_kinds(const Loan& loan, const LoanClass& loan_class, const Period& period,
                                         const PayrollType& type, const std::vector<ConceptVariable>& variables,
                                         std::size_t count);

}  // namespace zendra::workbench

#endif
