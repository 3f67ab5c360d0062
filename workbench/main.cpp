// zendra: the loan deduction workbench, a host around the module on a SQLite
// loan book.
//
//   zendra init BOOK [--demo] [--loans N]
//   zendra import BOOK FILE.json
//   zendra export BOOK [FILE.json]
//   zendra run BOOK [--period ID] [--type ID] [--loan PRESTAMO]... [--trace] [--dry-run] [--format F]
//              [--output FILE] [--all-rows]
//   zendra report BOOK [--period ID] [--type ID] [--format F] [--trace] [--output FILE] [--all-rows]
//   zendra explain BOOK --loan PRESTAMO [--period ID] [--type ID]
//   zendra check BOOK
//   zendra compare BOOK --from PERIOD --to PERIOD [--type ID] [--format F] [--changed-only] [--output FILE]
//
// Exit status: 0 done; 1 a failure of the surroundings (a locked or
// read-only book, a full disk), or findings of check; 2 bad input (a wrong
// option, a missing or foreign book, an unknown period, type or loan, a
// scenario with problems). Every error is one line on stderr; nothing
// escapes main.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "workbench/book.h"
#include "workbench/check.h"
#include "workbench/compare.h"
#include "workbench/demo.h"
#include "workbench/explain.h"
#include "workbench/failure.h"
#include "workbench/output.h"
#include "workbench/output_file.h"
#include "workbench/progress.h"
#include "workbench/run_driver.h"
#include "workbench/scenario.h"
#include "workbench/values.h"

namespace wb = zendra::workbench;

namespace {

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

std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct Options {
  std::string book;
  std::string file;
  bool demo = false;
  std::int64_t loans = 0;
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
  int busy_timeout_ms = wb::kDefaultBusyTimeoutMs;
};

int run_command(const std::string& command, const Options& o) {
  if (command == "init") {
    wb::init_book(o.book, o.demo || o.loans > 0, o.loans);
    if (o.demo || o.loans > 0) {
      const std::int64_t n = o.loans > 0 ? o.loans : wb::demo_loan_count();
      std::printf("%s: new demo loan book: %s, periods 2026-01 and 2026-02, payroll type M\n",
                  wb::name_of(o.book).c_str(), plural(n, "loan", "loans").c_str());
    } else {
      std::printf("%s: new, empty loan book\n", wb::name_of(o.book).c_str());
    }
    return wb::kExitOk;
  }
  if (command == "import") {
    std::FILE* in = open_scenario(o.file);
    struct Closer {
      std::FILE* in;
      ~Closer() {
        if (in != stdin) std::fclose(in);
      }
    } closer{in};
    wb::Book book(o.book, wb::Access::kWrite, o.busy_timeout_ms);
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
      return wb::kExitBadInput;
    }
    std::printf(
        "%s: imported %s, %s, %s, %s, %s\n", wb::name_of(o.book).c_str(),
        plural(static_cast<std::int64_t>(report.periods), "period", "periods").c_str(),
        plural(static_cast<std::int64_t>(report.payroll_types), "payroll type", "payroll types").c_str(),
        plural(static_cast<std::int64_t>(report.loan_classes), "loan class", "loan classes").c_str(),
        plural(static_cast<std::int64_t>(report.concept_variables), "concept variable", "concept variables").c_str(),
        plural(static_cast<std::int64_t>(report.loans), "loan", "loans").c_str());
    return wb::kExitOk;
  }
  if (command == "export") {
    wb::Book book(o.book, wb::Access::kRead);
    wb::write_output(o.file, book.file_id(), [&](std::FILE* out) { wb::export_scenario(book, out); });
    return wb::kExitOk;
  }
  if (command == "run") {
    wb::RunOptions options;
    options.period = o.period;
    options.type = o.type;
    options.loans = o.loan_names;
    options.trace = o.trace;
    options.dry_run = o.dry_run;
    options.format = wb::format_named(o.format);
    options.progress = wb::stderr_is_terminal();
    options.all_rows = o.all_rows;
    wb::Book book(o.book, o.dry_run ? wb::Access::kRead : wb::Access::kWrite, o.busy_timeout_ms);
    wb::RunSummary s;
    const auto print = [&](std::FILE* out) { s = wb::run_book(book, options, out); };
    wb::write_output(o.output.empty() ? std::string("-") : o.output, book.file_id(), print);
    std::fflush(stdout);
    std::fprintf(stderr, "%s period %s, payroll type %s: %s, %s, %s, %s\n",
                 s.stored ? "stored the run of" : "dry run, nothing stored:", wb::name_of(s.period).c_str(),
                 wb::name_of(s.type).c_str(), plural(s.loans, "loan", "loans").c_str(),
                 plural(s.deductions, "deduction", "deductions").c_str(),
                 plural(s.trace_lines, "trace line", "trace lines").c_str(),
                 plural(s.filled, "loan with fields filled in", "loans with fields filled in").c_str());
    return wb::kExitOk;
  }
  if (command == "report") {
    wb::Book book(o.book, wb::Access::kRead);
    const auto print = [&](std::FILE* out) {
      wb::report_run(book, o.period, o.type, wb::format_named(o.format), o.trace, out, o.all_rows);
    };
    wb::write_output(o.output.empty() ? std::string("-") : o.output, book.file_id(), print);
    return wb::kExitOk;
  }
  if (command == "explain") {
    wb::Book book(o.book, wb::Access::kRead);
    wb::explain_loan(book, o.loan, o.period, o.type, stdout);
    return wb::kExitOk;
  }
  if (command == "check") {
    wb::Book book(o.book, wb::Access::kRead);
    const std::int64_t findings = wb::check_book(book, stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", wb::name_of(o.book).c_str(),
                 findings ? plural(findings, "finding", "findings").c_str() : "no findings");
    return findings ? wb::kExitFailed : wb::kExitOk;
  }
  if (command == "compare") {
    wb::CompareOptions options;
    options.from = o.from;
    options.to = o.to;
    options.type = o.type;
    options.format = wb::format_named(o.format);
    options.changed_only = o.changed_only;
    wb::Book book(o.book, wb::Access::kRead);
    wb::CompareSummary s;
    const auto print = [&](std::FILE* out) { s = wb::compare_runs(book, options, out); };
    wb::write_output(o.output.empty() ? std::string("-") : o.output, book.file_id(), print);
    std::fflush(stdout);
    std::fprintf(stderr,
                 "compared period %s against %s, payroll type %s: %lld new, %lld ended, %lld changed, %lld same\n",
                 s.to.c_str(), s.from.c_str(), s.type.c_str(), static_cast<long long>(s.added),
                 static_cast<long long>(s.ended), static_cast<long long>(s.changed), static_cast<long long>(s.same));
    return wb::kExitOk;
  }
  wb::bad_input("no command " + wb::in_quotes(command));
}

