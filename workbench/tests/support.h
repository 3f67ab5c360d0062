// SPDX-License-Identifier: Apache-2.0
// Test helpers for the workbench: a temporary folder per test, file bytes,
// books made from scenarios, and the built program run as a user runs it.
#ifndef ZENDRA_WORKBENCH_TESTS_SUPPORT_H
#define ZENDRA_WORKBENCH_TESTS_SUPPORT_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/scenario.h"
#include "workbench/book/statement.h"
#include "workbench/text/notices.h"

extern char** environ;

namespace zendra::workbench::testing {

// The whole of the file at PATH; empty when there is none (or it is a folder).
inline std::string file_bytes(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// What FN(FILE*) prints. The stream is closed and freed whatever FN does.
template <class Fn>
std::string printed(Fn fn) {
  struct Stream {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ~Stream() {
      if (out) std::fclose(out);
      std::free(text);
    }
  } stream;
  fn(stream.out);
  std::fflush(stream.out);
  return {stream.text, stream.size};
}

// The notices told to it, each a line.
struct CollectedNotices final : Notices {
  std::string text;
  void notice(const std::string& what) override { text += what + "\n"; }
};

// Notices a test does not read.
inline NoNotices ignored_notices;

// What the program did: its exit status and everything it printed.
struct Cli {
  int status = -1;
  std::string out;
  std::string err;
};

// The argument vector of the built zendra with ARGS, as exec and spawn take
// it. It is built in place and never moved, so its pointers stay valid.
class ZendraArgv {
 public:
  explicit ZendraArgv(const std::vector<std::string>& args) : text_{ZENDRA_EXE} {
    text_.insert(text_.end(), args.begin(), args.end());
    pointers_.reserve(text_.size() + 1);
    for (auto& a : text_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
  }
  ZendraArgv(const ZendraArgv&) = delete;
  ZendraArgv& operator=(const ZendraArgv&) = delete;

  char** data() { return pointers_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

// Starts the built zendra with ARGS, standard input from STDIN_PATH (or
// /dev/null), standard output into FOLDER's .stdout and standard error into
// its .stderr (or onto the terminal named TERMINAL). Returns its process id,
// 0 when it could not start.
inline pid_t start_zendra(const std::vector<std::string>& args, const std::string& folder,
                          const std::string& stdin_path = "/dev/null", const std::string& terminal = "") {
  const std::string out_path = folder + "/.stdout";
  const std::string err_path = folder + "/.stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (terminal.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
  }
  ZendraArgv argv(args);
  pid_t pid = 0;
  if (posix_spawn(&pid, ZENDRA_EXE, &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for process PID to end: its exit status, or 128 and the signal that
// ended it; -1 when there is no such child.
inline int wait_for(pid_t pid) {
  int wstatus = 0;
  if (pid <= 0 || waitpid(pid, &wstatus, 0) != pid) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// The exit status of process PID (as wait_for() gives it) when it has ended;
// -1 while it runs.
inline int wait_for_nohang(pid_t pid) {
  int wstatus = 0;
  if (pid <= 0 || waitpid(pid, &wstatus, WNOHANG) != pid) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// What a zendra that has ended left in FOLDER, with its STATUS.
inline Cli finished(int status, const std::string& folder) {
  return {status, file_bytes(folder + "/.stdout"), file_bytes(folder + "/.stderr")};
}

// Runs the built zendra with ARGS, standard input from STDIN_PATH (or
// /dev/null), and waits for it.
inline Cli run_zendra(const std::vector<std::string>& args, const std::string& folder,
                      const std::string& stdin_path = "/dev/null") {
  return finished(wait_for(start_zendra(args, folder, stdin_path)), folder);
}

// Runs the built zendra with ARGS, its standard output the file at TARGET
// opened for reading and writing (as a shell's 1<> does), its standard error
// into FOLDER's .stderr, and waits for it; OUT is left empty.
inline Cli run_zendra_onto(const std::vector<std::string>& args, const std::string& folder, const std::string& target) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, target.c_str(), O_RDWR | O_CREAT, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (folder + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ZendraArgv argv(args);
  pid_t pid = 0;
  if (posix_spawn(&pid, ZENDRA_EXE, &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return {wait_for(pid), "", file_bytes(folder + "/.stderr")};
}

// A pseudo-terminal: what a child writes onto it (its progress bar, or
// its output) is read here from the master side.
class Terminal {
 public:
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0 && ::ptsname(master_)) {
      name_ = ::ptsname(master_);
    }
  }
  ~Terminal() {
    if (master_ >= 0) ::close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The terminal's name; empty when there is none.
  const std::string& name() const noexcept { return name_; }

  // Adds what the terminal shows to SHOWN, waiting at most 10 ms for it.
  void read_into(std::string& shown) const {
    struct pollfd ready = {master_, POLLIN, 0};
    if (::poll(&ready, 1, 10) != 1 || !(ready.revents & POLLIN)) return;
    char chunk[4096];
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n > 0) shown.append(chunk, static_cast<std::size_t>(n));
  }

 private:
  int master_ = -1;
  std::string name_;
};

// The lines of TEXT.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The worked examples of the deductions, as a scenario:
//   period 2026-03a (1 to 15 March), type Q (15 days): by period, 24 %,
//     balance 10000: calendar "J" 99, "X" 100 (loans LPJ, LPX);
//   period 2026-02 (1 to 28 February), type M (30 days): by dates from
//     31 January, period 30: calendar "J" 184, "" 180 (LDJ, LDX); from
//     1 February nothing is due (LDN); with no last interest date and period
//     0 the loan takes 31 January and 28 days (LDF);
//   period 2026-06a (1 to 20 June), type I (factors 2 and 1): insurance at
//     rate 3 on the value 500 gives 0.6 (LS).
inline constexpr const char* kExamples = R"json({
  "periods": [{"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"},
              {"id": "2026-03a", "F_Ini": "2026-03-01", "F_Fin": "2026-03-15"},
              {"id": "2026-06a", "F_Ini": "2026-06-01", "F_Fin": "2026-06-20"}],
  "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1},
                    {"id": "Q", "Dias_P": 15, "Fac_Seg_N": 1, "Fac_Seg_D": 1},
                    {"id": "I", "Dias_P": 30, "Fac_Seg_N": 2, "Fac_Seg_D": 1}],
  "loan_classes": [{"CODIGO": "KP", "Cpt_Int": "INTP"},
                   {"CODIGO": "KD", "Cpt_Int": "INTD"},
                   {"CODIGO": "KS", "Cpt_Seg": "SEG"}],
  "concept_variables": [{"concept": "INTP", "key": "MSP:TpCalcInt", "value": "N"},
                        {"concept": "INTD", "key": "MSP:TpCalcInt", "value": "F"},
                        {"concept": "SEG", "key": "Seguro", "value": "N"}],
  "loans": [
    {"EMPLEADO": "E1", "PRESTAMO": "LPJ", "CODIGO": "KP", "VALOR": 10000, "Pag_Interes": "A", "I": 24, "Calendar": "J", "balance": 10000},
    {"EMPLEADO": "E2", "PRESTAMO": "LPX", "CODIGO": "KP", "VALOR": 10000, "Pag_Interes": "A", "I": 24, "Calendar": "X", "balance": 10000},
    {"EMPLEADO": "E3", "PRESTAMO": "LDJ", "CODIGO": "KD", "VALOR": 10000, "Pag_Interes": "A", "I": 24, "Per_I": 30, "F_Ult_Int": "2026-01-31", "Calendar": "J", "balance": 10000},
    {"EMPLEADO": "E4", "PRESTAMO": "LDX", "CODIGO": "KD", "VALOR": 10000, "Pag_Interes": "A", "I": 24, "Per_I": 30, "F_Ult_Int": "2026-01-31", "Calendar": "", "balance": 10000},
    {"EMPLEADO": "E5", "PRESTAMO": "LDN", "CODIGO": "KD", "VALOR": 10000, "Pag_Interes": "A", "I": 24, "Per_I": 30, "F_Ult_Int": "2026-02-01", "balance": 10000},
    {"EMPLEADO": "E6", "PRESTAMO": "LDF", "CODIGO": "KD", "F_Ini_Int": "2026-01-31", "VALOR": 10000, "Pag_Interes": "A", "I": 24, "balance": 10000},
    {"EMPLEADO": "E7", "PRESTAMO": "LS", "CODIGO": "KS", "VALOR": 500, "Tasa_Seg": 3, "balance": 900}
  ]
})json";

// A test with a temporary folder of its own, removed afterwards.
class BookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zendra-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // PATH of NAME in the folder.
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // A new book NAME holding SCENARIO; fails the test on any import problem.
  std::string book_with(const std::string& scenario, const std::string& name = "test.book") {
    std::string p = path(name);
    Book::create(p);
    Book book(p, Access::kWrite);
    const ImportReport report = import_scenario(book, scenario);
    EXPECT_TRUE(report.problems.empty()) << (report.problems.empty() ? "" : report.problems.front());
    return p;
  }

  Cli zendra(const std::vector<std::string>& args) { return run_zendra(args, folder_); }

  // The rows of a query on the book at PATH, each row's columns joined by |.
  static std::vector<std::string> rows(const std::string& book_path, const std::string& sql) {
    Book book(book_path, Access::kRead);
    Statement s(book, sql);
    std::vector<std::string> out;
    while (s.step()) {
      std::string row;
      for (int i = 0; i < s.columns(); ++i) {
        if (i) row += '|';
        row += s.text(i);
      }
      out.push_back(row);
    }
    return out;
  }

  std::string folder_;
};

}  // namespace zendra::workbench::testing

#endif
