// SPDX-License-Identifier: Apache-2.0
// Output files: every file a command writes goes through write_output().
//
//   "-" (or no name)   standard output
//   a file that is not a regular one (a FIFO, a device, a terminal, or a
//                      name that leads to standard output itself)
//                      written straight into, never replaced or truncated
//   a regular file     written to a new temporary beside it (a random name,
//                      made with O_CREAT|O_EXCL|O_NOFOLLOW, so a planted file
//                      or symlink is never written through or deleted),
//                      given the mode of the file it replaces, synced, renamed
//                      over it, and the folder synced: a failure never
//                      leaves half a file, and a reader sees the old or the
//                      new one
//
// A loan book is never written over: neither the book being read (by any of
// its names) nor any other file that holds a loan book.
//
// Temporaries are registered while they exist: SIGINT, SIGTERM and SIGHUP
// remove them (with calls that are safe in a signal handler) before the
// signal ends the program as it would have.
#ifndef ZENDRA_WORKBENCH_OUTPUT_FILE_H
#define ZENDRA_WORKBENCH_OUTPUT_FILE_H

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace zendra::workbench {

// A file's identity: its device and inode.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// Writes PATH through WRITE(FILE*) as above; PROTECTED is the book being
// read (never written over, whatever name leads to it). A Failure when PATH
// may not or cannot be written.
void write_output(const std::string& path, const FileId& protected_file, const std::function<void(std::FILE*)>& write);

// Whether the file at PATH holds a loan book (the SQLite header and the
// loan book's application id).
bool holds_loan_book(const std::string& path);

// Registers PATH as a temporary of this command: removed should a signal end
// it. Returns a slot for forget_temporary(); -1 when none is free (the
// temporary is then only removed on the ordinary paths).
int register_temporary(const std::string& path);
void forget_temporary(int slot);

// A name beside PATH that no file has yet, of the form PATH + INFIX + random
// hexadecimal digits; the caller creates it with O_EXCL.
std::string temporary_name(const std::string& path, const char* infix);

// How messages name standard output.
inline constexpr const char* kStandardOutput = "standard output";

// Flushes standard output: a Failure of the surroundings, in the one wording
// of a failed write, when it or an earlier write into it failed.
void flush_standard_output();

}  // namespace zendra::workbench

#endif
