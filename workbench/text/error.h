// SPDX-License-Identifier: Apache-2.0
// Failures of a workbench command.
//
// A command that cannot do its job throws a Failure: one line saying what is
// wrong, and the exit status it ends with. Bad input (a missing or foreign
// book, an unknown period or loan, a scenario with problems, a wrong option)
// exits with 2; a failure of the surroundings (a locked or read-only book, a
// full disk) with 1. main() catches every Failure and prints its line.
#ifndef ZENDRA_WORKBENCH_TEXT_ERROR_H
#define ZENDRA_WORKBENCH_TEXT_ERROR_H

#include <cstring>
#include <stdexcept>
#include <string>

namespace zendra::workbench {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // also: check found something
inline constexpr int kExitBadInput = 2;

class Failure : public std::runtime_error {
 public:
  Failure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  // The exit status the command ends with.
  int status() const noexcept { return status_; }

 private:
  int status_;
};

// Throws a Failure for bad input.
[[noreturn]] inline void bad_input(const std::string& message) { throw Failure(kExitBadInput, message); }

// Throws a Failure of the surroundings.
[[noreturn]] inline void failed(const std::string& message) { throw Failure(kExitFailed, message); }

// How a read-only book refuses a store: "BOOK" and these words.
inline constexpr const char* kReadOnlyRefusal = " is read-only: cannot store anything in it";

// The one wording of a write that failed with errno ERROR, into the file
// SHOWN names (as a message shows it; "standard output"): "SHOWN: cannot
// write: no space left on device".
inline std::string cannot_write_message(const std::string& shown, int error) {
  std::string why = std::strerror(error);
  if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
  return shown + ": cannot write: " + why;
}

// Throws the Failure of the surroundings for a write into SHOWN that failed
// with errno ERROR.
[[noreturn]] inline void cannot_write(const std::string& shown, int error) {
  failed(cannot_write_message(shown, error));
}

}  // namespace zendra::workbench

#endif
