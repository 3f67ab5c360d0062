// SPDX-License-Identifier: Apache-2.0
// Output files, written so that no failure and no name can destroy another
// file.
#include "workbench/output/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include "workbench/files/temporaries.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// The device and inode of the file open as FD; nothing when FD is closed.
bool id_of_fd(int fd, FileId& id) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

// The folder of PATH, and its last name.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The streams open over a descriptor of their own, each with it.
std::mutex streams_mutex;
std::vector<std::pair<std::FILE*, int>> open_streams;

// A stream over the open file FD that keeps why its first write failed, so
// that a failure is named by the system's own reason (a full device), never
// by the stream's error flag alone. The descriptor stays open.
class RecordingStream {
 public:
  explicit RecordingStream(int fd) : fd_(fd) {
    cookie_io_functions_t io{};
    io.write = &RecordingStream::write_some;
    file_ = ::fopencookie(this, "w", io);
    if (!file_) return;
    std::setvbuf(file_, nullptr, _IOFBF, std::size_t{1} << 16);
    const std::lock_guard<std::mutex> lock(streams_mutex);
    open_streams.emplace_back(file_, fd_);
  }
  ~RecordingStream() {
    if (!file_) return;
    {
      const std::lock_guard<std::mutex> lock(streams_mutex);
      std::erase(open_streams, std::pair<std::FILE*, int>{file_, fd_});
    }
    std::fclose(file_);
  }
  RecordingStream(const RecordingStream&) = delete;
  RecordingStream& operator=(const RecordingStream&) = delete;

  // Writes through WRITE, then flushes: 0, or the errno of the first failure.
  int write_all(const std::function<void(std::FILE*)>& write) {
    if (!file_) return errno ? errno : ENOMEM;
    write(file_);
    if (std::fflush(file_) != 0 && error_ == 0) error_ = errno ? errno : EIO;
    if (std::ferror(file_) && error_ == 0) error_ = EIO;
    return error_;
  }

 private:
  // The stream's write: all of SIZE bytes of DATA into the descriptor, or -1
  // with the first failure kept.
  static ssize_t write_some(void* cookie, const char* data, std::size_t size) {
    auto* self = static_cast<RecordingStream*>(cookie);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(self->fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (self->error_ == 0) self->error_ = n < 0 ? errno : EIO;
        return -1;
      }
      done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  int fd_;
  int error_ = 0;
  std::FILE* file_ = nullptr;
};

[[noreturn]] void cannot_write_file(const std::string& path, int error) { cannot_write(name_of(path), error); }

// Writes straight into the file at PATH, which is no regular file: opened
// for writing only, never created, truncated or replaced.
void write_straight(const std::string& path, const std::function<void(std::FILE*)>& write) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) cannot_write_file(path, errno);
  int error = 0;
  try {
    RecordingStream out(fd);
    error = out.write_all(write);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) cannot_write_file(path, error);
}

// Writes through WRITE into standard output, after what was written there
// before.
void write_standard_output(const std::function<void(std::FILE*)>& write) {
  flush_standard_output();
  int error = 0;
  {
    RecordingStream out(STDOUT_FILENO);
    error = out.write_all(write);
  }
  if (error != 0) cannot_write(kStandardOutput, error);
}

// Writes TARGET, a regular file or a new name, through a temporary renamed
// over it; messages name it as PATH, the name it was given by. EXISTING:
// TARGET's status when it exists.
void write_replacing(const std::string& path, const std::string& target, const struct stat* existing,
                     const std::function<void(std::FILE*)>& write) {
  std::string temporary;
  int fd = -1;
  // A random name taken by someone else is tried again under another.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = temporary_name(target, ".tmp-");
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) cannot_write_file(path, errno);
  }
  if (fd < 0) cannot_write_file(path, EEXIST);
  const int slot = register_temporary(temporary);
  const auto give_up = [&](int error) {
    ::unlink(temporary.c_str());
    forget_temporary(slot);
    cannot_write_file(path, error);
  };
  // The replaced file's owner (when we may) and mode, before any byte goes in.
  if (existing) {
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
      // Another user's file: ours stays ours, the mode still as it was.
    }
    if (::fchmod(fd, existing->st_mode & 07777) != 0) {
      const int error = errno;
      ::close(fd);
      give_up(error);
    }
  }
  int error = 0;
  try {
    RecordingStream out(fd);
    error = out.write_all(write);
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    forget_temporary(slot);
    throw;
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) give_up(error);
  if (std::rename(temporary.c_str(), target.c_str()) != 0) give_up(errno);
  forget_temporary(slot);
  // The rename lasts only once the folder is on disk too.
  const int folder = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

