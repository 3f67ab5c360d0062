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
// its names, standard output included) nor any other file that holds a loan
// book, nor any of the files the engine keeps beside a book (its log, the
// log's index, its journal), by the name beside the book or any other that
// leads to one, even when no such file is there yet.
//
// Temporaries are removed should a signal end the command
// (workbench/files/temporaries.h).
#ifndef ZENDRA_WORKBENCH_OUTPUT_FILE_H
#define ZENDRA_WORKBENCH_OUTPUT_FILE_H

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "workbench/files/file_id.h"

namespace zendra::workbench {

// What an output is never written over: the book being read (BOOK, opened
// as BOOK_PATH), whatever name leads to it; any file HOLDS_BOOK says holds
// a loan book; the files named as the book or another loan book and one of
// SIDE_SUFFIXES; and any file HOLDS_SIDE_FILE says holds one of those.
struct OutputGuard {
  FileId book;
  std::string book_path;
  bool (*holds_book)(const std::string& path) = nullptr;
  std::span<const char* const> side_suffixes;
  bool (*holds_side_file)(const std::string& path) = nullptr;
};

// Writes PATH through WRITE(FILE*) as above, never over what GUARD
// protects. An Error when PATH may not or cannot be written.
void write_output(const std::string& path, const OutputGuard& guard, const std::function<void(std::FILE*)>& write);

// The file descriptor OUT writes into: that of a stream write_output() gave
// its writer, or OUT's own; -1 when it has none.
int descriptor_of(std::FILE* out) noexcept;

// Whether OUT writes onto a terminal.
bool is_terminal(std::FILE* out) noexcept;

// How messages name standard output.
inline constexpr const char* kStandardOutput = "standard output";

// Flushes standard output: a Failure of the surroundings, in the one wording
// of a failed write, when it or an earlier write into it failed.
void flush_standard_output();

}  // namespace zendra::workbench

#endif
