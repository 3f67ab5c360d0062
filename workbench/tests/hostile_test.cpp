// SPDX-License-Identifier: Apache-2.0
// The workbench against hostile files, paths and input, through the built
// program: outputs that would destroy another file, books whose own SQL or
// rows break the rules, special files in place of a book, names SQLite would
// read as URIs, spreadsheet formulas, escape sequences, endless nesting and
// endless input. Every refused command leaves the book and its log byte for
// byte as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "workbench/output/format.h"
#include "workbench/tests/support.h"

namespace zendra::workbench {
namespace {

using testing::BookTest;
using testing::Cli;
using testing::file_bytes;
using testing::lines_of;
using testing::Terminal;

// The bytes of a file, or nothing when there is none.
std::optional<std::string> bytes_if_any(const std::string& path) {
  // Looks at the name itself, not at what it points to, so a symbolic link counts as present even
  // when its target is missing. Only a name that cannot be looked up gives nothing.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return file_bytes(path);
}

// Everything written into the FIFO at PATH until its writer closes it.
std::string file_bytes_of_fifo(const std::string& path) {
  // Opening a FIFO for reading blocks until some writer opens it too. The caller therefore runs
  // this on a thread of its own and makes sure that a writer turns up.
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return {};
  std::string text;
  // The loop reads in pieces of up to 65536 bytes. A read gives 0 once the last writer has closed
  // the FIFO, and that is the end of the text; an error, below 0, ends the loop as well.
  char chunk[1 << 16];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// A book's file and its log, byte for byte.
struct BookBytes {
  // A missing file and an empty one are kept apart: nothing for the first, an empty string for the
  // second. Tests that look for a log springing up rely on the difference.
  std::optional<std::string> book, wal;
  // Compares both members, so an empty log where there was none before counts as a change. A test
  // that must allow for that compares the members one by one, as expect_refused does.
  bool operator==(const BookBytes&) const = default;
};

// The log is the file SQLite names after the book with "-wal" added. The "-shm" index is left out
// on purpose, since readers write into it and its bytes may change under a command that alters
// nothing.
BookBytes bytes_of(const std::string& book) { return {bytes_if_any(book), bytes_if_any(book + "-wal")}; }

// Shown by size, never byte by byte.
void PrintTo(const BookBytes& b, std::ostream* os) {
  // Books run to many pages, so a failed comparison prints only sizes. Two books of equal size
  // with different bytes therefore look alike in the failure message.
  const auto show = [](const std::optional<std::string>& x) { return x ? std::to_string(x->size()) : "none"; };
  *os << "{book " << show(b.book) << " bytes, -wal " << show(b.wal) << " bytes}";
}

// Runs SQL on the book at PATH with a plain connection of its own, checks
// off (as a program that edits books by hand may), and leaves what it
// committed in the log: the connection folds nothing into the book on close.
void edit_book(const std::string& path, const std::string& sql) {
  // Void because ASSERT_EQ returns from the function it stands in. A failed open ends this helper
  // only, with the failure recorded, and the calling test goes on.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Normally the last connection to close copies the log into the book and deletes it. With this
  // set the "-wal" file stays behind with its frames, which is the state the tests want to find
  // the book in.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  char* error = nullptr;
  // Commits would otherwise start folding the log into the book by themselves once it is long
  // enough, so that is turned off as well. Ignoring CHECK constraints lets a statement store
  // values that the schema would turn down. Both settings last only as long as this connection.
  const std::string all = "PRAGMA wal_autocheckpoint = 0; PRAGMA ignore_check_constraints = 1; " + sql;
  // Runs the statements in order and stops at the first that fails, so a mistake in a test's SQL
  // shows here with SQLite's own message instead of as a puzzling result later.
  EXPECT_EQ(sqlite3_exec(db, all.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // The message was allocated by SQLite and must go back to it; on success the pointer is still
  // null, which sqlite3_free takes as nothing to do.
  sqlite3_free(error);
  sqlite3_close(db);
}

class Hostile : public BookTest {
 protected:
  // Gives a book with one stored run, the one that run picks when no period is named. Later tests
  // find it as run 1 of period 2026-02. Each NAME may be used once per folder, as init has to make
  // the book.
  std::string demo_book(const std::string& name = "demo.book") {
    std::string book = path(name);
    EXPECT_EQ(zendra({"init", book, "--demo"}).status, 0);
    EXPECT_EQ(zendra({"run", book}).status, 0);
    return book;
  }

  // Runs ARGS, which must be refused with status 2 and one line on stderr
  // holding EXPECTED, leaving BOOK's bytes and log as they were.
  void expect_refused(const std::vector<std::string>& args, const std::string& book, const std::string& expected) {
    SCOPED_TRACE(args[0]);
    // Taken right before the command, so that whatever a test did to the book earlier is part of
    // the state to be kept.
    const BookBytes before = bytes_of(book);
    const Cli r = zendra(args);
    // Status 2 is the refusal. Check's status 1, for a book it could read but found problems in,
    // would fail here, and so would a crash.
    EXPECT_EQ(r.status, 2) << r.err;
    // An import's problems end with a line that counts them.
    EXPECT_LE(lines_of(r.err).size(), args[0] == "import" ? 2u : 1u) << r.err;
    // Looks for a part of the message, not the whole, so callers pass just the words that identify
    // the reason.
    EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    const BookBytes after = bytes_of(book);
    // The book's own file gets no leeway: even a change that only folds the log into it would
    // fail. The log has the one exception told below, an empty one where none was.
    EXPECT_EQ(after.book, before.book);
    // A reader of a book in WAL mode makes an empty log where there is none.
    EXPECT_TRUE(before.wal ? after.wal == before.wal : after.wal.value_or("").empty());
  }

  // Every command that reads BOOK, with the options each needs.
  std::vector<std::vector<std::string>> every_command(const std::string& book) {
    // Import needs a scenario to read, and a minimal one will do, so that the refusal a test
    // expects comes from the book. It is written anew on each call.
    testing::write_file(path("new.json"), R"({"periods": [{"id": "2026-09"}]})");
    // The command comes first in each list because expect_refused reads it from there, both for
    // its trace and for import's extra line. A new command that reads a book belongs in this list,
    // or the tests for tampered schemas and special files pass it by.
    return {{"run", book},
            {"run", book, "--dry-run"},
            {"report", book},
            {"explain", book, "--loan", "P-0000001"},
            {"check", book},
            {"export", book, path("out.json")},
            {"import", book, path("new.json")}};
  }
};

// ---- 1, 2, 8, 9: export's output --------------------------------------------

// Where export is told to write over a loan book.
enum class OntoBook {
  // The book's own name, the plainest way to lose it.
  kItself,
  // A second name of the same file: comparing paths would not notice it, only comparing the files
  // themselves.
  kItsHardLink,
  // A link that leads to the book when followed.
  kASymlinkToIt,
  // A different loan book, which is not the one being exported but would be lost all the same.
  kAnotherBook,
  // The "-wal" file, which holds committed transactions that are not in the book yet.
  kItsLog,
  // The "-journal" name, with no file there. SQLite would take a file of that name for the book's
  // rollback journal, so even making one is refused.
  kItsJournalNotThereYet,
  // The log under a name that does not show whose it is.
  kAHardLinkToItsLog,
  // The "-shm" file, reached through a link.
  kASymlinkToItsIndex,
  // The log of a book that the command was not even given.
  kAnotherBooksLog,
  // The hardest to tell: neither the name nor the command line says that the file belongs to a
  // book.
  kAHardLinkToAnotherBooksLog,
};

// Shown by number in test listings (the test's name tells which).
void PrintTo(OntoBook o, std::ostream* os) { *os << static_cast<int>(o); }

// Joins the book fixture with a parameter, so that each way of aiming at a book becomes a test of
// its own with a fresh call of the body.
class ExportOntoABook : public Hostile, public ::testing::WithParamInterface<OntoBook> {};

// Prepares the target the parameter asks for, notes what lies there, lets export try, and then
// checks three things: the exported book through expect_refused, the target, and that the stored
// run can still be reported.
TEST_P(ExportOntoABook, IsRefusedAndBothBooksKeepTheirBytes) {
  const std::string book = demo_book();
  // A log with a transaction committed into it by another program, and its
  // index: what an output over either would lose.
  edit_book(book, "UPDATE loans SET balance = balance + 1");
  // A name with nothing there yet. The link cases and the second book are made at this name; the
  // other cases point target at an existing name or, for the journal, at one that stays free.
  std::string target = path("target");
  switch (GetParam()) {
    case OntoBook::kItself: target = book; break;
    case OntoBook::kItsHardLink: ASSERT_EQ(::link(book.c_str(), target.c_str()), 0); break;
    case OntoBook::kASymlinkToIt: ASSERT_EQ(::symlink(book.c_str(), target.c_str()), 0); break;
    // Makes a complete second book, with its run, at the very name that export is then given.
    case OntoBook::kAnotherBook: demo_book("target"); break;
    case OntoBook::kItsLog: target = book + "-wal"; break;
    case OntoBook::kItsJournalNotThereYet: target = book + "-journal"; break;
    case OntoBook::kAHardLinkToItsLog: ASSERT_EQ(::link((book + "-wal").c_str(), target.c_str()), 0); break;
    case OntoBook::kASymlinkToItsIndex: ASSERT_EQ(::symlink((book + "-shm").c_str(), target.c_str()), 0); break;
    // The second book is edited too, since it is edit_book that leaves a filled log behind after
    // closing.
    case OntoBook::kAnotherBooksLog:
      edit_book(demo_book("other.book"), "UPDATE loans SET balance = balance + 1");
      target = path("other.book-wal");
      break;
    case OntoBook::kAHardLinkToAnotherBooksLog:
      edit_book(demo_book("other.book"), "UPDATE loans SET balance = balance + 1");
      ASSERT_EQ(::link(path("other.book-wal").c_str(), target.c_str()), 0);
      break;
  }
  // Here the book member is whatever lies at the target: a book, a log, or nothing in the
  // journal's case. Comparing it afterwards therefore also shows that no journal was created.
  const BookBytes other = bytes_of(target);
  expect_refused({"export", book, target}, book, "no output is ever written over");
  // The log's index is shared memory that every reader writes its marks into.
  if (GetParam() != OntoBook::kASymlinkToItsIndex) {
    // Compares only what lies at the target, not the log beside it.
    EXPECT_TRUE(bytes_of(target).book == other.book);
  }
  EXPECT_EQ(zendra({"report", book}).status, 0);  // the stored run is still there
}

// Every value of OntoBook has to stand in this list as well as in the switch that names the tests:
// one left out here is never run.
INSTANTIATE_TEST_SUITE_P(Hostile, ExportOntoABook,
                         ::testing::Values(OntoBook::kItself, OntoBook::kItsHardLink, OntoBook::kASymlinkToIt,
                                           OntoBook::kAnotherBook, OntoBook::kItsLog, OntoBook::kItsJournalNotThereYet,
                                           OntoBook::kAHardLinkToItsLog, OntoBook::kASymlinkToItsIndex,
                                           OntoBook::kAnotherBooksLog, OntoBook::kAHardLinkToAnotherBooksLog),
                         [](const ::testing::TestParamInfo<OntoBook>& p) {
                           // The returned words become the end of the test's name. GoogleTest
                           // accepts only letters, digits and underscores there and wants each
                           // name once.
                           switch (p.param) {
                             case OntoBook::kItself: return "Itself";
                             case OntoBook::kItsHardLink: return "ItsHardLink";
                             case OntoBook::kASymlinkToIt: return "ASymlinkToIt";
                             case OntoBook::kAnotherBook: return "AnotherBook";
                             case OntoBook::kItsLog: return "ItsLog";
                             case OntoBook::kItsJournalNotThereYet: return "ItsJournalNotThereYet";
                             case OntoBook::kAHardLinkToItsLog: return "AHardLinkToItsLog";
                             case OntoBook::kASymlinkToItsIndex: return "ASymlinkToItsIndex";
                             case OntoBook::kAnotherBooksLog: return "AnotherBooksLog";
                             case OntoBook::kAHardLinkToAnotherBooksLog: return "AHardLinkToAnotherBooksLog";
                           }
                           // Reached by no listed value; it gives the lambda a result on every
                           // path.
                           return "";
                         });

// Crosses five commands with four targets, twenty pairs, and tries each pair by name and, except
// for the journal, once more with the target as the program's standard output.
TEST_F(Hostile, EveryOutputRefusesTheBookAndTheFilesBesideItAsFileOrStandardOutput) {
  const std::string book = demo_book();
  edit_book(book, "UPDATE loans SET balance = balance + 1");
  // Run stands here with and without --dry-run because the two differ in what they do to the book:
  // one stores its result and the other does not, yet both can write a report to a file.
  const std::vector<std::vector<std::string>> commands = {
      {"export", book},           {"report", book}, {"compare", book, "--from", "2026-01", "--to", "2026-02"},
      {"run", book, "--dry-run"}, {"run", book},
  };
  for (const auto& command : commands) {
    for (const std::string& target : {book + "-wal", book + "-shm", book + "-journal", book}) {
      // The third word tells apart commands that share their first: "run --dry-run" from plain
      // "run", which has only two words.
      SCOPED_TRACE(command[0] + (command.size() > 2 ? " " + command[2] : "") + " onto " + target);
      std::vector<std::string> args = command;
      // Export takes its output as a plain argument after the book, while the others take it after
      // --output.
      if (command[0] == "export") {
        args.push_back(target);
      } else {
        args.insert(args.end(), {"--output", target});
      }
      expect_refused(args, book, "no output is ever written over");
      // No file lies at the journal's name, as the check at the end of the loop confirms, so there
      // is nothing to hand over as standard output without making it first.
      if (target != book + "-journal") {
        const BookBytes before = bytes_of(book);
        // The command gets no output argument here, as with a shell's redirection, so the program
        // can only learn from the open descriptor which file it would be writing to.
        const Cli onto = testing::run_zendra_onto(command, folder_, target);
        EXPECT_EQ(onto.status, 2) << onto.err;
        EXPECT_EQ(lines_of(onto.err).size(), 1u) << onto.err;
        EXPECT_NE(onto.err.find("standard output "), std::string::npos) << onto.err;
        // Stricter than expect_refused, for the log must match too. That holds because edit_book
        // has already left a log, so no reader needs to make one.
        EXPECT_EQ(bytes_of(book), before);
      }
      // Looked at after each pair, so that a journal made by one command is blamed on that
      // command.
      EXPECT_FALSE(std::filesystem::exists(book + "-journal"));
    }
  }
}

// A program that writes a temporary file and renames it over the target would turn the pipe into a
// regular file and leave the reader waiting. Both are checked: what came through, and what the
// name is afterwards.
TEST_F(Hostile, ExportWritesIntoAFifoWithoutReplacingIt) {
  const std::string book = demo_book();
  const std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  // Opening a FIFO waits for the other side, so reader and export must run at the same time. The
  // thread writes into read, which the test must not touch before the join.
  std::thread reader([&] { read = file_bytes_of_fifo(fifo); });
  const Cli r = zendra({"export", book, fifo});
  // Should export never have opened it, the reader still waits: a writer's
  // open and close end its wait.
  const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  // With O_NONBLOCK this open fails at once if nobody is reading any more, the usual case after a
  // successful export, and then there is nothing to close.
  if (release >= 0) ::close(release);
  // Only after this is read complete and free to use from this thread.
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  // What came through the pipe must equal what export prints with no output named.
  EXPECT_EQ(read, zendra({"export", book}).out);
  struct stat st;
  // Asks about the name itself, so that a regular file renamed over the FIFO would show.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Hostile, ExportWritesIntoADeviceWithoutReplacingIt) {
  const std::string book = demo_book();
  const std::string device = path("null");
  // Makes a character device with the numbers of Linux's /dev/null in the test's own folder, so
  // that an export that replaced it would do no harm to the system's. Making a device node takes a
  // privilege that many environments withhold, hence the skip.
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  }
  EXPECT_EQ(zendra({"export", book, device}).status, 0);
  struct stat st;
  // A rename over the node would leave a regular file here, while export itself would still report
  // success.
  ASSERT_EQ(::lstat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(Hostile, ExportToANameOfStandardOutputWritesStandardOutput) {
  const std::string book = demo_book();
  const std::string expected = zendra({"export", book}).out;
  // On Linux both names lead to descriptor 1 of the process that opens them. Replacing the name
  // instead of writing to it would fail or leave the captured output empty.
  for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    const Cli r = zendra({"export", book, name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
  }
}

TEST_F(Hostile, ExportNeverWritesThroughAPlantedTemporaryName) {
  const std::string book = demo_book();
  // Stands for a file elsewhere that a link planted in the output's folder leads to.
  const std::string victim = path("victim.txt");
  testing::write_file(victim, "keep me");
  // The names an export of old took, for the next process ids.
  for (pid_t pid = ::getpid(); pid < ::getpid() + 400; ++pid) {
    ::symlink(victim.c_str(), path("out.json.tmp-" + std::to_string(pid)).c_str());
  }
  EXPECT_EQ(zendra({"export", book, path("out.json")}).status, 0);
  // Opening one of the planted names and following its link would have overwritten this text.
  EXPECT_EQ(file_bytes(victim), "keep me");
  struct stat st;
  // Checked with lstat, so that out.json may not itself be one of the links, renamed into place.
  ASSERT_EQ(::lstat(path("out.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(file_bytes(path("out.json")), zendra({"export", book}).out);
}

TEST_F(Hostile, ExportKeepsTheModeOfTheFileItReplacesAndLeavesNoTemporary) {
  const std::string book = demo_book();
  // Three modes that differ in who may read: the owner alone, the group besides, and others
  // besides but not the group. A fixed default mode could match one of them at most.
  for (const mode_t mode : {0600, 0640, 0604}) {
    SCOPED_TRACE(mode);
    const std::string out = path("out.json");
    testing::write_file(out, "old");
    // Set explicitly, since the mode of a newly written file depends on the umask.
    ASSERT_EQ(::chmod(out.c_str(), mode), 0);
    ASSERT_EQ(zendra({"export", book, out}).status, 0);
    struct stat st;
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // The mask leaves the permission bits and the setuid, setgid and sticky bits, and takes off
    // the bits that tell the kind of file.
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  // Looked at once, after all three exports, for any name with ".tmp-" in it.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

// ---- 3, 4: init --------------------------------------------------------------

// What lies beside the name init is given.
struct Leftover {
  // Names the test case, so it has to be made of letters and digits.
  const char* name;
  // Added to the book's name to get the leftover's.
  const char* suffix;
  // True puts a symbolic link to a missing file there instead of a file with text in it.
  bool dangling_symlink;
};

void PrintTo(const Leftover& l, std::ostream* os) { *os << l.name; }

class InitBeside : public Hostile, public ::testing::WithParamInterface<Leftover> {};

TEST_P(InitBeside, ALeftoverLogOrJournalIsRefused) {
  const std::string book = path("b.book");
  const std::string side = book + GetParam().suffix;
  // A check that follows links finds nothing at a link without a target, yet the name is taken,
  // and a file made through it would land somewhere else.
  if (GetParam().dangling_symlink) {
    ASSERT_EQ(::symlink(path("nowhere").c_str(), side.c_str()), 0);
  } else {
    testing::write_file(side, "frames of an earlier book");
  }
  const Cli r = zendra({"init", book, "--demo"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zendra: " + side +
                       " lies beside it, left by an earlier book: SQLite would take it for the new "
                       "book's own; remove it first\n");
  // symlink_status does not follow links, so this says that nothing at all was made at the book's
  // name, not even a link leading nowhere.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(book)));
}

INSTANTIATE_TEST_SUITE_P(Hostile, InitBeside,
                         ::testing::Values(Leftover{"Wal", "-wal", false}, Leftover{"Shm", "-shm", false},
                                           Leftover{"Journal", "-journal", false},
                                           Leftover{"WalDanglingSymlink", "-wal", true}),
                         [](const ::testing::TestParamInfo<Leftover>& p) { return std::string(p.param.name); });

// Two parts: a completed init may add the book and nothing else to its folder, and an init stopped
// by a signal may leave none of its own files there.
TEST_F(Hostile, InitLeavesEveryOtherFileAndAnInterruptedInitLeavesNothing) {
  // Files of the names an init of old took and removed.
  for (pid_t pid = ::getpid(); pid < ::getpid() + 50; ++pid) {
    testing::write_file(path("b.book.init-" + std::to_string(pid)), "someone else's");
  }
  // Sorted, because a folder is listed in no particular order and the lists are compared element
  // by element.
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<std::string> before = names();
  ASSERT_EQ(zendra({"init", path("b.book"), "--demo"}).status, 0);
  std::vector<std::string> after = names();
  // The new book is the one difference allowed. With it taken out, both lists must match, which
  // also shows that the files under the old temporary names are still there.
  after.erase(std::remove(after.begin(), after.end(), "b.book"), after.end());
  // Names that start with a dot are left out of both lists, here and from the earlier one below.
  after.erase(std::remove_if(after.begin(), after.end(), [](const std::string& n) { return n[0] == '.'; }),
              after.end());
  before.erase(std::remove_if(before.begin(), before.end(), [](const std::string& n) { return n[0] == '.'; }),
               before.end());
  EXPECT_EQ(after, before);

  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    // A name for each signal, so that the attempts cannot meet each other's files.
    const std::string big = path("big" + std::to_string(signal_number) + ".book");
    // Five million loans keep init busy long enough for the signal to arrive in the middle of its
    // work.
    const pid_t pid = testing::start_zendra({"init", big, "--loans", "5000000"}, folder_);
    ASSERT_GT(pid, 0);
    // Until its temporary book exists and has grown.
    for (int i = 0; i < 500; ++i) {
      // Looks every 10 milliseconds, at most 500 times, so the wait ends after about five seconds
      // even if the log never grows.
      bool growing = false;
      for (const auto& e : std::filesystem::directory_iterator(folder_)) {
        const std::string n = e.path().filename().string();
        // The log comes and goes as init closes and opens the book: one gone has no size.
        std::error_code gone;
        // This overload reports a vanished file through gone instead of throwing. The size it then
        // returns is the largest possible number, so it counts only together with the test of
        // gone.
        const auto size = e.file_size(gone);
        // Wanted is the log of init's temporary book: a name that starts with "big", holds
        // ".init-", ends in "-wal" and is larger than 1 MiB. By then init has certainly written a
        // good deal that it must clean up.
        growing = growing || (n.rfind("big", 0) == 0 && n.find(".init-") != std::string::npos && n.size() > 4 &&
                              n.substr(n.size() - 4) == "-wal" && !gone && size > (1 << 20));
      }
      if (growing) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, signal_number);
    // The shell's way to tell of a death by signal, 128 plus its number: 130 for SIGINT, 143 for
    // SIGTERM and 129 for SIGHUP.
    EXPECT_EQ(testing::wait_for(pid), 128 + signal_number);
    for (const auto& e : std::filesystem::directory_iterator(folder_)) {
      // Matches by the start of the name, which covers the finished book, the temporary one and
      // the files SQLite keeps beside each.
      const std::string n = e.path().filename().string();
      EXPECT_FALSE(n.rfind("big", 0) == 0) << n << " is left behind";
    }
  }
}

// ---- 5, 6: a book's own SQL ----------------------------------------------------

struct Tampering {
  const char* name;
  // Run by edit_book on a finished demo book, so it may hold several statements.
  const char* sql;
  // The end of the refusal, naming the object that differs from the schema the program makes
  // itself.
  const char* difference;
};

void PrintTo(const Tampering& t, std::ostream* os) { *os << t.name; }

class TamperedSchema : public Hostile, public ::testing::WithParamInterface<Tampering> {};

// The bytes that expect_refused compares are the proof that nothing ran: a trigger that fired
// during run or import would have changed the book or its log.
TEST_P(TamperedSchema, IsRefusedByEveryCommandWithoutRunningIt) {
  const std::string book = demo_book();
  edit_book(book, GetParam().sql);
  // One message for all commands, so a book's schema has to be judged before anything particular
  // to the command.
  const std::string expected = book + ": not a loan book of version 2: " + GetParam().difference;
  for (const auto& args : every_command(book)) expect_refused(args, book, expected);
}

// Covers an added, a changed and a missing object. The view is the harshest case: it takes the
// name of the loans table and its recursion has no end, so even a plain count of loans would never
// finish. The schema must be compared without reading from it.
INSTANTIATE_TEST_SUITE_P(
    Hostile, TamperedSchema,
    ::testing::Values(
        Tampering{"Trigger",
                  "CREATE TRIGGER evil AFTER INSERT ON deductions BEGIN UPDATE loans SET balance = balance * 10, "
                  "EMPLEADO = 'PWNED'; END",
                  "unexpected trigger \"evil\""},
        Tampering{"EndlessViewForLoans",
                  "PRAGMA foreign_keys = OFF; DROP TABLE loans; CREATE VIEW loans AS "
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i AS id FROM n",
                  "view \"loans\" is not as this version makes it"},
        Tampering{"ExtraIndex", "CREATE INDEX by_balance ON loans (balance)", "unexpected index \"by_balance\""},
        Tampering{"ExtraTable", "CREATE TABLE notes (t)", "unexpected table \"notes\""},
        Tampering{"ChangedColumns", "ALTER TABLE loans ADD COLUMN extra TEXT",
                  "table \"loans\" is not as this version makes it"},
        Tampering{"MissingIndex", "DROP INDEX trace_lines_of_run", "no index \"trace_lines_of_run\""}),
    [](const ::testing::TestParamInfo<Tampering>& p) { return std::string(p.param.name); });

// ---- 7, 13: names and special files in place of a book -----------------------

TEST_F(Hostile, ANameStartingWithFileIsAPlainFileName) {
  // In the folder, so that the names are relative as a user types them.
  const std::filesystem::path was = std::filesystem::current_path();
  // The current folder belongs to the whole process, so the end of the test puts the old one back
  // for whatever runs after it.
  std::filesystem::current_path(folder_);
  // A sound book at the name a URI would lead to. Were "file:x.book" read as a URI, the check
  // below would open this one and succeed.
  ASSERT_EQ(zendra({"init", "x.book", "--demo"}).status, 0);
  testing::write_file("file:x.book", "");
  // The file of that literal name is empty, so this refusal shows that it was the one opened.
  const Cli empty = zendra({"check", "file:x.book"});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "zendra: file:x.book is not a loan book\n");
  // As a URI this would be x.book opened for reading only; as a plain name it is a file that does
  // not exist.
  const Cli query = zendra({"run", "file:x.book?mode=ro"});
  EXPECT_EQ(query.status, 2);
  EXPECT_NE(query.err.find("no such book"), std::string::npos) << query.err;
  // A book of that name is that file.
  std::filesystem::remove("file:x.book");
  // The same holds for creating: the book must land in a file whose name includes "file:", not in
  // x.book.
  ASSERT_EQ(zendra({"init", "file:x.book"}).status, 0);
  EXPECT_EQ(zendra({"check", "file:x.book"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file("file:x.book"));
  std::filesystem::current_path(was);
}

enum class Special { kFifo, kFolder, kDevice };

void PrintTo(Special s, std::ostream* os) { *os << static_cast<int>(s); }

class SpecialFileAsBook : public Hostile, public ::testing::WithParamInterface<Special> {};

// The danger is less a wrong answer than a command that hangs: opening a FIFO with no writer, for
// one, waits for ever.
TEST_P(SpecialFileAsBook, IsRefusedAtOnceByEveryCommand) {
  const std::string book = path("special.book");
  // The words for a FIFO and a device; the folder's case puts its own in their place.
  const char* expected = " is not a regular file, so not a loan book";
  switch (GetParam()) {
    case Special::kFifo: ASSERT_EQ(::mkfifo(book.c_str(), 0600), 0); break;
    case Special::kFolder:
      std::filesystem::create_directory(book);
      expected = " is a folder, not a loan book";
      break;
    case Special::kDevice:
      // Needs a privilege, like the device in the export test, and is skipped without it.
      if (::mknod(book.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
      }
      break;
  }
  for (const auto& args : every_command(book)) {
    // Timed for each command by itself, so that one slow command cannot hide among quick ones.
    const auto start = std::chrono::steady_clock::now();
    expect_refused(args, book, book + expected);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, SpecialFileAsBook,
                         ::testing::Values(Special::kFifo, Special::kFolder, Special::kDevice),
                         [](const ::testing::TestParamInfo<Special>& p) {
                           switch (p.param) {
                             case Special::kFifo: return "Fifo";
                             case Special::kFolder: return "Folder";
                             case Special::kDevice: return "Device";
                           }
                           return "";
                         });

// ---- 10, 11: what goes out ------------------------------------------------------

TEST(CsvCells, TextsASpreadsheetWouldTakeForFormulasStartWithAQuoteAndNumbersStayNumbers) {
  auto sink = make_sink(Format::kCsv, "P", "T", false);
  // One cell for each of the signs '-', '=', '+' and '@', each of which gets a quote put before
  // it. The amount -5.25 also starts with a minus but is a number, and goes out without the quote.
  sink->deduction(
      {.PRESTAMO = "-P1", .EMPLEADO = "=1+2", .name = "-N", .CODIGO = "+K", .Concepto = "@SUM", .Valor = -5.25});
  // A tab or a carriage return at the start counts as well. The carriage return also needs CSV's
  // double quotes around its cell, the tab does not. The fields left out here, name and CODIGO,
  // come out as empty cells.
  sink->deduction({.PRESTAMO = "+P2", .EMPLEADO = "\tE", .Concepto = "\rC", .Valor = 7});
  // The counterpart: texts that start with a letter go out untouched, and a space inside does not
  // call for quotes.
  sink->deduction({.PRESTAMO = "P3", .EMPLEADO = "E 1", .Concepto = "C", .Valor = 1});
  const std::string csv = testing::printed([&](std::FILE* out) { sink->write(out); });
  EXPECT_EQ(csv,
            "PRESTAMO,EMPLEADO,name,CODIGO,Concepto,Valor\n"
            "'-P1,'=1+2,'-N,'+K,'@SUM,-5.25\n"
            "'+P2,'\tE,,,\"'\rC\",7\n"
            "P3,E 1,,,C,1\n");
}

TEST_F(Hostile, PathsAndOptionValuesAreEscapedInMessages) {
  // A line break in a path would split the message in two, and the escape sequence would colour
  // the terminal it is shown on.
  const std::string odd = path("a\nb\x1b[31m.book");
  const Cli r = zendra({"check", odd});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  // The line break must appear in its written form, which shows that it was escaped and not just
  // dropped.
  EXPECT_NE(r.err.find("\\x0A"), std::string::npos) << r.err;
  const std::string book = demo_book();
  // Four different routes by which a user's text gets into a message: an option's value checked
  // against a list, a period to look up, a file to open, and an unknown command.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"run", book, "--format", "\x1b]0;x\x07"},
                                               {"run", book, "--period", "\n\x1b"},
                                               {"import", book, path("no\nsuch.json")},
                                               {"bogus\x1b"}}) {
    const Cli e = zendra(args);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(lines_of(e.err).size(), 1u) << e.err;
    EXPECT_EQ(e.err.find('\x1b'), std::string::npos) << e.err;
  }
}

TEST_F(Hostile, WhatAScenarioQuotesComesOutEscapedOnEveryLine) {
  const std::string book = demo_book();
  struct Case {
    const char* what;
    std::string scenario;
    // Only the part that proves the escaping; the rest of the message is left free.
    const char* shown;  // what stderr shows in place of the raw bytes
  };
  // The first two write the control characters as JSON escapes, so they become raw bytes only
  // after parsing. The third breaks off inside a string, so the message comes from the parser's
  // echo of its input. The last two hold characters that are no control codes but are invisible or
  // reorder text.
  const Case cases[] = {
      {"an unknown section", R"({"per\u001b]0;evil\u0007iods": []})", R"(per\x1B]0;evil\x07iods: unknown section)"},
      {"an unknown field", R"({"periods": [{"id": "X", "i\u001b[2Jd": 1}]})", R"(i\x1B[2Jd: unknown field)"},
      {"a syntax error's echo", "{\"periods\": [{\"id\": \"\xe2\x80\xae\x1b[2J", "\\u{202E}"},
      {"a text with a zero-width space", "{\"periods\": [{\"id\": 5, \"x\xe2\x80\x8b\": 1}]}", "x\\u{200B}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_file(path("odd.json"), c.scenario);
    const Cli r = zendra({"import", book, path("odd.json")});
    // Each scenario is wrong in some way, so it is refused and its odd text gets quoted.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\xe2\x80\xae"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
  }
}

TEST_F(Hostile, InvisibleAndReorderingTextIsShownInHumanFormatsAndKeptInMachineOnes) {
  const std::string book = demo_book();
  // An employee code that would clear the screen, a loan number that turns
  // the text after it around, and two that look like others: a zero-width
  // space in one, a combining mark with nothing to go on in the other.
  edit_book(book,
            "UPDATE loans SET EMPLEADO = char(27) || '[2J' || char(8203) WHERE PRESTAMO = 'P-0000001';"
            "UPDATE loans SET PRESTAMO = char(8238) || 'P-1' WHERE PRESTAMO = 'P-0000002';"
            "UPDATE loans SET PRESTAMO = 'P-00' || char(8203) || '3' WHERE PRESTAMO = 'P-0000003';"
            "UPDATE loans SET PRESTAMO = char(769) || 'P-4' WHERE PRESTAMO = 'P-0000004';");
  // The new texts are valid UTF-8 and short enough for their fields, so run has no reason to
  // refuse them. Showing them harmlessly is left to the output.
  ASSERT_EQ(zendra({"run", book}).status, 0);
  // In UTF-8: the escape character, the right-to-left override U+202E, the zero-width space U+200B
  // and the combining acute accent U+0301.
  const char* raw[] = {"\x1b", "\xe2\x80\xae", "\xe2\x80\x8b", "\xcc\x81"};
  const char* shown[] = {"\\x1B[2J\\u{200B}", "\\u{202E}P-1", "P-00\\u{200B}3", "\\u{0301}P-4"};
  for (const char* format : {"table", "html"}) {
    SCOPED_TRACE(format);
    const Cli r = zendra({"report", book, "--format", format});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* bytes : raw) EXPECT_EQ(r.out.find(bytes), std::string::npos) << bytes;
    for (const char* text : shown) EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
  // JSON keeps every value, in escapes that show; CSV into a file or a pipe
  // keeps every byte.
  const Cli json = zendra({"report", book, "--format", "json"});
  // JSON's output holds none of the raw bytes either, but its escapes are JSON's own, so a reader
  // of the data gets the exact value back.
  for (const char* bytes : raw) EXPECT_EQ(json.out.find(bytes), std::string::npos) << bytes;
  EXPECT_NE(json.out.find("\"\\u202eP-1\""), std::string::npos) << json.out;
  // Parses the output and writes it again without escapes. Finding the raw override before P-1
  // afterwards proves that the value came through whole.
  const auto parsed = nlohmann::json::parse(json.out);
  EXPECT_NE(json.out.find("\\u001b[2J\\u200b"), std::string::npos);
  EXPECT_NE(parsed.dump().find("\xe2\x80\xaeP-1"), std::string::npos);
  const Cli csv = zendra({"report", book, "--format", "csv"});
  // The opposite of the checks before: a program reading CSV must get the stored bytes, so here
  // each of them has to be found.
  for (const char* bytes : raw) EXPECT_NE(csv.out.find(bytes), std::string::npos) << bytes;
  // CSV onto a terminal shows what the terminal would obey.
  const Terminal terminal;
  ASSERT_FALSE(terminal.name().empty()) << "no pseudo-terminal";
  // Only the destination differs from the run before, so the changed output shows that the program
  // looks at whether it writes to a terminal.
  const Cli onto = testing::run_zendra_onto({"report", book, "--format", "csv"}, folder_, terminal.name());
  EXPECT_EQ(onto.status, 0) << onto.err;
  std::string seen;
  // A terminal hands its text over in pieces. Reading goes on until loan P-0000015 has appeared,
  // which comes after the four edited ones, and stops after 50 reads in any case.
  for (int i = 0; i < 50 && seen.find("P-0000015") == std::string::npos; ++i) terminal.read_into(seen);
  for (const char* bytes : raw) EXPECT_EQ(seen.find(bytes), std::string::npos) << bytes;
  for (const char* text : shown) EXPECT_NE(seen.find(text), std::string::npos) << text << "\n" << seen;
}

// ---- 12, 14: bounded input and output -------------------------------------------

TEST_F(Hostile, DeepNestingAndEndlessInputAreRefusedAtOnce) {
  const std::string book = demo_book();
  // A parser that calls itself for each level could use up its stack on 100000 open brackets. The
  // limit of 64 must stop it on the way down, before the mismatched end of the text is ever
  // reached.
  testing::write_file(path("deep.json"), R"({"loans": [{"EMPLEADO": )" + std::string(100000, '[') + "]}]}");
  const auto start = std::chrono::steady_clock::now();
  expect_refused({"import", book, path("deep.json")}, book,
                 "scenario: nested deeper than 64 levels, the most a scenario may be");
  // The file never ends, so the refusal has to come from its first byte and not after reading it
  // all.
  expect_refused({"import", book, "/dev/zero"}, book, "scenario: not valid JSON: a NUL byte at line 1, column 1");
  // One limit for both refusals together.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(Hostile, AHugeTokenIsRefusedAtItsLimitAndNoLineQuotesItWhole) {
  const std::string book = demo_book();
  // 64 MiB, against limits of 1048576 bytes for a text and 1024 characters for a number.
  constexpr std::size_t kHuge = std::size_t{64} << 20;  // far past any field's room
  struct Case {
    const char* what;
    std::string scenario;
    const char* refusal;
  };
  // Positions count from 1 at the token's first character. In the first case the fixed part is 21
  // bytes long and ends with the opening quote of the value, hence byte 21; the key's opening
  // quote comes at byte 15. The last key, at 5000 bytes, is under the limit and gets parsed, so it
  // tests that the message cuts a long name.
  const Case cases[] = {
      {"a text", R"({"periods": [{"id": ")" + std::string(kHuge, 'x') + R"("}]})",
       "scenario: a text of more than 1048576 bytes at byte 21 (it starts \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"...)"},
      {"a key", R"({"periods": [{")" + std::string(kHuge, 'k') + R"(": 1}]})",
       "scenario: a text of more than 1048576 bytes at byte 15"},
      {"a number", R"({"periods": [{"id": 1)" + std::string(kHuge, '0') + "}]}",
       "scenario: a number of more than 1024 characters at byte 21"},
      {"a long unknown key", R"({"periods": [{"id": "P", ")" + std::string(5000, 'k') + R"(": 1}]})",
       "periods[0].kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...: unknown field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_file(path("huge.json"), c.scenario);
    const Cli r = zendra({"import", book, path("huge.json")});
    EXPECT_EQ(r.status, 2);
    // If this fails, only the start of the message is printed, as the whole may be just what the
    // test is about: tens of megabytes.
    EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err.substr(0, 400);
    // Holds for all lines, the closing count included, so no part of the message may repeat the
    // token at length.
    for (const std::string& line : lines_of(r.err)) EXPECT_LT(line.size(), 200u) << line.substr(0, 200);
  }
}

// Calls the import directly instead of starting the program, as it has to supply the input itself
// and count how much was asked for.
TEST_F(BookTest, AScenarioPastTheSizeLimitIsRefusedThereAndThen) {
  const std::string p = path("b.book");
  Book::create(p);
  Book book(p, Access::kWrite);
  // 10485760 bytes, the number that the message must name.
  constexpr std::uint64_t kLimit = 10 << 20;
  std::uint64_t given = 0;
  // An endless run of spaces, which a parser would read on for ever.
  const ImportReport r = import_scenario(
      book,
      [&](char* into, std::size_t room) {
        // Fills all the room offered and never returns 0, the sign of an input's end, so only the
        // limit can stop the import.
        std::memset(into, ' ', room);
        given += room;
        return room;
      },
      kLimit);
  EXPECT_EQ(r.problems, std::vector<std::string>{"scenario: larger than 10485760 bytes, the most a scenario may be"});
  // Allows 131072 bytes beyond the limit, since the import reads in blocks and must get past the
  // limit to notice it.
  EXPECT_LE(given, kLimit + (1 << 17));
}

TEST_F(Hostile, AHugeTextInABookIsRefusedByRunAndCutInTables) {
  const std::string book = demo_book();
  // SQLite's own printf builds the text, ten million times the letter x, so the statement itself
  // stays short.
  edit_book(book, "UPDATE loans SET EMPLEADO = printf('%.*c', 10000000, 'x') WHERE PRESTAMO = 'P-0000001'");
  expect_refused({"run", book, "--period", "2026-01"}, book,
                 "loan P-0000001: EMPLEADO holds 10000000 bytes, at most 20 fit");
  const Cli report = zendra({"report", book});
  EXPECT_EQ(report.status, 0);
  // The text alone is ten million bytes, so the report can only stay below 10000 if it cuts it.
  // Unlike run, report goes on, as the value is too long but can still be shown.
  EXPECT_LT(report.out.size(), 10000u);
  // The cut is marked with an ellipsis, U+2026, right after the last letters kept.
  EXPECT_NE(report.out.find("xxx\xE2\x80\xA6"), std::string::npos);
}

// ---- 16: rows that break their rules ---------------------------------------------

TEST_F(Hostile, RowsThatBreakTheirRulesAreFindingsForCheckAndRefusalsElsewhere) {
  const std::string book = demo_book();
  // Each row breaks a different rule. 4294967326 is 2 to the power of 32 plus 30, so cut to 32
  // bits it would pass for a harmless 30, and the lowest 64-bit number would pass for 0. 9e999 is
  // too large for a double and is stored as infinity. The employee code has 21 characters where 20
  // fit.
  edit_book(book,
            "UPDATE loans SET Per_I = 4294967326 WHERE PRESTAMO = 'P-0000001';"
            "UPDATE loans SET Per_I = -9223372036854775808 WHERE PRESTAMO = 'P-0000002';"
            "UPDATE loans SET EMPLEADO = '123456789012345678901' WHERE PRESTAMO = 'P-0000003';"
            "UPDATE loans SET VALOR = 9e999 WHERE PRESTAMO = 'P-0000004';"
            "UPDATE loans SET F_Ult_Int = '2026-13-01' WHERE PRESTAMO = 'P-0000005';"
            "UPDATE loans SET balance = 'lots' WHERE PRESTAMO = 'P-0000006';"
            "UPDATE loans SET Per_I = 2.5 WHERE PRESTAMO = 'P-0000007';"
            "UPDATE periods SET F_Ini = '2026-01-32';");
  const Cli check = zendra({"check", book});
  // Status 1: check could read the book and lists what is wrong with it, where the other commands
  // refuse with 2.
  EXPECT_EQ(check.status, 1);
  for (const char* finding : {
           "period 2026-01: F_Ini holds \"2026-01-32\", which is no date",
           "loan P-0000001: Per_I holds 4294967326, which does not fit 32 bits",
           "loan P-0000002: Per_I holds -9223372036854775808, which does not fit 32 bits",
           "loan P-0000003: EMPLEADO holds 21 bytes, at most 20 fit",
           "loan P-0000004: VALOR holds inf, which is no finite number",
           "loan P-0000005: F_Ult_Int holds \"2026-13-01\", which is no date",
           "loan P-0000006: balance holds a text, not a number",
           "loan P-0000007: Per_I holds a real, not a whole number",
       }) {
    // The line break is part of what is looked for, so a finding may not have anything after it on
    // its line.
    EXPECT_NE(check.out.find(std::string(finding) + "\n"), std::string::npos) << finding << "\n" << check.out;
  }
  // The other commands stop at one finding. The period's comes before any loan's, so all four give
  // this one.
  const std::string first = "period 2026-01: F_Ini holds \"2026-01-32\", which is no date";
  for (const auto& args : std::vector<std::vector<std::string>>{{"run", book},
                                                                {"run", book, "--dry-run"},
                                                                {"export", book, path("out.json")},
                                                                {"explain", book, "--loan", "P-0000001"}}) {
    expect_refused(args, book, first);
  }
  // With the period put right, the loans' findings come to the front, each command naming the
  // first it meets.
  edit_book(book, "UPDATE periods SET F_Ini = '2026-01-01'");
  expect_refused({"run", book, "--period", "2026-01"}, book,
                 "loan P-0000001: Per_I holds 4294967326, which does not fit 32 bits");
  // Explain looks at the loan it was asked for: it names P-0000004, although P-0000001 is just as
  // broken and comes earlier.
  expect_refused({"explain", book, "--loan", "P-0000004", "--period", "2026-01"}, book,
                 "loan P-0000004: VALOR holds inf");
  expect_refused({"export", book}, book, "loan P-0000001: Per_I holds 4294967326");
  // Texts that are no UTF-8 or hold a NUL: findings, and refusals with the
  // row and field; export never changes their bytes.
  edit_book(book,
            "UPDATE loans SET Per_I = 0, EMPLEADO = '', VALOR = 0, F_Ult_Int = NULL, balance = 0 WHERE id <= 7;"
            "UPDATE loans SET EMPLEADO = CAST(x'41ff42' AS TEXT) WHERE PRESTAMO = 'P-0000008';"
            "UPDATE loans SET Calendar = CAST(x'4a00' AS TEXT) WHERE PRESTAMO = 'P-0000009';");
  const Cli texts = zendra({"check", book});
  // The bytes are 41 ff 42, and counting starts at 1, so the stray ff is at byte 2. In the
  // Calendar value, 4a 00, the NUL is at byte 2 as well.
  EXPECT_NE(texts.out.find("loan P-0000008: EMPLEADO holds a byte that is no UTF-8 (\\xFF) at byte 2\n"),
            std::string::npos)
      << texts.out;
  EXPECT_NE(texts.out.find("loan P-0000009: Calendar holds a NUL byte at byte 2\n"), std::string::npos) << texts.out;
  // P-0000008 comes before P-0000009, so this is the finding that each refusal quotes.
  const std::string bad_text = "loan P-0000008: EMPLEADO holds a byte that is no UTF-8 (\\xFF) at byte 2";
  expect_refused({"export", book}, book, bad_text);
  expect_refused({"run", book, "--period", "2026-01"}, book, bad_text);
  // Report does not judge how long a text is, but JSON has to be valid UTF-8, so this row stops
  // it.
  expect_refused({"report", book, "--format", "json"}, book, bad_text);
}

// ---- a book tampered with behind the workbench's back -----------------------------

TEST_F(Hostile, ATamperedBookIsListedByCheckRowByRowAndRefusedAlikeByTheReaders) {
  // Each case is one change to a fresh book. Check has to list it, and report, compare and explain
  // have to refuse with the same words.
  struct Case {
    const char* what;
    const char* sql;
    const char* finding;  // a line of check's, and the refusals' words
    // 0 stands for at least one: a deleted run or loan leaves behind as many findings as rows that
    // still refer to it, a number the test does not fix.
    std::size_t rows;     // how many rows check lists with it
  };
  // The rows named by rowid belong to the demo book's first run, the one of 2026-02, since its
  // rows were stored first. That is the period that all the readers below ask for.
  const Case cases[] = {
      {"a run's row deleted", "DELETE FROM runs WHERE period = '2026-02'", "its run 1 is not in runs", 0},
      {"a loan deleted", "DELETE FROM loans WHERE PRESTAMO = 'P-0000001'", "its loan 1 is not in loans", 0},
      {"a loan's class gone", "UPDATE loans SET CODIGO = 'GONE' WHERE PRESTAMO = 'P-0000005'",
       "loan P-0000005: its CODIGO \"GONE\" is not in loan_classes", 1},
      {"an amount made text", "UPDATE deductions SET Valor = 'lots' WHERE rowid = 3",
       "deduction row 3: Valor holds a text, not a number", 1},
      {"an amount made a blob", "UPDATE deductions SET Valor = x'00ff' WHERE rowid = 3",
       "deduction row 3: Valor holds a blob, not a number", 1},
      {"an amount made infinite", "UPDATE deductions SET Valor = -9e999 WHERE rowid = 3",
       "deduction row 3: Valor holds -inf, which is no finite number", 1},
      {"a trace line made a blob", "UPDATE trace_lines SET Texto = x'41' WHERE rowid = 2",
       "trace line row 2: Texto holds a blob, not a text", 1},
      {"a trace line's bytes no UTF-8", "UPDATE trace_lines SET Texto = CAST(x'41fe' AS TEXT) WHERE rowid = 2",
       "trace line row 2: Texto holds a byte that is no UTF-8 (\\xFE) at byte 2", 1},
      {"a concept code with a NUL", "UPDATE deductions SET Concepto = CAST(x'410042' AS TEXT) WHERE rowid = 4",
       "deduction row 4: Concepto holds a NUL byte at byte 2", 1},
      {"an employee code's bytes no UTF-8", "UPDATE loans SET EMPLEADO = CAST(x'41ff42' AS TEXT) WHERE id = 4",
       "loan P-0000004: EMPLEADO holds a byte that is no UTF-8 (\\xFF) at byte 2", 1},
      {"an employee code with a NUL", "UPDATE loans SET EMPLEADO = CAST(x'410042' AS TEXT) WHERE id = 4",
       "loan P-0000004: EMPLEADO holds a NUL byte at byte 2", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied for each case, so the book starts over with the same row numbers and
    // no damage from the case before.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directory(folder_);
    const std::string book = demo_book();
    // Compare needs a second stored run; the demo book brings only that of 2026-02.
    ASSERT_EQ(zendra({"run", book, "--period", "2026-01"}).status, 0);
    edit_book(book, c.sql);
    const Cli check = zendra({"check", book});
    EXPECT_EQ(check.status, 1);
    std::size_t listed = 0;
    std::vector<std::string> lines = lines_of(check.out);
    // Adds 1 for each line that holds the finding.
    for (const std::string& line : lines) listed += line.find(c.finding) != std::string::npos;
    if (c.rows) {
      EXPECT_EQ(listed, c.rows) << check.out;
    } else {
      EXPECT_GT(listed, 0u) << check.out;
    }
    // Each row once.
    std::sort(lines.begin(), lines.end());
    // Sorting puts equal lines next to each other, so a finding listed twice would show up as a
    // pair.
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << check.out;
    // Explain asks for P-0000002, a loan that no case damages directly, and must refuse all the
    // same.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"report", book, "--period", "2026-02"},
                                               {"report", book, "--period", "2026-02", "--format", "json"},
                                               {"compare", book, "--from", "2026-01", "--to", "2026-02"},
                                               {"explain", book, "--loan", "P-0000002", "--period", "2026-02"}}) {
      expect_refused(args, book, c.finding);
      // The command is run again to see that its message also sends the user to check for the full
      // list.
      EXPECT_NE(zendra(args).err.find("zendra check lists"), std::string::npos);
    }
  }
}

// Three runs are stored, and only March's gets damaged. Comparing the other two must work as
// before, while any comparison that involves March is refused.
TEST_F(Hostile, CompareHoldsToTheirRulesTheRunsItShowsNotTheOthers) {
  const std::string book = demo_book();
  ASSERT_EQ(zendra({"run", book, "--period", "2026-01"}).status, 0);
  testing::write_file(path("march.json"),
                      R"({"periods": [{"id": "2026-03", "F_Ini": "2026-03-01", "F_Fin": "2026-03-31"}]})");
  ASSERT_EQ(zendra({"import", book, path("march.json")}).status, 0);
  ASSERT_EQ(zendra({"run", book, "--period", "2026-03"}).status, 0);
  // Taken before the damage, as the measure for the same command afterwards.
  const Cli before = zendra({"compare", book, "--from", "2026-01", "--to", "2026-02"});
  ASSERT_EQ(before.status, 0) << before.err;
  // The join finds March's first deduction by its period, so the test does not depend on row
  // numbers.
  edit_book(book,
            "UPDATE deductions SET Valor = 'lots' WHERE rowid = (SELECT min(d.rowid) FROM deductions d "
            "JOIN runs r ON r.id = d.run WHERE r.period = '2026-03')");
  const Cli after = zendra({"compare", book, "--from", "2026-01", "--to", "2026-02"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, before.out);
  // March is tried on both sides, since a check on only one of the two runs would pass one of
  // these.
  expect_refused({"compare", book, "--from", "2026-01", "--to", "2026-03"}, book, "Valor holds a text, not a number");
  expect_refused({"compare", book, "--from", "2026-03", "--to", "2026-02"}, book, "Valor holds a text, not a number");
}

TEST_F(Hostile, AReportShowsASoundRunAsItWasBesideADamagedOneAndRefusesTheDamagedOne) {
  const std::string book = demo_book();
  ASSERT_EQ(zendra({"run", book, "--period", "2026-01"}).status, 0);
  const std::vector<std::vector<std::string>> shown = {
      {"report", book, "--period", "2026-02"},
      {"report", book, "--period", "2026-02", "--trace"},
      {"report", book, "--period", "2026-02", "--format", "csv"},
      {"report", book, "--period", "2026-02", "--format", "json"},
      {"report", book, "--period", "2026-02", "--by", "employee"},
  };
  std::vector<std::string> before(shown.size());
  // Five views of the undamaged run, kept to be compared byte for byte after January's rows are
  // broken.
  for (std::size_t i = 0; i < shown.size(); ++i) before[i] = zendra(shown[i]).out;
  // January's rows only: a deduction's amount and a trace line's text.
  edit_book(book,
            "UPDATE deductions SET Valor = 'lots' WHERE rowid = (SELECT min(d.rowid) FROM deductions d "
            "JOIN runs r ON r.id = d.run WHERE r.period = '2026-01');"
            "UPDATE trace_lines SET Texto = x'41' WHERE rowid = (SELECT min(t.rowid) FROM trace_lines t "
            "JOIN runs r ON r.id = t.run WHERE r.period = '2026-01')");
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Cli after = zendra(shown[i]);
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out, before[i]) << shown[i].back();
  }
  // The damaged run is refused in each of the three formats, whether the amount would be shown as
  // text or as a number.
  for (const char* format : {"table", "csv", "json"}) {
    expect_refused({"report", book, "--period", "2026-01", "--format", format}, book,
                   "Valor holds a text, not a number");
  }
  // Sums by concept need the amount as well, even where the single row is not shown.
  expect_refused({"report", book, "--period", "2026-01", "--by", "concept"}, book, "Valor holds a text, not a number");
  // The page lists the whole book's findings: it is refused for any of them.
  expect_refused({"report", book, "--period", "2026-02", "--format", "html", "--output", path("page.html")}, book,
                 "Valor holds a text, not a number");
  // A refused report must not leave a file, not even an empty or half-written one.
  EXPECT_FALSE(std::filesystem::exists(path("page.html")));
}

TEST_F(Hostile, AReportRefusesARowOrLoanThatOnlyItsFillsOrTraceLinesShow) {
  struct Case {
    const char* what;
    const char* sql;
    const char* finding;
    // False means that the table and CSV reports without --trace must refuse as well.
    bool trace;  // the row is a trace line's: only a report that shows them reads it
  };
  // The loan whose only rows in the run are its fill, and the one whose
  // only rows are its trace lines, once their other rows are gone.
  const std::string fill_only =
      "(SELECT min(loan) FROM filled_fields WHERE run = 1 AND loan NOT IN (SELECT loan FROM trace_lines))";
  // The mirror image of the query above. Neither query looks at deductions, so each still picks
  // the same loan after that loan's deductions are deleted, and both statements below hit one and
  // the same loan.
  const std::string trace_only =
      "(SELECT min(loan) FROM trace_lines WHERE run = 1 AND loan NOT IN (SELECT loan FROM filled_fields))";
  const std::string fill_sql = "DELETE FROM deductions WHERE loan = " + fill_only +
                               "; UPDATE loans SET EMPLEADO = CAST(x'41ff42' AS TEXT) WHERE id = " + fill_only;
  const std::string trace_sql = "DELETE FROM deductions WHERE loan = " + trace_only +
                                "; UPDATE loans SET CODIGO = 'GONE' WHERE id = " + trace_only;
  // The cases keep bare pointers into fill_sql and trace_sql, so both strings must live as long as
  // this array.
  const Case cases[] = {
      {"a fill of a loan the book does not hold",
       "UPDATE filled_fields SET loan = 999999 WHERE rowid = (SELECT min(rowid) FROM filled_fields)",
       "its loan 999999 is not in loans", false},
      {"a trace line of a loan the book does not hold",
       "UPDATE trace_lines SET loan = 999999 WHERE rowid = (SELECT min(rowid) FROM trace_lines)",
       "its loan 999999 is not in loans", true},
      {"a loan only its fill shows, its EMPLEADO no UTF-8", fill_sql.c_str(),
       "EMPLEADO holds a byte that is no UTF-8 (\\xFF) at byte 2", false},
      {"a loan only its trace lines show, its class gone", trace_sql.c_str(),
       "its CODIGO \"GONE\" is not in loan_classes", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directory(folder_);
    const std::string book = demo_book();
    edit_book(book, c.sql);
    // With the trace lines shown, all four kinds of damage are in view, and JSON is expected to
    // refuse all four as well without the option.
    expect_refused({"report", book, "--trace"}, book, c.finding);
    expect_refused({"report", book, "--format", "json"}, book, c.finding);
    if (!c.trace) {
      expect_refused({"report", book}, book, c.finding);
      expect_refused({"report", book, "--format", "csv"}, book, c.finding);
    }
  }
}

// ---- 17: refused commands on a book whose log holds committed frames ----------

TEST_F(Hostile, ARefusedCommandLeavesTheBookAndItsLogAsTheyWere) {
  const std::string book = demo_book();
  edit_book(book, "UPDATE loans SET balance = balance + 1");
  // Makes sure there is something to lose: with an empty log the comparisons below would say
  // little.
  ASSERT_GT(bytes_of(book).wal.value_or("").size(), 0u);
  // The loan names a class the book does not have, so import gets past the syntax and fails on the
  // content.
  testing::write_file(path("bad.json"), R"({"loans": [{"PRESTAMO": "P-0000001", "CODIGO": "NOPE"}]})");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"run", book, "--period", "nope"},
           {"run", book, "--loan", "nope"},
           {"run", book, "--dry-run", "--type", "nope"},
           {"report", book, "--period", "nope"},
           {"explain", book, "--loan", "nope"},
           {"export", book, book},
           {"import", book, path("bad.json")},
           {"import", book, "/dev/zero"},
       }) {
    // Taken anew for each command, so that a change is blamed on the command that made it.
    const BookBytes before = bytes_of(book);
    const Cli r = zendra(args);
    EXPECT_EQ(r.status, 2) << args[0] << ": " << r.err;
    // No allowance for a new log here: one with committed frames exists from the start and must
    // stay exactly as it is. Each list has at least three words, so args[2] is there to print.
    EXPECT_EQ(bytes_of(book), before) << args[0] << " " << args[2];
  }
}

// ---- 18, 19, 20: honest results --------------------------------------------------

TEST_F(Hostile, ExportAndImportCarryTheInputsAndNoRuns) {
  const std::string book = demo_book();
  const std::string scenario = zendra({"export", book}).out;
  testing::write_file(path("s.json"), scenario);
  ASSERT_EQ(zendra({"init", path("copy.book")}).status, 0);
  ASSERT_EQ(zendra({"import", path("copy.book"), path("s.json")}).status, 0);
  EXPECT_EQ(zendra({"export", path("copy.book")}).out, scenario);
  EXPECT_EQ(rows(path("copy.book"), "SELECT count(*) FROM runs"), std::vector<std::string>{"0"});
  // With no run stored there is nothing to report, and that is a refusal, not an empty report.
  EXPECT_EQ(zendra({"report", path("copy.book")}).status, 2);
}

TEST_F(Hostile, RunWarnsOfAPeriodThatCheckFlags) {
  // Period R has its dates the wrong way round and period N has none, while the rest is just
  // enough for a run to have one loan to work on.
  const std::string book = book_with(R"({
    "periods": [{"id": "R", "F_Ini": "2026-02-28", "F_Fin": "2026-02-01"}, {"id": "N"}],
    "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
    "loan_classes": [{"CODIGO": "K"}], "loans": [{"PRESTAMO": "L", "CODIGO": "K"}]})");
  const Cli reversed = zendra({"run", book, "--period", "R"});
  // Such a period does not stop the run: it succeeds and the warning goes to stderr.
  EXPECT_EQ(reversed.status, 0);
  EXPECT_EQ(lines_of(reversed.err).front(),
            "zendra: warning: period R: ends (2026-02-01) before it starts (2026-02-28)");
  // A dry run stores nothing but has to warn in the same way.
  const Cli dateless = zendra({"run", book, "--period", "N", "--dry-run"});
  EXPECT_EQ(dateless.status, 0);
  const auto lines = lines_of(dateless.err);
  // Stops the test here if there are fewer lines, since the next two read them by index.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "zendra: warning: period N: no start date (F_Ini)");
  EXPECT_EQ(lines[1], "zendra: warning: period N: no end date (F_Fin)");
}

TEST_F(Hostile, ARunAgainShowsTheSameSectionsAsTheReportOfItsStoredRun) {
  const std::string book = demo_book();  // run once already: the fields are filled in
  // The second run of the same period finds the loan fields already filled by the first, yet it
  // still has to show the section about them.
  const Cli again = zendra({"run", book});
  ASSERT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("Loan fields filled in"), std::string::npos);
  // The report's heading line says the stored run's state besides.
  const std::string report = zendra({"report", book}).out;
  const std::size_t heading = again.out.find('\n');
  // The headings may differ by the state alone: the report's is the run's own heading with ":
  // open" added.
  EXPECT_EQ(report.substr(0, report.find('\n')), again.out.substr(0, heading) + ": open");
  // From the first line break on, both outputs must be the same byte for byte.
  EXPECT_EQ(report.substr(report.find('\n')), again.out.substr(heading));
}

}  // namespace
}  // namespace zendra::workbench