int zendra_main(int argc, char** argv) {
  CLI::App app{
      "zendra: the loan deduction workbench. It runs the deduction module on a SQLite loan book, "
      "stores and reports the deductions, explains them and checks the book's data."};
  app.name("zendra");
  app.set_version_flag("--version", "zendra " ZENDRA_VERSION);
  app.require_subcommand(1, 1);
  Options o;
  const auto formats = CLI::IsMember({"table", "csv", "json", "html"});

  auto* init = app.add_subcommand("init", "Create a new loan book (never overwrites a file)");
  init->add_option("BOOK", o.book, "The loan book to create")->required();
  init->add_flag("--demo", o.demo, "Fill it with the demo: two periods, one payroll type, 15 loans");
  init->add_option("--loans", o.loans, "Make the demo N loans large (implies --demo)")
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{1000000000}));

  auto* import = app.add_subcommand("import", "Add a scenario (JSON) to a loan book; nothing on any problem");
  import->add_option("BOOK", o.book, "The loan book")->required();
  import->add_option("FILE", o.file, "The scenario file (- for standard input)")->required();
  import->add_option("--busy-timeout", o.busy_timeout_ms, "Milliseconds to wait for a locked book")
      ->check(CLI::NonNegativeNumber);

  auto* exporter = app.add_subcommand("export", "Write a loan book as a scenario (JSON)");
  exporter->add_option("BOOK", o.book, "The loan book")->required();
  exporter->add_option("FILE", o.file, "The file to write (default: standard output)");

  auto* run = app.add_subcommand("run", "Run the module on the book's loans and store the run");
  run->add_option("BOOK", o.book, "The loan book")->required();
  run->add_option("--period", o.period, "The period (may be left out when the book holds one)");
  run->add_option("--type", o.type, "The payroll type (may be left out when the book holds one)");
  run->add_option("--loan", o.loan_names, "Run only this loan (PRESTAMO); may be given again");
  run->add_flag("--trace", o.trace, "Switch the trace on for every interest concept");
  run->add_flag("--dry-run", o.dry_run, "Store nothing");
  run->add_option("--format", o.format, "table (default), csv, json or html")->check(formats);
  run->add_option("--output", o.output, "Write to this file instead of standard output");
  run->add_flag("--all-rows", o.all_rows, "html: every row (default: at most 10000 of each table)");
  run->add_option("--busy-timeout", o.busy_timeout_ms, "Milliseconds to wait for a locked book")
      ->check(CLI::NonNegativeNumber);

  auto* report = app.add_subcommand("report", "Print a stored run");
  report->add_option("BOOK", o.book, "The loan book")->required();
  report->add_option("--period", o.period, "The period (may be left out when the book holds one)");
  report->add_option("--type", o.type, "The payroll type (may be left out when the book holds one)");
  report->add_option("--format", o.format, "table (default), csv, json or html")->check(formats);
  report->add_option("--output", o.output, "Write to this file instead of standard output");
  report->add_flag("--all-rows", o.all_rows, "html: every row (default: at most 10000 of each table)");
  report->add_flag("--trace", o.trace, "Add the stored trace lines to the table");

  auto* explain = app.add_subcommand("explain", "Explain one loan's deductions step by step; stores nothing");
  explain->add_option("BOOK", o.book, "The loan book")->required();
  explain->add_option("--loan", o.loan, "The loan (PRESTAMO)")->required();
  explain->add_option("--period", o.period, "The period (may be left out when the book holds one)");
  explain->add_option("--type", o.type, "The payroll type (may be left out when the book holds one)");

  auto* check = app.add_subcommand("check", "List loan data that is almost surely wrong; exit 1 if any");
  check->add_option("BOOK", o.book, "The loan book")->required();

  auto* compare = app.add_subcommand("compare", "Compare two stored runs loan by loan and say why each changed");
  compare->add_option("BOOK", o.book, "The loan book")->required();
  compare->add_option("--from", o.from, "The earlier period")->required();
  compare->add_option("--to", o.to, "The later period")->required();
  compare->add_option("--type", o.type, "The payroll type (may be left out when the book holds one)");
  compare->add_option("--format", o.format, "table (default), csv, json or html")->check(formats);
  compare->add_option("--output", o.output, "Write to this file instead of standard output");
  compare->add_flag("--changed-only", o.changed_only, "Leave out the rows that are the same");

  const auto is_command = [&](const char* name) {
    for (const auto* sub : app.get_subcommands({})) {
      if (sub->get_name() == name) return true;
    }
    return false;
  };
  if (argc > 1 && argv[1][0] != '-' && !is_command(argv[1])) {
    std::fprintf(stderr,
                 "zendra: no command %s (init, import, export, run, report, explain, check, compare; see zendra "
                 "--help)\n",
                 wb::in_quotes(argv[1]).c_str());
    return wb::kExitBadInput;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::string where = "zendra";
    for (const auto* sub : app.get_subcommands()) where += " " + sub->get_name();
    // An option's value goes into the message with its control bytes shown.
    std::fprintf(stderr, "zendra: %s (see %s --help)\n", wb::cell(e.what()).c_str(), where.c_str());
    return wb::kExitBadInput;
  }
  return run_command(app.get_subcommands().front()->get_name(), o);
}

}  // namespace

int main(int argc, char** argv) {
  // SQLite keeps no memory statistics for us: without them each of its
  // allocations takes no lock. Order matters: before SQLite starts.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  static char buffer[1 << 16];
  if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  int status;
  try {
    status = zendra_main(argc, argv);
  } catch (const wb::Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "zendra: %s\n", f.what());
    status = f.status();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "zendra: %s\n", e.what());
    status = wb::kExitFailed;
  } catch (...) {
    std::fflush(stdout);
    std::fputs("zendra: an unexpected failure\n", stderr);
    status = wb::kExitFailed;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "zendra: cannot write the output: %s\n", std::strerror(errno));
    if (status == wb::kExitOk) status = wb::kExitFailed;
  }
  return status;
}