// The name the open file FD was opened by, as the system keeps it; empty
// when it has none.
std::string name_of_fd(int fd) {
  std::array<char, PATH_MAX> name{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), name.data(), name.size() - 1);
  return n > 0 ? std::string(name.data(), static_cast<std::size_t>(n)) : std::string();
}

// PATH with every symlink on the way resolved, its last name too when it
// names an existing file; empty when its folder cannot be resolved.
std::string resolved_name(const std::string& path) {
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    std::string out = resolved;
    std::free(resolved);
    return out;
  }
  const std::size_t slash = path.rfind('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  char* folder = ::realpath(folder_of(path).c_str(), nullptr);
  if (!folder) return {};
  std::string out = folder;
  std::free(folder);
  return (out == "/" ? out : out + "/") + last;
}

// Whether the file at PATH is the book GUARD protects or holds a loan book.
bool is_a_book(const std::string& path, const OutputGuard& guard) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return FileId{st.st_dev, st.st_ino} == guard.book || (guard.holds_book && guard.holds_book(path));
}

// Refuses an output into SHOWN (RESOLVED: its name with the symlinks
// resolved; ST: its status, or null when there is no such file yet) when it
// is what GUARD protects: the book being read, a loan book, or a file kept
// beside a book.
void refuse_guarded(const std::string& shown, const std::string& resolved, const struct stat* st,
                    const OutputGuard& guard) {
  const std::string beside_a_book = shown +
                                    " is part of a loan book (its log, the log's index or its journal); "
                                    "no output is ever written over it";
  if (st) {
    const FileId id{st->st_dev, st->st_ino};
    if (id == guard.book) bad_input(shown + " is the loan book being read; no output is ever written over it");
    for (const char* suffix : guard.side_suffixes) {
      struct stat side;
      if (::stat((guard.book_path + suffix).c_str(), &side) == 0 && FileId{side.st_dev, side.st_ino} == id)
        bad_input(beside_a_book);
    }
  }
  for (const char* suffix : guard.side_suffixes) {
    const std::string_view end(suffix);
    if (resolved.size() > end.size() && resolved.compare(resolved.size() - end.size(), end.size(), end) == 0 &&
        is_a_book(resolved.substr(0, resolved.size() - end.size()), guard))
      bad_input(beside_a_book);
  }
  if (!st || !S_ISREG(st->st_mode)) return;
  if (guard.holds_book && guard.holds_book(resolved))
    bad_input(shown + " holds a loan book; no output is ever written over one");
  if (guard.holds_side_file && guard.holds_side_file(resolved))
    bad_input(shown + " holds a database's log, its index or its journal; no output is ever written over one");
}

// Refuses standard output when it is a file GUARD protects.
void refuse_guarded_standard_output(const OutputGuard& guard) {
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return;
  refuse_guarded(kStandardOutput, name_of_fd(STDOUT_FILENO), &st, guard);
}

}  // namespace

void write_output(const std::string& path, const OutputGuard& guard, const std::function<void(std::FILE*)>& write) {
  if (path.empty() || path == "-") {
    refuse_guarded_standard_output(guard);
    write_standard_output(write);
    return;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) cannot_write_file(path, errno);
    // A new file; a dangling symlink is not followed to make one.
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0) cannot_write_file(path, ELOOP);
    refuse_guarded(name_of(path), resolved_name(path), nullptr, guard);
    write_replacing(path, path, nullptr, write);
    return;
  }
  const FileId id{st.st_dev, st.st_ino};
  refuse_guarded(name_of(path), resolved_name(path), &st, guard);
  FileId out_id;
  // A name that leads to our own standard output (/dev/stdout, /proc/self/fd/1)
  // is standard output: written into, never replaced.
  if (id_of_fd(STDOUT_FILENO, out_id) && out_id == id) {
    write_standard_output(write);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) bad_input(name_of(path) + " is a folder");
    write_straight(path, write);
    return;
  }
  // A symlink is kept: the file it leads to is the one replaced.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) cannot_write_file(path, errno);
  const std::string target = resolved;
  std::free(resolved);
  write_replacing(path, target, &st, write);
}

int descriptor_of(std::FILE* out) noexcept {
  {
    const std::lock_guard<std::mutex> lock(streams_mutex);
    for (const auto& [file, fd] : open_streams) {
      if (file == out) return fd;
    }
  }
  return ::fileno(out);
}

bool is_terminal(std::FILE* out) noexcept { return ::isatty(descriptor_of(out)) == 1; }

void flush_standard_output() {
  if (std::fflush(stdout) != 0) cannot_write(kStandardOutput, errno);
  // A write that failed before leaves no errno of its own.
  if (std::ferror(stdout)) cannot_write(kStandardOutput, EIO);
}

}  // namespace zendra::workbench
