// SPDX-License-Identifier: Apache-2.0
// `zendra export`: a loan book as a scenario.
#include "workbench/book/scenario.h"
#include "workbench/commands/commands.h"
#include "workbench/output/file.h"

namespace zendra::workbench {

void export_book(const ExportOptions& options, Console& /*console*/) {
  Book book(options.book, Access::kRead, options.busy_timeout_ms);
  write_output(options.file, output_guard(book), [&](std::FILE* out) { export_scenario(book, out); });
}

}  // namespace zendra::workbench
