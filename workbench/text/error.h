// SPDX-License-Identifier: Apache-2.0
// Errors of the workbench.
//
// A layer that cannot do its job throws an Error: its kind and one line
// saying what is wrong. Nothing tells errors apart by their text: a caller
// that treats one kind of failure differently asks its kind. Only main()
// prints an error, and only main() maps a kind to the exit status
// (main.cpp: exit_status).
#ifndef ZENDRA_WORKBENCH_TEXT_ERROR_H
#define ZENDRA_WORKBENCH_TEXT_ERROR_H

#include <cstring>
#include <stdexcept>
#include <string>

namespace zendra::workbench {

enum class ErrorKind {
  // Bad input: a wrong option or value, a missing or foreign book, an
  // unknown period, type or loan, a scenario with problems.
  kBadInput,
  // A failure of the surroundings: a locked book, a full disk, a file that
  // cannot be written.
  kSurroundings,
  // A book that may be read but not written (its file, folder or mount):
  // a failure of the surroundings that a command may answer on its own
  // (run --dry-run stores nothing).
  kReadOnly,
};

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

// Throws an Error of bad input.
[[noreturn]] inline void bad_input(const std::string& message) { throw Error(ErrorKind::kBadInput, message); }

// Throws an Error of the surroundings.
[[noreturn]] inline void failed(const std::string& message) { throw Error(ErrorKind::kSurroundings, message); }

// How a read-only book refuses a store: "BOOK" and these words.
inline constexpr const char* kReadOnlyRefusal = " is read-only: cannot store anything in it";

// Throws the Error of a read-only book, named SHOWN as a message names it.
[[noreturn]] inline void read_only(const std::string& shown) {
  throw Error(ErrorKind::kReadOnly, shown + kReadOnlyRefusal);
}

// The system's words for errno ERROR as a message says them, starting in
// lower case: "no space left on device".
inline std::string errno_text(int error) {
  std::string why = std::strerror(error);
  if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
  return why;
}

// The one wording of a write that failed with errno ERROR, into the file
// SHOWN names (as a message shows it; "standard output"): "SHOWN: cannot
// write: no space left on device".
inline std::string cannot_write_message(const std::string& shown, int error) {
  return shown + ": cannot write: " + errno_text(error);
}

// Throws the Error of the surroundings for a write into SHOWN that failed
// with errno ERROR.
[[noreturn]] inline void cannot_write(const std::string& shown, int error) {
  failed(cannot_write_message(shown, error));
}

}  // namespace zendra::workbench

#endif
