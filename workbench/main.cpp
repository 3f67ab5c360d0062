// SPDX-License-Identifier: Apache-2.0
// zendra: the loan deduction workbench, a host around the module on a SQLite
// loan book.
//
//   zendra init BOOK [--demo] [--loans N]
//   zendra import BOOK FILE.json|FILE.csv [--table T] [--columns MAP.csv] [--date-format F] [--decimal C]
//                [--update] [--errors FILE.csv] [--busy-timeout MS]
//   zendra template BOOK|- [--table T] [--format csv|json] [--output FILE]
//   zendra export BOOK [FILE.json] [--busy-timeout MS]
//   zendra run BOOK [--period ID] [--type ID] [--loan PRESTAMO]... [--employee EMPLEADO]... [--trace] [--dry-run]
//   [--format F] [--decimals N]
//              [--output FILE] [--all-rows] [--busy-timeout MS]
//   zendra report BOOK [--period ID] [--type ID] [--format F] [--decimals N] [--trace] [--output FILE] [--all-rows]
//              [--by concept|class|employee] [--busy-timeout MS]
//   zendra explain BOOK --loan PRESTAMO | --employee EMPLEADO [--period ID] [--type ID] [--busy-timeout MS]
//   zendra compare BOOK --from PERIOD --to PERIOD [--type ID] [--format F] [--decimals N] [--changed-only] [--output
//   FILE]
//              [--busy-timeout MS]
//   zendra check BOOK [--head HASH] [--busy-timeout MS]
//   zendra upgrade BOOK [--busy-timeout MS]
//   zendra log BOOK [--format F] [--head] [--output FILE]
//   zendra close BOOK [--period ID] [--type ID] [--busy-timeout MS]
//   zendra reopen BOOK --period ID [--type ID] --reason TEXT [--busy-timeout MS]
//   zendra statement BOOK --loan PRESTAMO | --employee EMPLEADO [--format F] [--decimals N] [--output FILE]
//   zendra journal BOOK [--period ID] [--type ID] --accounts ACCOUNTS.csv [--format F] [--decimals N]
//                  [--output FILE]
//
// The command line is data: one table of commands, each with its arguments
// and options, declares every name once. It builds the parser, its help and
// the check of each value by its kind; the parser's errors are said in our
// words (an unknown option or command named as such, every number's form
// said in words) before anything runs; and it gives the shell completion
// its words (`zendra --complete`).
//
// Exit status: 0 done; 1 a failure of the surroundings (a locked or
// read-only book, a full disk), or findings of check; 2 bad input (a wrong
// option, a missing or foreign book, an unknown period, type or loan, a
// scenario with problems). Every error is one line on stderr; nothing
// escapes main.
#include <pwd.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "workbench/book/demo_size.h"
#include "workbench/commands/commands.h"
#include "workbench/output/escape.h"
#include "workbench/output/file.h"
#include "workbench/output/format.h"
#include "workbench/output/terminal_bar.h"
#include "workbench/text/error.h"
#include "workbench/text/forms.h"
#include "workbench/text/messages.h"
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
  std::vector<std::string> employee_names;
  std::string loan;
  bool trace = false;
  bool dry_run = false;
  std::string format = "table";
  std::string output;  // empty: standard output
  bool all_rows = false;
  std::string from, to;
  bool changed_only = false;
  bool head_only = false;    // log: only the last entry's digest
  bool update = false;       // import: rows in the book change
  std::string busy_timeout;  // empty: the default
  std::string schema;        // a book on a server: its schema; empty: the default
  std::string decimals;      // checked and read by whole_number; empty: the default
  std::string by;            // a grouping's name; empty: none
  std::string employee;
  std::string accounts;
  std::string head;                                          // check: a journal digest
  std::string reason;                                        // reopen: why
  std::string table, columns, date_format, decimal, errors;  // import of a sheet
  std::string sheet_format;                                  // template's; empty: csv
};

// ---- the table ------------------------------------------------------------------

