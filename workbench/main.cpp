// SPDX-License-Identifier: Apache-2.0
// zendra: the loan deduction workbench, a host around the module on a SQLite
// loan book.
//
//   zendra init BOOK [--demo] [--loans N]
//   zendra import BOOK FILE.json [--busy-timeout MS]
//   zendra export BOOK [FILE.json]
//   zendra run BOOK [--period ID] [--type ID] [--loan PRESTAMO]... [--trace] [--dry-run] [--format F]
//              [--output FILE] [--all-rows] [--busy-timeout MS]
//   zendra report BOOK [--period ID] [--type ID] [--format F] [--trace] [--output FILE] [--all-rows]
//   zendra explain BOOK --loan PRESTAMO [--period ID] [--type ID]
//   zendra check BOOK
//   zendra compare BOOK --from PERIOD --to PERIOD [--type ID] [--format F] [--changed-only] [--output FILE]
//
// The command line is data: one table of commands, each with its arguments
// and options, declares every name once. It builds the parser and its help,
// checks the words given before anything runs (an unknown option or command
// named as such, every number's form said in words), and gives the shell
// completion its words (`zendra --complete`).
//
// Exit status: 0 done; 1 a failure of the surroundings (a locked or
// read-only book, a full disk), or findings of check; 2 bad input (a wrong
// option, a missing or foreign book, an unknown period, type or loan, a
// scenario with problems). Every error is one line on stderr; nothing
// escapes main.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/demo.h"
#include "workbench/book/demo_size.h"
#include "workbench/book/scenario.h"
#include "workbench/commands/check.h"
#include "workbench/commands/compare.h"
#include "workbench/commands/explain.h"
#include "workbench/host/run_driver.h"
#include "workbench/output/file.h"
#include "workbench/output/format.h"
#include "workbench/text/error.h"
#include "workbench/text/progress.h"
#include "workbench/text/values.h"

namespace wb = zendra::workbench;

