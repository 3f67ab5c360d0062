// SPDX-License-Identifier: Apache-2.0
// Scenarios: a loan book's data as JSON, for tools outside the project.
//
//   {"periods":           [{"id", "F_Ini", "F_Fin"}],
//    "payroll_types":     [{"id", "Dias_P", "Fac_Seg_N", "Fac_Seg_D"}],
//    "loan_classes":      [{"CODIGO", "Cpt_Int", "Vlr_I_Exc", "Cpt_Seg", "Vlr_Min_Seg"}],
//    "concept_variables": [{"concept", "key", "value"}],
//    "loans":             [{"EMPLEADO", "PRESTAMO", "CODIGO", "F_Ini_Int", "VALOR", "Pag_Interes",
//                           "I", "Per_I", "F_Ult_Int", "Tasa_Seg", "Calendar", "balance"}]}
//
// Dates are "YYYY-MM-DD" or null; a field left out is empty, 0 or no date.
// Texts are kept exactly, spaces included, and must fit their host rooms.
// Reals must be finite; whole numbers (Per_I) must fit 32 bits. Ids are
// unique in the book (periods.id, payroll_types.id, loan_classes.CODIGO,
// loans.PRESTAMO, and each concept with key), and a loan's CODIGO names a
// class of the scenario or of the book.
//
// Import reads the scenario as a stream, one row at a time, so memory stays
// flat however large it is: at most kMaxScenarioBytes, nested at most
// kMaxDepth deep. It checks each row as it comes and adds it to the book
// inside one transaction; on any problem the transaction rolls back, writing
// nothing, and every problem is returned, each with its place
// ("loans[3].PRESTAMO: 60 characters, at most 56 fit"; rows count from 0).
// A NUL byte, the size limit or the nesting limit ends the reading at once.
//
// Export writes the book's inputs: its periods, payroll types, classes,
// concept variables and loans as they are now, the loan fields filled in by
// runs included. Stored runs are not part of a scenario: importing an export
// into a new book gives a book with the same inputs and no runs.
#ifndef ZENDRA_WORKBENCH_BOOK_SCENARIO_H
#define ZENDRA_WORKBENCH_BOOK_SCENARIO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/book/book.h"

namespace zendra::workbench {

inline constexpr std::uint64_t kMaxScenarioBytes = std::uint64_t{1} << 30;  // 1 GiB
inline constexpr std::size_t kMaxDepth = 64;

struct ImportReport {
  std::vector<std::string> problems;  // empty when the scenario went in
  std::size_t periods = 0;
  std::size_t payroll_types = 0;
  std::size_t loan_classes = 0;
  std::size_t concept_variables = 0;
  std::size_t loans = 0;
};

// Checks scenario TEXT and, when it has no problem, adds it to BOOK (opened
// for writing).
ImportReport import_scenario(Book& book, std::string_view text);
// The same for the scenario that READ(into, room) gives, a chunk at a time
// (the bytes it put; 0 at the end), of at most MAX_BYTES. BEFORE_COMMIT,
// when given, is called with the report inside the import's transaction
// once everything is in, to add to it (the journal's entry).
ImportReport import_scenario(Book& book, const std::function<std::size_t(char*, std::size_t)>& read,
                             std::uint64_t max_bytes = kMaxScenarioBytes,
                             const std::function<void(const ImportReport&)>& before_commit = {});

// Writes BOOK as a scenario to OUT.
void export_scenario(Book& book, std::FILE* out);

}  // namespace zendra::workbench

#endif