// What an argument or an option's value is: it decides its check and what
// the shell completes for it.
enum class Kind {
  kFlag,          // no value
  kText,          // a text
  kPeriodId,      // the id of a period of the book
  kTypeId,        // the id of a payroll type of the book
  kLoanId,        // a loan of the book (PRESTAMO)
  kEmployeeId,    // an employee of the book (EMPLEADO)
  kBook,          // a loan book (*.book)
  kScenario,      // a scenario file (*.json; "-" standard input or output)
  kImport,        // a file to import: a scenario or a sheet (*.json, *.csv; "-" standard input)
  kFile,          // any file
  kFormat,        // one of the formats
  kLoans,         // a whole number from 1 to kMaxLoans
  kMilliseconds,  // a whole number, 0 or more
  kTable,         // an input table of the book
  kDateForm,      // a date form of a CSV file
  kDecimal,       // the decimal mark of a CSV file: "." or ","
  kDecimals,      // a whole number from 0 to kMaxDecimals
  kGrouping,      // one of the groupings of report --by
  kSchema,        // a schema's name on a database server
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
int template_command(const Options& o);
int run_command(const Options& o);
int report_command(const Options& o);
int explain_command(const Options& o);
int check_command(const Options& o);
int compare_command(const Options& o);
int upgrade_command(const Options& o);
int log_command(const Options& o);
int close_command(const Options& o);
int reopen_command(const Options& o);
int statement_command(const Options& o);
int journal_command(const Options& o);

struct Command {
  const char* name;
  const char* help;
  std::vector<Arg> args;
  int (*run)(const Options&);
};

// The options that several commands share, declared once.
const Arg kBookArg{"BOOK", Kind::kBook, "The loan book", true, &Options::book};
const Arg kPeriod{"--period", Kind::kPeriodId, "The period (may be left out when the book holds one)", false,
                  &Options::period};
const Arg kType{"--type", Kind::kTypeId, "The payroll type (may be left out when the book holds one)", false,
                &Options::type};
const Arg kOutput{"--output", Kind::kFile, "Write to this file instead of standard output", false, &Options::output};
const Arg kAllRows{"--all-rows", Kind::kFlag, "html: every row (default: at most 10000 of each table)",
                   false,        nullptr,     &Options::all_rows};
const Arg kBusyTimeout{"--busy-timeout", Kind::kMilliseconds, "How long to wait for a book another process is writing",
                       false, &Options::busy_timeout};
const Arg kSchema{"--schema", Kind::kSchema,
                  "A book on a PostgreSQL server (BOOK postgresql://...): its schema (default zendra)", false,
                  &Options::schema};
const Arg kFormatArg{"--format", Kind::kFormat, "", false, &Options::format};  // help: from the formats
const Arg kDecimals{"--decimals", Kind::kDecimals, "The decimals amounts show with in table, html and xlsx", false,
                    &Options::decimals};

// COMMANDS, each that takes a book also taking --schema, last.
std::vector<Command> with_schema(std::vector<Command> commands) {
  for (Command& c : commands) {
    if (std::any_of(c.args.begin(), c.args.end(), [](const Arg& a) { return a.kind == Kind::kBook; })) {
      c.args.push_back(kSchema);
    }
  }
  return commands;
}

const std::vector<Command>& commands() {
  static const std::vector<Command> all = with_schema({
      {"init",
       "Create a new loan book (never overwrites a file)",
       {{"BOOK", Kind::kBook, "The loan book to create", true, &Options::book},
        {"--demo", Kind::kFlag, "Fill it with the demo: two periods, one payroll type, 15 loans", false, nullptr,
         &Options::demo},
        {"--loans", Kind::kLoans, "Make the demo N loans large (implies --demo)", false, &Options::loans}},
       init_command},
      {"import",
       "Add a scenario (JSON) or a spreadsheet's table (CSV) to a loan book; nothing on any problem",
       {kBookArg,
        {"FILE", Kind::kImport, "The scenario (JSON) or CSV file (- for standard input)", true, &Options::file},
        {"--table", Kind::kTable, "CSV: the table its rows are (default loans)", false, &Options::table},
        {"--columns", Kind::kFile, "CSV: a column map: each row the file's header and the field, or - to leave it out",
         false, &Options::columns},
        {"--date-format", Kind::kDateForm, "CSV: the form of its dates besides YYYY-MM-DD", false,
         &Options::date_format},
        {"--decimal", Kind::kDecimal, "CSV: its decimal mark (default .; the other mark groups thousands)", false,
         &Options::decimal},
        {"--errors", Kind::kFile, "CSV: also write its problems to this file as CSV", false, &Options::errors},
        {"--update", Kind::kFlag,
         "CSV: a row whose id is in the book changes the fields of its non-empty cells; new ids are added", false,
         nullptr, &Options::update},
        kBusyTimeout},
       import_command},
      {"export",
       "Write a loan book as a scenario (JSON)",
       {kBookArg,
        {"FILE", Kind::kScenario, "The file to write (default: standard output)", false, &Options::file},
        kBusyTimeout},
       export_command},
      {"template",
       "Write a sheet of a table for a clerk to fill in: its header row and one example row",
       {{"BOOK", Kind::kBook, "The loan book whose classes the example names (- for none)", true, &Options::book},
        {"--table", Kind::kTable, "The table (default loans)", false, &Options::table},
        {"--format", Kind::kFormat, "csv (default) or json", false, &Options::sheet_format},
        kOutput},
       template_command},
      {"run",
       "Run the module on the book's loans and store the run",
       {kBookArg,
        kPeriod,
        kType,
        {"--loan", Kind::kLoanId, "Run only this loan (PRESTAMO); may be given again", false, nullptr, nullptr,
         &Options::loan_names},
        {"--employee", Kind::kEmployeeId, "Run only this employee's loans (EMPLEADO); may be given again", false,
         nullptr, nullptr, &Options::employee_names},
        {"--trace", Kind::kFlag, "Switch the trace on for every interest concept", false, nullptr, &Options::trace},
        {"--dry-run", Kind::kFlag, "Store nothing", false, nullptr, &Options::dry_run},
        kFormatArg,
        kDecimals,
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
        kDecimals,
        kOutput,
        kAllRows,
        {"--trace", Kind::kFlag, "Add the stored trace lines to the table", false, nullptr, &Options::trace},
        {"--by", Kind::kGrouping,
         "The register: totals and loans per concept code, or per class or employee and concept", false, &Options::by},
        kBusyTimeout},
       report_command},
      {"explain",
       "Explain one loan's deductions step by step; stores nothing",
       {kBookArg,
        {"--loan", Kind::kLoanId, "The loan (PRESTAMO)", false, &Options::loan},
        {"--employee", Kind::kEmployeeId, "The employee (EMPLEADO): each of their loans", false, &Options::employee},
        kPeriod,
        kType,
        kBusyTimeout},
       explain_command},
      {"check",
       "List loan data that is almost surely wrong and edits made behind zendra's back; exit 1 if any",
       {kBookArg,
        {"--head", Kind::kText, "A journal digest noted before (zendra log --head): the journal must still hold it",
         false, &Options::head},
        kBusyTimeout},
       check_command},
      {"compare",
       "Compare two stored runs loan by loan and say why each changed",
       {kBookArg,
        {"--from", Kind::kPeriodId, "The earlier period", true, &Options::from},
        {"--to", Kind::kPeriodId, "The later period", true, &Options::to},
        kType,
        kFormatArg,
        kDecimals,
        kOutput,
        {"--changed-only", Kind::kFlag, "Leave out the rows that are the same", false, nullptr, &Options::changed_only},
        kBusyTimeout},
       compare_command},
      {"upgrade",
       "Upgrade a book of an older version, keeping a copy of it beside it",
       {kBookArg, kBusyTimeout},
       upgrade_command},
      {"log",
       "Print the book's journal: every command that changed it, oldest first",
       {kBookArg,
        kFormatArg,
        {"--head", Kind::kFlag, "Print only the last entry's digest", false, nullptr, &Options::head_only},
        kOutput},
       log_command},
      {"close",
       "Close a stored run: it is not run again until reopened; its loans' interest dates move on",
       {kBookArg, kPeriod, kType, kBusyTimeout},
       close_command},
      {"reopen",
       "Reopen a closed run, with a reason; its loans' interest dates are put back",
       {kBookArg,
        {"--period", Kind::kPeriodId, "The period", true, &Options::period},
        kType,
        {"--reason", Kind::kText, "Why it is reopened (kept in the book)", true, &Options::reason},
        kBusyTimeout},
       reopen_command},
      {"statement",
       "Every stored run of a loan, or of an employee's loans, period by period, with the totals",
       {kBookArg,
        {"--loan", Kind::kLoanId, "The loan (PRESTAMO)", false, &Options::loan},
        {"--employee", Kind::kEmployeeId, "The employee (EMPLEADO): all their loans", false, &Options::employee},
        kFormatArg,
        kDecimals,
        kOutput},
       statement_command},
      {"journal",
       "The accountant's journal of a stored run: a balanced entry per concept code, accounts from a mapping file",
       {kBookArg,
        kPeriod,
        kType,
        {"--accounts", Kind::kFile, "The mapping file (CSV: concept,debit,credit, with that header row)", true,
         &Options::accounts},
        kFormatArg,
        kDecimals,
        kOutput},
       journal_command},
  });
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

// ---- the kinds of value ----------------------------------------------------------

// TEXT as a whole number of decimal digits (a sign allowed); nothing when it
// is not one or does not fit 64 bits.
std::optional<std::int64_t> whole_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// True when TEXT is a number of loans init makes.
bool is_loan_count(std::string_view text) {
  const auto n = whole_number(text);
  return n && *n >= 1 && *n <= kMaxLoans;
}

// True when TEXT is a wait in milliseconds: a wait beyond what a whole
// number holds is a wait without end.
bool is_milliseconds(std::string_view text) {
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  return digits || (whole_number(text) && *whole_number(text) >= 0);
}

// True when TEXT is a number of decimals.
bool is_decimals(std::string_view text) {
  const auto n = whole_number(text);
  return n && *n >= 0 && *n <= wb::kMaxDecimals;
}

// The decimals O gives: the default when none.
int decimals_of(const Options& o) {
  return o.decimals.empty() ? wb::kDefaultDecimals : static_cast<int>(*whole_number(o.decimals));
}

// The grouping NAME names; none for the empty name.
wb::Grouping grouping_named(std::string_view name) {
  for (const wb::GroupingName& g : wb::groupings()) {
    if (g.name == name) return g.grouping;
  }
  return wb::Grouping::kNone;
}

// True when TEXT names a format.
bool is_format(std::string_view text) {
  for (const wb::FormatEntry& f : wb::formats()) {
    if (f.name == text) return true;
  }
  return false;
}

// The words a value of KIND is one of: the tables a CSV file may give, the
// date forms and decimal marks it may have; none for any other kind.
const std::vector<std::string>& choices_of(Kind kind) {
  static const std::vector<std::string> none,
      tables = {"loans", "loan_classes", "periods", "payroll_types", "concept_variables"},
      dates = {"%d/%m/%Y", "%m/%d/%Y", "%d.%m.%Y"}, marks = {".", ","};
  return kind == Kind::kTable ? tables : kind == Kind::kDateForm ? dates : kind == Kind::kDecimal ? marks : none;
}

// CHOICES as a list: "a, b, c".
std::string listed(const std::vector<std::string>& choices) {
  std::string out;
  for (const std::string& c : choices) out += (out.empty() ? "" : ", ") + c;
  return out;
}

// What a value of KIND must be, in words; empty when any text goes.
std::string form_of(Kind kind) {
  switch (kind) {
    case Kind::kLoans: return wb::loan_count_form(kMaxLoans);
    case Kind::kMilliseconds: return wb::milliseconds_form();
    case Kind::kDecimals: return wb::decimals_form(wb::kMaxDecimals);
    case Kind::kGrouping: return wb::one_of_form(wb::grouping_names());
    case Kind::kFormat: return wb::one_of_form(wb::format_names());
    case Kind::kTable:
    case Kind::kDateForm:
    case Kind::kDecimal: return wb::one_of_form(listed(choices_of(kind)));
    default: return {};
  }
}

// What is wrong with VALUE, given for ARG, as a message; empty when nothing.
std::string problem_with(const Arg& arg, std::string_view value) {
  bool good = true;
  switch (arg.kind) {
    case Kind::kLoans: good = is_loan_count(value); break;
    case Kind::kMilliseconds: good = is_milliseconds(value); break;
    case Kind::kDecimals: good = is_decimals(value); break;
    case Kind::kGrouping: good = grouping_named(value) != wb::Grouping::kNone; break;
    case Kind::kFormat: good = is_format(value); break;
    case Kind::kTable:
    case Kind::kDateForm:
    case Kind::kDecimal: {
      const auto& choices = choices_of(arg.kind);
      good = std::find(choices.begin(), choices.end(), value) != choices.end();
      break;
    }
    case Kind::kBook:
      if (value.empty()) return wb::empty_book_message(arg.name);
      return wb::book_name_problem(value);
    case Kind::kSchema: return wb::schema_name_problem(value);
    default: break;
  }
  return good ? std::string() : wb::not_of_form_message(arg.name, form_of(arg.kind), value);
}

// ---- what the parser left -----------------------------------------------------------

// True when WORD is an option's word ("-x", "--name", "--name=value").
bool option_word(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// The parsed command line and what went wrong in it, for the messages.
struct Parse {
  CLI::App* top = nullptr;
  CLI::App* sub = nullptr;           // the command's parser; null when none was given
  const Command* command = nullptr;  // the command given
  std::string rejected;              // the first value a check refused, as a message
  int argc = 0;                      // the words given
  char** argv = nullptr;
};

// What is wrong with VALUE, given to COMMAND for its argument ARG on the
// command line P, as a message; empty when nothing. An argument that looks
// like an option goes after --.
std::string argument_problem(const Parse& p, const Command& command, const Arg& arg, const std::string& value) {
  if (!option_word(value)) return {};
  for (int i = 1; i < p.argc; ++i) {
    if (std::string_view(p.argv[i]) == "--") return {};  // the options ended before it
    if (value == p.argv[i]) break;
  }
  return wb::unknown_option_before_message(wb::cell(value.substr(0, value.find('='))), wb::cell(value), arg.name,
                                           command.name);
}

// The words P's parser could not place, as a usage message; empty when it
// placed every word. They are judged in order: before the command, an
// option or a command unknown; in it, an option unknown or an argument too
// many (every word after -- is an argument).
std::string leftover_words(const Parse& p, int argc, char** argv) {
  std::vector<std::string> top = p.top->remaining();
  std::size_t before = top.size();  // the top level's words before the command
  int at = argc;                    // where the command's words start
  if (p.sub) {
    for (int i = 1; i < argc; ++i) {
      if (p.sub->get_name() == argv[i]) {
        before = std::min(before, static_cast<std::size_t>(i - 1));
        at = i + 1;
        break;
      }
    }
  }
  // Where WORD first stands among the command's words.
  const auto place = [&](const std::string& word) {
    int i = at;
    while (i < argc && word != argv[i]) ++i;
    return i;
  };
  for (std::size_t i = 0; i < before; ++i) {
    const std::string& word = top[i];
    if (option_word(word)) return wb::usage_message("", wb::unknown_option_message(wb::cell(word)));
    return wb::usage_message("", wb::unknown_command_message(wb::cell(word), command_names()));
  }
  if (!p.sub) return {};
  // The command's own words, then those it handed back after --.
  std::vector<std::string> words = p.sub->remaining();
  const bool marked = std::find(words.begin(), words.end(), "--") != words.end();
  bool options_end = false;
  for (std::size_t i = 0; i < words.size() + (top.size() - before); ++i) {
    const bool handed_back = i >= words.size();
    const std::string& word = handed_back ? top[before + i - words.size()] : words[i];
    if (!handed_back && !options_end && marked && word == "--") {
      options_end = true;
      continue;
    }
    if (handed_back || options_end || !option_word(word)) {
      return wb::usage_message(p.command->name, wb::argument_too_many_message(word));
    }
    const std::string name = word.substr(0, word.find('='));
    const Arg* waiting = nullptr;  // the argument not given yet when WORD came
    for (const Arg& a : p.command->args) {
      if (!a.positional() || waiting) continue;
      const CLI::Option* given = p.sub->get_option(a.name);
      if (given->count() == 0 || place(given->results().front()) > place(word)) waiting = &a;
    }
    return wb::usage_message(p.command->name, waiting && word[1] != '-'
                                                  ? wb::unknown_option_before_message(wb::cell(name), wb::cell(word),
                                                                                      waiting->name, p.command->name)
                                                  : wb::unknown_option_message(wb::cell(name)));
  }
  return {};
}

// The usage message for the parser's error ERROR on the command line P;
// its own words (with their control bytes shown) when it is none of ours.
std::string usage_of(const CLI::ParseError& error, const Parse& p, int argc, char** argv) {
  std::string what = leftover_words(p, argc, argv);
  if (!what.empty()) return what;
  const std::string_view command = p.command ? p.command->name : "";
  if (dynamic_cast<const CLI::RequiredError*>(&error)) {
    if (!p.sub) return wb::usage_message("", wb::no_command_message(command_names()));
    for (const Arg& a : p.command->args) {
      if (a.required && p.sub->get_option(a.name)->count() == 0) {
        return wb::usage_message(command, wb::required_message(a.name));
      }
    }
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error) && !p.rejected.empty()) {
    return wb::usage_message(command, p.rejected);
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && p.sub && argc > 1) {
    // Only the last word can lack its value.
    for (const Arg& a : p.command->args) {
      if (!a.positional() && !a.flag && a.name == std::string_view(argv[argc - 1])) {
        return wb::usage_message(command, wb::needs_value_message(a.name, form_of(a.kind)));
      }
    }
  }
  return wb::usage_message(command, wb::cell(error.what()));
}

// ---- shell completion ---------------------------------------------------------------

// The kind of id a value of KIND is, as the completion names it; null when
// it is no id of the book.
const char* id_kind_name(Kind kind) {
  switch (kind) {
    case Kind::kPeriodId: return "period";
    case Kind::kTypeId: return "type";
    case Kind::kLoanId: return "loan";
    case Kind::kEmployeeId: return "employee";
    default: return nullptr;
  }
}

// The words the shell completes, one kind a line:
//
//   commands NAME...           the commands
//   options COMMAND NAME...    each command's options ("-" the top level's)
//   values NAME...             the options that take a value
//   files NAME...              of these, the ones that take any file
//   formats NAME...            the values of --format
//   args COMMAND KIND...       each command's arguments in order: book, scenario, import
//   choices NAME WORD...       the words an option that takes one of a few takes
//   ids NAME KIND...           the options that take an id of the book, each
//                              with its kind (period, type, loan, employee)
//
// and `zendra --complete ids BOOK KIND PREFIX` writes the book's own ids of
// KIND that begin with PREFIX, each ended by a NUL.
void print_completion_words() {
  std::string commands_line = "commands", values = "values", files = "files";
  std::vector<std::string> seen_values;
  std::string per_command, choices, ids = "ids";
  for (const Command& c : commands()) {
    commands_line += std::string(" ") + c.name;
    std::string options = std::string("options ") + c.name + " --help", args = std::string("args ") + c.name;
    for (const Arg& a : c.args) {
      if (a.positional()) {
        args += a.kind == Kind::kScenario ? " scenario" : a.kind == Kind::kImport ? " import" : " book";
        continue;
      }
      options += std::string(" ") + a.name;
      if (a.kind == Kind::kFlag || std::find(seen_values.begin(), seen_values.end(), a.name) != seen_values.end()) {
        continue;
      }
      seen_values.emplace_back(a.name);
      values += std::string(" ") + a.name;
      if (a.kind == Kind::kFile) files += std::string(" ") + a.name;
      if (const char* kind = id_kind_name(a.kind)) ids += std::string(" ") + a.name + " " + kind;
      if (!choices_of(a.kind).empty()) {
        choices.append("choices ").append(a.name);
        for (const std::string& word : choices_of(a.kind)) choices.append(" ").append(word);
        choices.append("\n");
      }
    }
    per_command.append(options).append("\n").append(args).append("\n");
  }
  std::string formats = "formats";
  for (const wb::FormatEntry& f : wb::formats()) formats += " " + std::string(f.name);
  std::printf("%s\noptions - --help --version\n%s%s\n%s\n%s\n%s%s\n", commands_line.c_str(), per_command.c_str(),
              values.c_str(), files.c_str(), formats.c_str(), choices.c_str(), ids.c_str());
}

// ---- the commands ------------------------------------------------------------------
//
// Each runs the command with the options O, checked above, prints what it
// did, and returns its exit status.

// Says WHAT, an error or a notice, on stderr as the program's line.
// Prints TEXT and a line break on stderr, each of its lines as a terminal
// may get it (wb::cell): nothing in a message can clear the screen, set the
// window title or reorder what is shown, whatever it quotes.
void print_lines(const std::string& text) {
  std::string shown;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    shown += wb::cell(std::string_view(text).substr(start, end - start));
    shown += '\n';
    start = end + 1;
  }
  std::fputs(shown.c_str(), stderr);
}

// Says WHAT on stderr as the program's own line.
void say(const std::string& what) { print_lines("zendra: " + what); }

// The command line as given, each word quoted as a shell would need it.
std::string given_command_line;

// The console of the commands: standard output, each notice at once on
// stderr, the command line and the user.
class Terminal final : public wb::Console {
 public:
  // Standard output.
  std::FILE* out() override { return stdout; }
  // Says WHAT on stderr.
  void notice(const std::string& what) override { say(what); }
  // The command line as given.
  std::string command_line() override { return given_command_line; }
  // The user's login name, or the user id when it has none.
  std::string user() override {
    const uid_t uid = ::geteuid();
    const passwd* entry = ::getpwuid(uid);
    return entry && entry->pw_name ? entry->pw_name : "uid " + std::to_string(uid);
  }
};

Terminal terminal;

// The busy timeout O gives, in milliseconds.
int busy_timeout_ms(const Options& o) {
  if (o.busy_timeout.empty()) return wb::kDefaultBusyTimeoutMs;
  const auto ms = whole_number(o.busy_timeout);
  return ms && *ms <= std::numeric_limits<int>::max() ? static_cast<int>(*ms) : std::numeric_limits<int>::max();
}

// Where a command's output goes: standard output unless --output names a
// file; refused for a format that writes only into a named file.
std::string output_of(const Options& o) {
  std::string output = o.output.empty() ? std::string(wb::kToStandardOutput) : o.output;
  wb::check_output_of(wb::format_named(o.format), output);
  return output;
}

// Says LINE on stderr after everything printed on standard output.
void say_after_output(const std::string& line) {
  wb::flush_standard_output();
  print_lines(line);
}

// init: makes the book and says what it made.
int init_command(const Options& o) {
  const wb::InitResult made = wb::init({o.book, o.demo, o.loans.empty() ? 0 : *whole_number(o.loans)}, terminal);
  std::printf("%s\n", wb::new_book_message(o.book, made.demo, made.loans).c_str());
  return kExitOk;
}

// import: adds the scenario and says what went in, or lists its problems.
int import_command(const Options& o) {
  const wb::ImportOptions options{o.book,        o.file,    busy_timeout_ms(o), o.table, o.columns,
                                  o.date_format, o.decimal, o.errors,           o.update};
  const wb::ImportReport report = wb::import_book(options, terminal);
  if (!report.problems.empty()) {
    for (const auto& problem : report.problems) print_lines(problem);
    wb::bad_input(wb::nothing_imported_message(o.file, static_cast<std::int64_t>(report.problems.size())));
  }
  std::printf("%s\n", wb::import_summary(options, report).c_str());
  return kExitOk;
}

// export: writes the book as a scenario.
int export_command(const Options& o) {
  wb::export_book({o.book, o.file, busy_timeout_ms(o)}, terminal);
  return kExitOk;
}

// template: writes the sheet.
int template_command(const Options& o) {
  wb::write_template({o.book, o.table.empty() ? "loans" : o.table,
                      o.sheet_format.empty() ? wb::Format::kCsv : wb::format_named(o.sheet_format), output_of(o)},
                     terminal);
  return kExitOk;
}

// run: runs the book and says what was run and stored.
int run_command(const Options& o) {
  wb::RunOptions options;
  options.book = o.book;
  options.run.period = o.period;
  options.run.type = o.type;
  options.run.loans = o.loan_names;
  options.run.employees = o.employee_names;
  options.run.trace = o.trace;
  options.run.dry_run = o.dry_run;
  options.run.format = wb::format_named(o.format);
  options.run.progress = wb::stderr_is_terminal();
  options.run.all_rows = o.all_rows;
  options.run.decimals = decimals_of(o);
  options.output = output_of(o);
  options.busy_timeout_ms = busy_timeout_ms(o);
  const wb::RunSummary s = wb::run(options, terminal);
  say_after_output(wb::run_message(s.stored, s.period, s.type, s.loans, s.deductions, s.trace_lines, s.filled));
  return kExitOk;
}

// report: prints the stored run.
int report_command(const Options& o) {
  wb::report({o.book, o.period, o.type, wb::format_named(o.format), o.trace, output_of(o), o.all_rows, decimals_of(o),
              grouping_named(o.by), busy_timeout_ms(o)},
             terminal);
  return kExitOk;
}

// explain: explains one loan.
int explain_command(const Options& o) {
  wb::explain({o.book, o.loan, o.employee, o.period, o.type, busy_timeout_ms(o)}, terminal);
  return kExitOk;
}

// check: lists the findings and says how many; 1 when there are any.
int check_command(const Options& o) {
  const std::int64_t findings = wb::check({o.book, o.head, busy_timeout_ms(o)}, terminal);
  say_after_output(wb::check_message(o.book, findings));
  return findings ? kExitFailed : kExitOk;
}

// compare: compares two stored runs and says how their loans changed.
int compare_command(const Options& o) {
  wb::CompareBookOptions options;
  options.book = o.book;
  options.runs.from = o.from;
  options.runs.to = o.to;
  options.runs.type = o.type;
  options.runs.format = wb::format_named(o.format);
  options.runs.changed_only = o.changed_only;
  options.runs.decimals = decimals_of(o);
  options.output = output_of(o);
  options.busy_timeout_ms = busy_timeout_ms(o);
  const wb::CompareSummary s = wb::compare(options, terminal);
  say_after_output(wb::compare_message(s.to, s.from, s.type, s.added, s.ended, s.changed, s.same));
  return kExitOk;
}

// upgrade: upgrades the book and says what it kept.
int upgrade_command(const Options& o) {
  const wb::UpgradeResult r = wb::upgrade({o.book, busy_timeout_ms(o)}, terminal);
  std::printf("%s\n", wb::upgrade_done_message(o.book, r.from, r.backup, r.runs).c_str());
  return kExitOk;
}

// log: prints the journal, or its head.
int log_command(const Options& o) {
  wb::log({o.book, wb::format_named(o.format), o.head_only, output_of(o)}, terminal);
  return kExitOk;
}

// close: closes the run and says what moved.
int close_command(const Options& o) {
  const wb::CloseResult r = wb::close({o.book, o.period, o.type, busy_timeout_ms(o)}, terminal);
  std::printf("%s\n", wb::closed_message(r.period, r.type, r.moved).c_str());
  return kExitOk;
}

// reopen: reopens the run and says what was put back.
int reopen_command(const Options& o) {
  const wb::CloseResult r = wb::reopen({o.book, o.period, o.type, o.reason, busy_timeout_ms(o)}, terminal);
  std::printf("%s\n", wb::reopened_message(r.period, r.type, r.moved, o.reason).c_str());
  return kExitOk;
}

// statement: writes the statement of a loan or an employee.
int statement_command(const Options& o) {
  wb::statement({o.book, o.loan, o.employee, wb::format_named(o.format), decimals_of(o), output_of(o)}, terminal);
  return kExitOk;
}

// journal: writes the journal and says what it wrote, or lists the mapping
// file's problems.
int journal_command(const Options& o) {
  const wb::AccountsJournalSummary s = wb::accounts_journal(
      {o.book, o.period, o.type, o.accounts, wb::format_named(o.format), decimals_of(o), output_of(o)}, terminal);
  if (!s.problems.empty()) {
    for (const auto& problem : s.problems) std::fprintf(stderr, "%s\n", problem.c_str());
    wb::bad_input(wb::accounts_refused_message(o.accounts, static_cast<std::int64_t>(s.problems.size())));
  }
  say_after_output(wb::accounts_journal_message(s.period, s.type, s.entries));
  return kExitOk;
}

// ---- the parser ---------------------------------------------------------------------

// Declares ARG of SUB, bound to its place in O, with its help, the name of
// its value and the check of its kind; the first value refused is said in
// REJECTED.
void declare(CLI::App& sub, const Command& command, const Arg& arg, Options& o, Parse& p) {
  std::string help = arg.kind == Kind::kFormat && !*arg.help ? format_help() : arg.help;
  if (arg.kind == Kind::kLoans || arg.kind == Kind::kMilliseconds || arg.kind == Kind::kDecimals) {
    help += ": " + form_of(arg.kind);
  }
  if (arg.kind == Kind::kDecimals) help += " (default " + std::to_string(wb::kDefaultDecimals) + ")";
  if (arg.kind == Kind::kMilliseconds) help += " (default " + std::to_string(wb::kDefaultBusyTimeoutMs) + ")";
  CLI::Option* option = nullptr;
  if (arg.flag) {
    option = sub.add_flag(arg.name, o.*arg.flag, help);
  } else if (arg.list) {
    // One value each time it is given: a word after it is an argument.
    option = sub.add_option(arg.name, o.*arg.list, help)->allow_extra_args(false);
  } else {
    option = sub.add_option(arg.name, o.*arg.text, help);
  }
  if (arg.required) option->required();
  if (!arg.flag) {
    option->check(CLI::Validator(
        [&command, &arg, &p](const std::string& value) {
          std::string problem = problem_with(arg, value);
          if (problem.empty() && arg.positional()) problem = argument_problem(p, command, arg, value);
          if (p.rejected.empty()) p.rejected = problem;
          return problem;
        },
        ""));
  }
  switch (arg.kind) {
    case Kind::kLoans: option->type_name("N"); break;
    case Kind::kMilliseconds: option->type_name("MS"); break;
    case Kind::kDecimals: option->type_name("N"); break;
    case Kind::kGrouping: option->type_name("GROUPING"); break;
    case Kind::kFormat: option->type_name("FORMAT"); break;
    case Kind::kFile: option->type_name("FILE"); break;
    case Kind::kText:
    case Kind::kPeriodId:
    case Kind::kTypeId:
    case Kind::kLoanId:
    case Kind::kEmployeeId: option->type_name("ID"); break;
    case Kind::kSchema: option->type_name("NAME"); break;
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
  for (int i = 0; i < argc; ++i) {
    given_command_line += (i ? " " : "") + wb::shell_word(i == 0 ? "zendra" : argv[i]);
  }
  if (argc == 2 && std::string_view(argv[1]) == "--complete") {
    print_completion_words();
    return kExitOk;
  }
  if (argc == 6 && std::string_view(argv[1]) == "--complete" && std::string_view(argv[2]) == "ids") {
    wb::complete_ids(argv[3], argv[4], argv[5], stdout);
    return kExitOk;
  }
  CLI::App app{
      "zendra: the loan deduction workbench. It runs the deduction module on a SQLite loan book, "
      "stores and reports the deductions, explains them and checks the book's data. A book whose "
      "name starts with - goes after --."};
  app.name("zendra");
  app.footer(
      "Exit status: 0 done; 1 a failure of the surroundings (a locked or read-only book, a full disk) or findings "
      "of check; 2 bad input (a wrong option or value, a missing or foreign book, an unknown period, type or loan, "
      "a scenario with problems). Each command has its own --help. What every field of a loan book means to a "
      "clerk (Fac_Seg_N, Pag_Interes, Per_I, the concept variables' values): docs/fields.md in zendra's sources.");
  app.set_version_flag("--version", "zendra " ZENDRA_VERSION);
  app.require_subcommand(1, 1);
  // Every word the parser cannot place is kept, to be named in our words.
  app.allow_extras();
  Options o;
  Parse p;
  p.top = &app;
  p.argc = argc;
  p.argv = argv;
  for (const Command& c : commands()) {
    CLI::App* sub = app.add_subcommand(c.name, c.help);
    sub->footer("");  // the exit statuses are said once, at the top level
    sub->allow_extras();
    for (const Arg& arg : c.args) declare(*sub, c, arg, o, p);
  }
  // The command given, once the parser has seen it.
  const auto given = [&] {
    const std::vector<CLI::App*> parsed = app.get_subcommands();
    if (!parsed.empty()) {
      p.sub = parsed.front();
      p.command = command_named(p.sub->get_name());
    }
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    given();
    if (e.get_exit_code() == 0) {  // --help, --version
      // Help comes only for words that are all known up to it.
      const std::string_view first = argv[1];
      const bool asked_first = first == "--help" || first == "-h" || first == "--version";
      const std::string leftover = p.sub || !asked_first ? leftover_words(p, argc, argv) : std::string();
      if (!leftover.empty()) wb::bad_input(leftover);
      return app.exit(e);
    }
    wb::bad_input(usage_of(e, p, argc, argv));
  }
  given();
  const std::string leftover = leftover_words(p, argc, argv);
  if (!leftover.empty()) wb::bad_input(leftover);
  if (!o.schema.empty()) wb::use_book_schema(o.schema);
  return p.command->run(o);
}

}  // namespace

int main(int argc, char** argv) {
  wb::start_books();  // before any book is opened
  static char buffer[1 << 16];
  if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  // Progress of long work, drawn on stderr when it is a terminal.
  static wb::TerminalBar bar;
  wb::install_progress_display(&bar);
  int status;
  try {
    status = zendra_main(argc, argv);
    wb::flush_standard_output();
  } catch (const wb::Error& e) {
    std::fflush(stdout);
    say(e.what());
    status = exit_status(e.kind());
  } catch (const std::exception& e) {
    std::fflush(stdout);
    say(e.what());
    status = kExitFailed;
  } catch (...) {
    std::fflush(stdout);
    say(wb::unexpected_failure_message());
    status = kExitFailed;
  }
  return status;
}
