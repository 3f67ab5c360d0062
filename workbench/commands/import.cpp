// SPDX-License-Identifier: Apache-2.0
// `zendra import`: a scenario added to a loan book, all of it or nothing.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "workbench/book/scenario.h"
#include "workbench/commands/commands.h"
#include "workbench/text/error.h"
#include "workbench/text/messages.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// The scenario file at PATH ("-": standard input), open for reading: a
// Failure when it cannot be read or is a folder.
std::FILE* open_scenario(const std::string& path) {
  if (path == "-") return stdin;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) bad_input(cannot_read_message(path, errno));
  struct stat st;
  if (::fstat(::fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(in);
    bad_input(name_of(path) + " is a folder, not a scenario");
  }
  return in;
}

}  // namespace

ImportReport import_book(const ImportOptions& options, Console& console) {
  std::FILE* in = open_scenario(options.file);
  struct Closer {
    std::FILE* in;
    ~Closer() {
      if (in != stdin) std::fclose(in);
    }
  } closer{in};
  Book book(options.book, Access::kWrite, options.busy_timeout_ms);
  int read_error = 0;
  const auto read = [&](char* into, std::size_t room) {
    const std::size_t n = std::fread(into, 1, room, in);
    if (n == 0 && std::ferror(in)) read_error = errno;
    return n;
  };
  // The journal's entry goes in with the rows, in their transaction.
  const auto journal = [&](const ImportReport& r) {
    if (read_error) bad_input(cannot_read_message(options.file, read_error));
    append_journal(book, journal_note(console, imported_message(options.book, static_cast<std::int64_t>(r.periods),
                                                                static_cast<std::int64_t>(r.payroll_types),
                                                                static_cast<std::int64_t>(r.loan_classes),
                                                                static_cast<std::int64_t>(r.concept_variables),
                                                                static_cast<std::int64_t>(r.loans))));
  };
  ImportReport report = import_scenario(book, read, kMaxScenarioBytes, journal);
  if (read_error) bad_input(cannot_read_message(options.file, read_error));
  return report;
}

}  // namespace zendra::workbench
