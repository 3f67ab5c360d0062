// SPDX-License-Identifier: Apache-2.0
// Temporary files a command makes beside the file it builds (an output, a
// new book): named at random, registered while they exist, and removed
// should SIGINT, SIGTERM or SIGHUP end the command (with calls that are safe
// in a signal handler) before the signal ends the program as it would have.
#ifndef ZENDRA_WORKBENCH_FILES_TEMPORARIES_H
#define ZENDRA_WORKBENCH_FILES_TEMPORARIES_H

#include <string>

namespace zendra::workbench {

// Registers PATH as a temporary of this command: removed should a signal end
// it. Returns a slot for forget_temporary(); -1 when none is free (the
// temporary is then only removed on the ordinary paths).
int register_temporary(const std::string& path);
void forget_temporary(int slot);

// A name beside PATH that no file has yet, of the form PATH + INFIX + random
// hexadecimal digits; the caller creates it with O_EXCL.
std::string temporary_name(const std::string& path, const char* infix);

}  // namespace zendra::workbench

#endif
