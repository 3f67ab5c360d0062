// SPDX-License-Identifier: Apache-2.0
// One-line notices for the user (warnings, the choice a command made for
// them) from work below the command line, which prints nothing itself: it
// tells them to a Notices, which main shows on stderr as they come.
#ifndef ZENDRA_WORKBENCH_TEXT_NOTICES_H
#define ZENDRA_WORKBENCH_TEXT_NOTICES_H

#include <string>

namespace zendra::workbench {

class Notices {
 public:
  virtual ~Notices() = default;
  // WHAT, one line without the program's name, for the user now.
  virtual void notice(const std::string& what) = 0;
};

// Notices that go nowhere: for work whose notices nobody reads.
class NoNotices final : public Notices {
 public:
  // Drops WHAT.
  void notice(const std::string& /*what*/) override {}
};

}  // namespace zendra::workbench

#endif
