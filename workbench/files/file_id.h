// SPDX-License-Identifier: Apache-2.0
// A file's identity: its device and inode, the same whatever name (hard
// link, symlink, /proc/self/fd/N) leads to it.
#ifndef ZENDRA_WORKBENCH_FILES_FILE_ID_H
#define ZENDRA_WORKBENCH_FILES_FILE_ID_H

#include <sys/types.h>

namespace zendra::workbench {

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

}  // namespace zendra::workbench

#endif