namespace {

// The exit statuses: done; a failure of the surroundings, or findings of
// check; bad input.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;

// The most loans `init --loans` makes: a book a disk holds.
constexpr std::int64_t kMaxLoans = zendra::workbench::kMaxDemoLoans;

// Everything the command line can give, as given.
struct Options {
  std::string book;
  std::string file;
  bool demo = false;
  std::string loans;  // checked and read by whole_number
  std::string period;
  std::string type;
  std::vector<std::string> loan_names;
  std::string loan;
  bool trace = false;
  bool dry_run = false;
  std::string format = "table";
  std::string output;  // empty: standard output
  bool all_rows = false;
  std::string from, to;
  bool changed_only = false;
  std::string busy_timeout;  // empty: the default
};

// ---- the table ------------------------------------------------------------------

// What an argument or an option's value is: it decides its check and what
// the shell completes for it.
enum class Kind {
  kFlag,          // no value
  kText,          // an id or a name
  kBook,          // a loan book (*.book)
  kScenario,      // a scenario file (*.json; "-" standard input or output)
  kFile,          // any file
  kFormat,        // one of the formats
  kLoans,         // a whole number from 1 to kMaxLoans
  kMilliseconds,  // a whole number, 0 or more
};

// One argument (NAME in capitals) or option (NAME "--..."), and where it goes.
struct Arg {
  const char* name;
  Kind kind;
  const char* help;
  bool required = false;
  std::string Options::*text = nullptr;               // a value's place
  bool Options::*flag = nullptr;                      // a flag's
  std::vector<std::string> Options::*list = nullptr;  // an option that may be given again
  bool positional() const { return name[0] != '-'; }
};

// The commands: each runs with the options O and returns its exit status.
int init_command(const Options& o);
int import_command(const Options& o);
int export_command(const Options& o);
int run_command(const Options& o);
int report_command(const Options& o);
int explain_command(const Options& o);
int check_command(const Options& o);
int compare_command(const Options& o);

struct Command {
  const char* name;
  const char* help;
  std::vector<Arg> args;
  int (*run)(const Options&);
};

// The options that several commands share, declared once.
const Arg kBookArg{"BOOK", Kind::kBook, "The loan book", true, &Options::book};
const Arg kPeriod{"--period", Kind::kText, "The period (may be left out when the book holds one)", false,
                  &Options::period};
const Arg kType{"--type", Kind::kText, "The payroll type (may be left out when the book holds one)", false,
                &Options::type};
const Arg kOutput{"--output", Kind::kFile, "Write to this file instead of standard output", false, &Options::output};
const Arg kAllRows{"--all-rows", Kind::kFlag, "html: every row (default: at most 10000 of each table)",
                   false,        nullptr,     &Options::all_rows};
const Arg kBusyTimeout{"--busy-timeout", Kind::kMilliseconds, "How long to wait for a book another process is writing",
                       false, &Options::busy_timeout};
const Arg kFormatArg{"--format", Kind::kFormat, "", false, &Options::format};  // help: from the formats

const std::vector<Command>& commands() {
  static const std::vector<Command> all = {
      {"init",
       "Create a new loan book (never overwrites a file)",
       {{"BOOK", Kind::kBook, "The loan book to create", true, &Options::book},
        {"--demo", Kind::kFlag, "Fill it with the demo: two periods, one payroll type, 15 loans", false, nullptr,
         &Options::demo},
        {"--loans", Kind::kLoans, "Make the demo N loans large (implies --demo)", false, &Options::loans}},
       init_command},
      {"import",
       "Add a scenario (JSON) to a loan book; nothing on any problem",
       {kBookArg,
        {"FILE", Kind::kScenario, "The scenario file (- for standard input)", true, &Options::file},
        kBusyTimeout},
       import_command},
      {"export",
       "Write a loan book as a scenario (JSON)",
       {kBookArg, {"FILE", Kind::kScenario, "The file to write (default: standard output)", false, &Options::file}},
       export_command},
      {"run",
       "Run the module on the book's loans and store the run",
       {kBookArg,
        kPeriod,
        kType,
        {"--loan", Kind::kText, "Run only this loan (PRESTAMO); may be given again", false, nullptr, nullptr,
         &Options::loan_names},
        {"--trace", Kind::kFlag, "Switch the trace on for every interest concept", false, nullptr, &Options::trace},
        {"--dry-run", Kind::kFlag, "Store nothing", false, nullptr, &Options::dry_run},
        kFormatArg,
        kOutput,
        kAllRows,
        kBusyTimeout},
       run_command},
      {"report",
       "Print a stored run",
       {kBookArg,
        kPeriod,
        kType,
        kFormatArg,
        kOutput,
        kAllRows,
        {"--trace", Kind::kFlag, "Add the stored trace lines to the table", false, nullptr, &Options::trace}},
       report_command},
      {"explain",
       "Explain one loan's deductions step by step; stores nothing",
       {kBookArg, {"--loan", Kind::kText, "The loan (PRESTAMO)", true, &Options::loan}, kPeriod, kType},
       explain_command},
      {"check", "List loan data that is almost surely wrong; exit 1 if any", {kBookArg}, check_command},
      {"compare",
       "Compare two stored runs loan by loan and say why each changed",
       {kBookArg,
        {"--from", Kind::kText, "The earlier period", true, &Options::from},
        {"--to", Kind::kText, "The later period", true, &Options::to},
        kType,
        kFormatArg,
        kOutput,
        {"--changed-only", Kind::kFlag, "Leave out the rows that are the same", false, nullptr,
         &Options::changed_only}},
       compare_command},
  };
  return all;
}

// The command named NAME; nullptr when there is none.
const Command* command_named(std::string_view name) {
  for (const Command& c : commands()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// The names of every command, comma-separated.
std::string command_names() {
  std::string names;
  for (const Command& c : commands()) names += (names.empty() ? "" : ", ") + std::string(c.name);
  return names;
}

// The help of --format: each format and what it gives.
std::string format_help() {
  std::string help;
  for (const wb::FormatEntry& f : wb::formats()) {
    help += (help.empty() ? "" : "; ") + std::string(f.name) + ": " + std::string(f.help);
  }
  return help + " (default " + std::string(wb::formats().front().name) + ")";
}

// ---- checking the words ------------------------------------------------------------

// A Failure for bad input on the command line of COMMAND (null: the top
// level), pointing at its help.
[[noreturn]] void usage(const Command* command, const std::string& what) {
  wb::bad_input(what + " (see zendra " + (command ? std::string(command->name) + " " : "") + "--help)");
}

// TEXT as a whole number of decimal digits (a sign allowed); nothing when it
// is not one or does not fit 64 bits.
std::optional<std::int64_t> whole_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// What a value of KIND must be, in words; empty when any text goes.
std::string form_of(Kind kind) {
  switch (kind) {
    case Kind::kLoans: return "a whole number from 1 to " + std::to_string(kMaxLoans);
    case Kind::kMilliseconds: return "a whole number of milliseconds, 0 or more";
    case Kind::kFormat: return "one of " + wb::format_names();
    default: return {};
  }
}

// Checks VALUE, given for ARG of COMMAND, against its kind.
void check_value(const Command& command, const Arg& arg, std::string_view value) {
  bool good = true;
  switch (arg.kind) {
    case Kind::kLoans: {
      const auto n = whole_number(value);
      good = n && *n >= 1 && *n <= kMaxLoans;
      break;
    }
    case Kind::kMilliseconds: {
      // A wait beyond what a whole number holds is a wait without end.
      const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
      good = digits || (whole_number(value) && *whole_number(value) >= 0);
      break;
    }
    case Kind::kFormat:
      good = false;
      for (const wb::FormatEntry& f : wb::formats()) good = good || f.name == value;
      break;
    case Kind::kBook:
      if (value.empty()) usage(&command, std::string(arg.name) + " is empty: name a loan book");
      break;
    default: break;
  }
  if (!good) usage(&command, std::string(arg.name) + ": " + form_of(arg.kind) + ", not " + wb::in_quotes(value));
}

// The option of COMMAND named NAME ("--period"); nullptr when there is none.
const Arg* option_named(const Command& command, std::string_view name) {
  for (const Arg& a : command.args) {
    if (!a.positional() && name == a.name) return &a;
  }
  return nullptr;
}

// Checks the words WORDS given to COMMAND: every option known and given its
// value, no argument too many, every required one there, every value of the
// right form. With --help anywhere only the options are checked.
void check_words(const Command& command, const std::vector<std::string>& words) {
  std::vector<const Arg*> positionals;
  for (const Arg& a : command.args) {
    if (a.positional()) positionals.push_back(&a);
  }
  std::size_t given = 0;
  std::vector<const Arg*> seen;
  bool help = false, options_end = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!options_end && word == "--") {
      options_end = true;
      continue;
    }
    if (options_end || word.size() < 2 || word[0] != '-') {
      if (given == positionals.size()) usage(&command, "one argument too many: " + wb::in_quotes(word));
      check_value(command, *positionals[given], word);
      seen.push_back(positionals[given++]);
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    if (name == "--help" || name == "-h") {
      help = true;
      continue;
    }
    const Arg* option = option_named(command, name);
    if (!option) {
      std::string what = "unknown option " + wb::cell(name);
      if (given < positionals.size() && word.size() > 2 && word[1] != '-') {
        what += "; a " + std::string(positionals[given]->name) + " whose name starts with - goes after --, as in " +
                "zendra " + command.name + " -- " + wb::cell(word);
      }
      usage(&command, what);
    }
    seen.push_back(option);
    if (option->kind == Kind::kFlag) continue;
    if (equals != std::string::npos) {
      check_value(command, *option, std::string_view(word).substr(equals + 1));
    } else if (i + 1 < words.size()) {
      check_value(command, *option, words[++i]);
    } else {
      usage(&command, std::string(option->name) + " needs a value" +
                          (form_of(option->kind).empty() ? "" : ": " + form_of(option->kind)));
    }
  }
  if (help) return;
  for (const Arg& a : command.args) {
    if (a.required && std::find(seen.begin(), seen.end(), &a) == seen.end()) {
      usage(&command, std::string(a.name) + " is required");
    }
  }
}

// Checks the words before the command and the command itself: a Failure
// when there is no command, an unknown one, or an unknown option before it.
// Returns the command, or nullptr when the words ask for the top level's
// help or version.
const Command* check_command_line(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help" || word == "-h" || word == "--version") return nullptr;
    if (word.size() > 1 && word[0] == '-') usage(nullptr, "unknown option " + wb::cell(word));
    const Command* command = command_named(word);
    if (!command) usage(nullptr, "unknown command " + wb::cell(word) + "; the commands: " + command_names());
    check_words(*command, std::vector<std::string>(argv + i + 1, argv + argc));
    return command;
  }
  usage(nullptr, "no command given; the commands: " + command_names());
}

// ---- shell completion ---------------------------------------------------------------

// The words the shell completes, one kind a line:
//
//   commands NAME...           the commands
//   options COMMAND NAME...    each command's options ("-" the top level's)
//   values NAME...             the options that take a value
//   files NAME...              of these, the ones that take any file
//   formats NAME...            the values of --format
//   args COMMAND KIND...       each command's arguments in order: book, scenario
void print_completion_words() {
  std::string commands_line = "commands", values = "values", files = "files";
  std::vector<std::string> seen_values;
  std::string per_command;
  for (const Command& c : commands()) {
    commands_line += std::string(" ") + c.name;
    std::string options = std::string("options ") + c.name + " --help", args = std::string("args ") + c.name;
    for (const Arg& a : c.args) {
      if (a.positional()) {
        args += a.kind == Kind::kScenario ? " scenario" : " book";
        continue;
      }
      options += std::string(" ") + a.name;
      if (a.kind == Kind::kFlag || std::find(seen_values.begin(), seen_values.end(), a.name) != seen_values.end()) {
        continue;
      }
      seen_values.emplace_back(a.name);
      values += std::string(" ") + a.name;
      if (a.kind == Kind::kFile) files += std::string(" ") + a.name;
    }
    per_command.append(options).append("\n").append(args).append("\n");
  }
  std::string formats = "formats";
  for (const wb::FormatEntry& f : wb::formats()) formats += " " + std::string(f.name);
  std::printf("%s\noptions - --help --version\n%s%s\n%s\n%s\n", commands_line.c_str(), per_command.c_str(),
              values.c_str(), files.c_str(), formats.c_str());
}

// ---- the commands ------------------------------------------------------------------
//
// Each runs with the options O, checked above, and returns its exit status.

// N and ONE or MANY: "1 loan", "2 loans".
std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The busy timeout O gives, in milliseconds.
int busy_timeout_ms(const Options& o) {
  if (o.busy_timeout.empty()) return wb::kDefaultBusyTimeoutMs;
  const auto ms = whole_number(o.busy_timeout);
  return ms && *ms <= std::numeric_limits<int>::max() ? static_cast<int>(*ms) : std::numeric_limits<int>::max();
}

// Where a command's output goes: standard output ("-") unless --output names a file.
std::string output_of(const Options& o) { return o.output.empty() ? std::string("-") : o.output; }

// The scenario file at PATH ("-": standard input), open for reading: a
// Failure when it cannot be read or is a folder.
std::FILE* open_scenario(const std::string& path) {
  if (path == "-") return stdin;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) wb::bad_input(wb::name_of(path) + ": cannot read: " + std::strerror(errno));
  struct stat st;
  if (::fstat(::fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(in);
    wb::bad_input(wb::name_of(path) + " is a folder, not a scenario");
  }
  return in;
}

int init_command(const Options& o) {
  const std::int64_t loans = o.loans.empty() ? 0 : *whole_number(o.loans);
  const bool demo = o.demo || loans > 0;
  const std::string note = wb::check_init(o.book, demo, loans);
  if (!note.empty()) std::fprintf(stderr, "zendra: %s\n", note.c_str());
  wb::init_book(o.book, demo, loans);
  if (demo) {
    const std::int64_t n = loans > 0 ? loans : wb::demo_loan_count();
    std::printf("%s: new demo loan book: %s, periods 2026-01 and 2026-02, payroll type M\n",
                wb::name_of(o.book).c_str(), plural(n, "loan", "loans").c_str());
  } else {
    std::printf("%s: new, empty loan book\n", wb::name_of(o.book).c_str());
  }
  return kExitOk;
}

int import_command(const Options& o) {
  std::FILE* in = open_scenario(o.file);
  struct Closer {
    std::FILE* in;
    ~Closer() {
      if (in != stdin) std::fclose(in);
    }
  } closer{in};
  wb::Book book(o.book, wb::Access::kWrite, busy_timeout_ms(o));
  int read_error = 0;
  const wb::ImportReport report = wb::import_scenario(book, [&](char* into, std::size_t room) {
    const std::size_t n = std::fread(into, 1, room, in);
    if (n == 0 && std::ferror(in)) read_error = errno;
    return n;
  });
  if (read_error) wb::bad_input(wb::name_of(o.file) + ": cannot read: " + std::strerror(read_error));
  if (!report.problems.empty()) {
    for (const auto& problem : report.problems) std::fprintf(stderr, "%s\n", problem.c_str());
    std::fprintf(stderr, "zendra: %s: %s; nothing was imported\n", wb::name_of(o.file).c_str(),
                 plural(static_cast<std::int64_t>(report.problems.size()), "problem", "problems").c_str());
    return kExitBadInput;
  }
  std::printf(
      "%s: imported %s, %s, %s, %s, %s\n", wb::name_of(o.book).c_str(),
      plural(static_cast<std::int64_t>(report.periods), "period", "periods").c_str(),
      plural(static_cast<std::int64_t>(report.payroll_types), "payroll type", "payroll types").c_str(),
      plural(static_cast<std::int64_t>(report.loan_classes), "loan class", "loan classes").c_str(),
      plural(static_cast<std::int64_t>(report.concept_variables), "concept variable", "concept variables").c_str(),
      plural(static_cast<std::int64_t>(report.loans), "loan", "loans").c_str());
  return kExitOk;
}

int export_command(const Options& o) {
  wb::Book book(o.book, wb::Access::kRead);
  wb::write_output(o.file, wb::OutputGuard{book.file_id(), wb::holds_loan_book},
                   [&](std::FILE* out) { wb::export_scenario(book, out); });
  return kExitOk;
}

int store_run(const Options& o);

int run_command(const Options& o) {
  try {
    return store_run(o);
  } catch (const wb::Error& e) {
    // A read-only book can still be run without storing.
    if (e.kind() != wb::ErrorKind::kReadOnly) throw;
    throw wb::Error(e.kind(), e.what() + std::string(" (run --dry-run stores nothing)"));
  }
}

// Runs the book as O says, stores the run unless it is a dry run, and says
// what was done on stderr.
int store_run(const Options& o) {
  wb::RunOptions options;
  options.period = o.period;
  options.type = o.type;
  options.loans = o.loan_names;
  options.trace = o.trace;
  options.dry_run = o.dry_run;
  options.format = wb::format_named(o.format);
  options.progress = wb::stderr_is_terminal();
  options.all_rows = o.all_rows;
  wb::Book book(o.book, o.dry_run ? wb::Access::kRead : wb::Access::kWrite, busy_timeout_ms(o));
  wb::RunSummary s;
  wb::write_output(output_of(o), wb::OutputGuard{book.file_id(), wb::holds_loan_book},
                   [&](std::FILE* out) { s = wb::run_book(book, options, out); });
  wb::flush_standard_output();
  std::fprintf(stderr, "%s period %s, payroll type %s: %s, %s, %s, %s\n",
               s.stored ? "stored the run of" : "dry run, nothing stored:", wb::name_of(s.period).c_str(),
               wb::name_of(s.type).c_str(), plural(s.loans, "loan", "loans").c_str(),
               plural(s.deductions, "deduction", "deductions").c_str(),
               plural(s.trace_lines, "trace line", "trace lines").c_str(),
               plural(s.filled, "loan with fields filled in", "loans with fields filled in").c_str());
  return kExitOk;
}

int report_command(const Options& o) {
  wb::Book book(o.book, wb::Access::kRead);
  wb::write_output(output_of(o), wb::OutputGuard{book.file_id(), wb::holds_loan_book}, [&](std::FILE* out) {
    wb::report_run(book, o.period, o.type, wb::format_named(o.format), o.trace, out, o.all_rows);
  });
  return kExitOk;
}

int explain_command(const Options& o) {
  wb::Book book(o.book, wb::Access::kRead);
  wb::explain_loan(book, o.loan, o.period, o.type, stdout);
  return kExitOk;
}

int check_command(const Options& o) {
  wb::Book book(o.book, wb::Access::kRead);
  const std::int64_t findings = wb::check_book(book, stdout);
  wb::flush_standard_output();
  std::fprintf(stderr, "%s: %s\n", wb::name_of(o.book).c_str(),
               findings ? plural(findings, "finding", "findings").c_str() : "no findings");
  return findings ? kExitFailed : kExitOk;
}

int compare_command(const Options& o) {
  wb::CompareOptions options;
  options.from = o.from;
  options.to = o.to;
  options.type = o.type;
  options.format = wb::format_named(o.format);
  options.changed_only = o.changed_only;
  wb::Book book(o.book, wb::Access::kRead);
  wb::CompareSummary s;
  wb::write_output(output_of(o), wb::OutputGuard{book.file_id(), wb::holds_loan_book},
                   [&](std::FILE* out) { s = wb::compare_runs(book, options, out); });
  wb::flush_standard_output();
  std::fprintf(stderr,
               "compared period %s against %s, payroll type %s: %lld new, %lld ended, %lld changed, %lld same\n",
               s.to.c_str(), s.from.c_str(), s.type.c_str(), static_cast<long long>(s.added),
               static_cast<long long>(s.ended), static_cast<long long>(s.changed), static_cast<long long>(s.same));
  return kExitOk;
}

// ---- the parser ---------------------------------------------------------------------

// Declares ARG of SUB, bound to its place in O, with its help and the name
// of its value.
void declare(CLI::App& sub, const Arg& arg, Options& o) {
  std::string help = arg.kind == Kind::kFormat ? format_help() : arg.help;
  if (arg.kind == Kind::kLoans || arg.kind == Kind::kMilliseconds) help += ": " + form_of(arg.kind);
  if (arg.kind == Kind::kMilliseconds) help += " (default " + std::to_string(wb::kDefaultBusyTimeoutMs) + ")";
  CLI::Option* option = nullptr;
  if (arg.flag) {
    option = sub.add_flag(arg.name, o.*arg.flag, help);
  } else if (arg.list) {
    option = sub.add_option(arg.name, o.*arg.list, help);
  } else {
    option = sub.add_option(arg.name, o.*arg.text, help);
  }
  if (arg.required) option->required();
  switch (arg.kind) {
    case Kind::kLoans: option->type_name("N"); break;
    case Kind::kMilliseconds: option->type_name("MS"); break;
    case Kind::kFormat: option->type_name("FORMAT"); break;
    case Kind::kFile: option->type_name("FILE"); break;
    case Kind::kText: option->type_name("ID"); break;
    default: option->type_name(""); break;  // an argument: its name says it
  }
}

// The exit status of an error of KIND: 2 for bad input, 1 for a failure of
// the surroundings.
int exit_status(wb::ErrorKind kind) {
  switch (kind) {
    case wb::ErrorKind::kBadInput: return kExitBadInput;
    case wb::ErrorKind::kSurroundings:
    case wb::ErrorKind::kReadOnly: return kExitFailed;
  }
  return kExitFailed;
}

// Runs the command ARGV names; returns its exit status.
int zendra_main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--complete") {
    print_completion_words();
    return kExitOk;
  }
  const Command* given = check_command_line(argc, argv);
  CLI::App app{
      "zendra: the loan deduction workbench. It runs the deduction module on a SQLite loan book, "
      "stores and reports the deductions, explains them and checks the book's data. A book whose "
      "name starts with - goes after --."};
  app.name("zendra");
  app.footer(
      "Exit status: 0 done; 1 a failure of the surroundings (a locked or read-only book, a full disk) or findings "
      "of check; 2 bad input (a wrong option or value, a missing or foreign book, an unknown period, type or loan, "
      "a scenario with problems). Each command has its own --help.");
  app.set_version_flag("--version", "zendra " ZENDRA_VERSION);
  app.require_subcommand(1, 1);
  Options o;
  int status = kExitOk;
  for (const Command& c : commands()) {
    CLI::App* sub = app.add_subcommand(c.name, c.help);
    sub->footer("");  // the exit statuses are said once, at the top level
    for (const Arg& arg : c.args) declare(*sub, arg, o);
    sub->callback([&status, &o, run = c.run] { status = run(o); });
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    // The words were checked above; what is left is the parser's own word,
    // with its control bytes shown.
    usage(given, wb::cell(e.what()));
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  wb::start_books();  // before any book is opened
  static char buffer[1 << 16];
  if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  int status;
  try {
    status = zendra_main(argc, argv);
    wb::flush_standard_output();
  } catch (const wb::Error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "zendra: %s\n", e.what());
    status = exit_status(e.kind());
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "zendra: %s\n", e.what());
    status = kExitFailed;
  } catch (...) {
    std::fflush(stdout);
    std::fputs("zendra: an unexpected failure\n", stderr);
    status = kExitFailed;
  }
  return status;
}
