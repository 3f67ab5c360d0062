// Failures of a workbench command.
//
// A command that cannot do its job throws a Failure: one line saying what is
// wrong, and the exit status it ends with. Bad input (a missing or foreign
// book, an unknown period or loan, a scenario with problems, a wrong option)
// exits with 2; a failure of the surroundings (a locked or read-only book, a
// full disk) with 1. main() catches every Failure and prints its line.
#ifndef ZENDRA_WORKBENCH_FAILURE_H
#define ZENDRA_WORKBENCH_FAILURE_H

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

}  // namespace zendra::workbench

#endif
