// SPDX-License-Identifier: Apache-2.0
// The ids the shell completes from a book: its periods, payroll types,
// loans and employees that begin with what is typed.
#include "workbench/commands/commands.h"

namespace zendra::workbench {

void complete_ids(const std::string& book_path, std::string_view kind, std::string_view prefix, std::FILE* out) {
  static constexpr std::pair<std::string_view, IdKind> kKinds[] = {{"period", IdKind::kPeriod},
                                                                   {"type", IdKind::kPayrollType},
                                                                   {"loan", IdKind::kLoan},
                                                                   {"employee", IdKind::kEmployee}};
  for (const auto& [name, id_kind] : kKinds) {
    if (name != kind) continue;
    Book book(book_path, Access::kRead);
    ReadSnapshot snapshot(book);
    // Each id ended by a NUL: an id may hold any other byte, a line break too.
    for (const std::string& id : book.ids_starting(id_kind, prefix, kMostCompleted)) {
      std::fwrite(id.data(), 1, id.size(), out);
      std::fputc('\0', out);
    }
    snapshot.finish();
  }
}

}  // namespace zendra::workbench
