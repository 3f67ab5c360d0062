// SPDX-License-Identifier: Apache-2.0
// Scenarios: a loan book's data as JSON, for tools outside the project.
//
//   {"periods":           [{"id", "F_Ini", "F_Fin"}],
//    "payroll_types":     [{"id", "Dias_P", "Fac_Seg_N", "Fac_Seg_D"}],
//    "loan_classes":      [{"CODIGO", "Cpt_Int", "Vlr_I_Exc", "Cpt_Seg", "Vlr_Min_Seg"}],
//    "concept_variables": [{"concept", "key", "value"}],
//    "loans":             [{"EMPLEADO", "PRESTAMO", "CODIGO", "F_Ini_Int", "VALOR", "Pag_Interes",
//                           "I", "Per_I", "F_Ult_Int", "Tasa_Seg", "Calendar", "balance"}],
//    "period_states":     [{"period", "type", "state", "since", "reason"}]}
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
// A period state names a period and payroll type of the scenario or the
// book, each at most once; its state is "closed" or "open" (reopened), since
// a time in UTC (YYYY-MM-DDTHH:MM:SSZ), and only a reopened one has a
// reason, which it must.
// A NUL byte, the size limit or the nesting limit ends the reading at once.
//
// Export writes the book's inputs: its periods, payroll types, classes,
// concept variables and loans as they are now, the loan fields filled in by
// runs included, and the states of its closed and reopened periods. Stored
// runs and the journal are not part of a scenario: importing an export into
// a new book gives a book with the same inputs and period states, no runs
// and a journal of its own.
#ifndef ZENDRA_WORKBENCH_BOOK_SCENARIO_H
#define ZENDRA_WORKBENCH_BOOK_SCENARIO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/book/book.h"

namespace zendra::workbench {

inline constexpr std::uint64_t kMaxScenarioBytes = std::uint64_t{1} << 30;  // 1 GiB
inline constexpr std::size_t kMaxDepth = 64;

// How a problem names the place of a row of TABLE, the one at INDEX, or
// (when FIELD is not empty) of a field of it: "loans[3]", "loans[3].PRESTAMO".
using PlaceOf = std::function<std::string(std::string_view table, std::size_t index, std::string_view field)>;

// One problem: its place, as a message names it, and why; for a problem of
// a row of a table import, also the row's index and the field (empty: the
// whole row or none).
struct ImportProblem {
  std::size_t row = 0;
  std::string field;
  std::string place;
  std::string what;
  std::string value;   // the start of the value it is about, when known
  std::string column;  // the column of the file it is in, when known
};

struct ImportReport {
  std::vector<std::string> problems;   // empty when the scenario went in
  std::vector<ImportProblem> details;  // the same problems, for a table import
  std::size_t periods = 0;
  std::size_t payroll_types = 0;
  std::size_t loan_classes = 0;
  std::size_t concept_variables = 0;
  std::size_t loans = 0;
  std::size_t period_states = 0;
  // With updates: the rows already in the book that changed, the times each
  // field changed, and the rows given as they already were.
  std::size_t changed = 0;
  std::map<std::string, std::size_t> changed_fields;
  std::size_t unchanged = 0;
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

// The rows of one input table of the book given one at a time, each as a
// scenario row (a JSON object of its fields by name), checked with the very
// checks of a scenario's rows and added to the book inside one transaction:
// all of them when no row has a problem, none otherwise. Memory stays flat:
// loans wait in a temporary table as a scenario's do.
class TableImport {
 public:
  // Starts the import of rows of TABLE into BOOK (opened for writing); each
  // problem names its place by PLACE_OF. With UPDATE, a row whose id is in
  // the book changes the fields it gives (the keys of its object) and no
  // other; without, it is a problem.
  TableImport(Book& book, std::string_view table, PlaceOf place_of, bool update = false);
  ~TableImport();
  TableImport(const TableImport&) = delete;
  TableImport& operator=(const TableImport&) = delete;

  // Notes PROBLEM, found before the rows' own checks (its place empty: the
  // place of its row and field).
  void problem(ImportProblem problem);
  // Checks ROW, the row at INDEX, and stages it.
  void add(std::size_t index, const nlohmann::ordered_json& row);
  // The problems noted so far, in the order noted (the caller may fill in
  // their values and columns).
  std::vector<ImportProblem>& details();
  // Ends the import: the checks across rows, then, when there was no
  // problem, the rows added and the transaction committed. What went in, or
  // every problem in the order found. BEFORE_COMMIT, when given, is called
  // with the report inside the transaction once everything is in.
  ImportReport finish(const std::function<void(const ImportReport&)>& before_commit = {});

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes BOOK as a scenario to OUT.
void export_scenario(Book& book, std::FILE* out);

}  // namespace zendra::workbench

#endif
