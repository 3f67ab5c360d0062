// SPDX-License-Identifier: Apache-2.0
// `zendra export`: a loan book as a scenario.
#include <cctype>
#include <string>
#include <string_view>

#include "workbench/book/scenario.h"
#include "workbench/commands/commands.h"
#include "workbench/output/file.h"
#include "workbench/text/error.h"
#include "workbench/text/messages.h"

namespace zendra::workbench {

namespace {

// True when the last part of PATH has an extension other than .json (in any
// case): a name export would write a scenario under that looks like
// something else. A name without one, "-" and a leading dot alone pass.
bool foreign_extension(std::string_view path) {
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension != "json";
}

}  // namespace

void export_book(const ExportOptions& options, Console& /*console*/) {
  Book book(options.book, Access::kRead, options.busy_timeout_ms);
  // Refused inside the write, before a byte: a loan book or a file beside
  // one is refused first, by write_output, in its own words.
  write_output(options.file, output_guard(book), [&](std::FILE* out) {
    if (foreign_extension(options.file)) bad_input(export_not_scenario_message(options.file, options.book));
    export_scenario(book, out);
  });
}

}  // namespace zendra::workbench
