// SPDX-License-Identifier: Apache-2.0
// `zendra import`: a scenario (JSON) or a clerk's table (CSV) added to a
// loan book, all of it or nothing.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "workbench/book/csv_import.h"
#include "workbench/book/scenario.h"
#include "workbench/commands/commands.h"
#include "workbench/output/escape.h"
#include "workbench/output/file.h"
#include "workbench/text/error.h"
#include "workbench/text/messages.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// An input file open for reading, closed at the end (standard input stays).
class InputFile {
 public:
  // The file at PATH ("-": standard input), open for reading: a Failure when
  // it cannot be read or is a folder; WHAT names what it should be.
  InputFile(const std::string& path, const char* what) : path_(path) {
    if (path == "-") {
      in_ = stdin;
      return;
    }
    in_ = std::fopen(path.c_str(), "rb");
    if (!in_) bad_input(cannot_read_message(path, errno));
    struct stat st;
    if (::fstat(::fileno(in_), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        std::fclose(in_);
        bad_input(name_of(path) + " is a folder, not " + what);
      }
      id_ = {st.st_dev, st.st_ino};
    }
  }
  ~InputFile() {
    if (in_ != stdin) std::fclose(in_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The file's identity; zero for standard input.
  const FileId& id() const { return id_; }

  // Puts at most ROOM bytes into INTO: first those peeked, then the file's;
  // 0 at the end. A Failure when the file cannot be read.
  std::size_t read(char* into, std::size_t room) {
    if (peeked_ < peek_.size()) {
      const std::size_t n = std::min(room, peek_.size() - peeked_);
      std::memcpy(into, peek_.data() + peeked_, n);
      peeked_ += n;
      return n;
    }
    const std::size_t n = std::fread(into, 1, room, in_);
    if (n == 0 && std::ferror(in_)) bad_input(cannot_read_message(path_, errno));
    return n;
  }

  // What the file's first bytes are, past a byte order mark and blanks
  // (they are read again after): the start of a JSON document ("{" or "["),
  // text that may be CSV (no NUL byte), or neither.
  enum class Start { kJson, kText, kOther };
  Start start() {
    peek_.resize(4096);
    peek_.resize(std::fread(peek_.data(), 1, peek_.size(), in_));
    std::string_view bytes(peek_);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return Start::kOther;
    if (bytes[first] == '{' || bytes[first] == '[') return Start::kJson;
    return bytes.find('\0') == std::string_view::npos ? Start::kText : Start::kOther;
  }

 private:
  std::string path_;
  std::FILE* in_ = nullptr;
  FileId id_;
  std::string peek_;
  std::size_t peeked_ = 0;
};

// Whether PATH ends in SUFFIX, letters in any case.
bool ends_with(std::string_view path, std::string_view suffix) {
  if (path.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char c = path[path.size() - suffix.size() + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != suffix[i]) return false;
  }
  return true;
}

// Whether the file at PATH is the file ID (never for a zero ID or no file).
bool is_file(const std::string& path, const FileId& id) {
  struct stat st;
  return id.inode != 0 && ::stat(path.c_str(), &st) == 0 && FileId{st.st_dev, st.st_ino} == id;
}

// The form of a CSV file OPTIONS gives, its column map read from its file
// (the map's problems into PROBLEMS).
CsvForm csv_form(const ImportOptions& options, std::vector<std::string>& problems) {
  CsvForm form;
  if (!options.table.empty()) form.table = options.table;
  if (!options.date_format.empty()) form.dates = *date_form_named(options.date_format);  // checked by the parser
  if (!options.decimal.empty()) form.decimal = options.decimal[0];
  form.update = options.update;
  if (!options.columns.empty()) {
    InputFile map(options.columns, "a column map");
    form.columns = read_column_map([&](char* into, std::size_t room) { return map.read(into, room); }, form.table,
                                   options.columns, problems);
  }
  return form;
}

// Writes the PROBLEMS of a CSV import into PATH as CSV: row, column, field,
// value, problem; never over BOOK.
void write_problems(const std::string& path, const Book& book, const ImportReport& report) {
  // Problems outside the table's rows (the column map's) have no details.
  std::vector<ImportProblem> problems = report.details;
  if (problems.empty()) {
    for (const std::string& what : report.problems) problems.push_back({0, {}, {}, what, {}, {}});
  }
  write_output(path, output_guard(book), [&](std::FILE* out) {
    std::fputs("row,column,field,value,problem\n", out);
    std::string line;
    for (const ImportProblem& p : problems) {
      line = std::to_string(p.row) + ",";
      append_csv_field(line, p.column);
      line += ',';
      append_csv_field(line, p.field);
      line += ',';
      append_csv_field(line, p.value);
      line += ',';
      append_csv_field(line, p.what);
      line += '\n';
      std::fputs(line.c_str(), out);
    }
  });
}

}  // namespace

std::string import_summary(const ImportOptions& options, const ImportReport& report) {
  if (!options.update) {
    return imported_message(
        options.book, static_cast<std::int64_t>(report.periods), static_cast<std::int64_t>(report.payroll_types),
        static_cast<std::int64_t>(report.loan_classes), static_cast<std::int64_t>(report.concept_variables),
        static_cast<std::int64_t>(report.loans), static_cast<std::int64_t>(report.period_states));
  }
  std::string fields;
  for (const auto& [field, times] : report.changed_fields)
    fields += (fields.empty() ? "" : ", ") + field + " " + std::to_string(times);
  const std::size_t added =
      report.periods + report.payroll_types + report.loan_classes + report.concept_variables + report.loans;
  return updated_message(options.book, options.table.empty() ? "loans" : options.table,
                         static_cast<std::int64_t>(added), static_cast<std::int64_t>(report.changed), fields,
                         static_cast<std::int64_t>(report.unchanged));
}

ImportReport import_book(const ImportOptions& options, Console& console) {
  InputFile in(options.file, "a scenario or a CSV file");
  // CSV by its name; without a name that says, by text that is no JSON.
  // Anything else is read as a scenario, whose reading names its faults.
  const bool named_csv = ends_with(options.file, ".csv");
  const InputFile::Start start = in.start();
  if (named_csv && start == InputFile::Start::kJson)
    bad_input(name_of(options.file) + " is named as CSV but holds JSON");
  const bool csv = named_csv || (!ends_with(options.file, ".json") && start == InputFile::Start::kText);
  const bool csv_options = !options.table.empty() || !options.columns.empty() || !options.date_format.empty() ||
                           !options.decimal.empty() || !options.errors.empty() || options.update;
  if (!csv && csv_options)
    bad_input(name_of(options.file) +
              " is a scenario (JSON): --table, --columns, --date-format, --decimal, --errors and --update are for CSV "
              "files");
  for (const std::string* other : {&options.columns, &options.errors}) {
    if (!other->empty() && (*other == options.file || is_file(*other, in.id())))
      bad_input(name_of(*other) + " is the file being imported");
  }
  if (!options.errors.empty() && !options.columns.empty() && options.errors == options.columns)
    bad_input(name_of(options.errors) + " is the column map");
  const auto read = [&](char* into, std::size_t room) { return in.read(into, room); };
  Book book(options.book, Access::kWrite, options.busy_timeout_ms);
  // The journal's entry goes in with the rows, in their transaction.
  const auto journal = [&](const ImportReport& r) {
    append_journal(book, journal_note(console, import_summary(options, r)));
  };
  if (!csv) return import_scenario(book, read, kMaxScenarioBytes, journal);
  ImportReport report;
  const CsvForm form = csv_form(options, report.problems);
  if (report.problems.empty()) report = import_csv(book, form, read, kMaxScenarioBytes, journal);
  if (!report.problems.empty() && !options.errors.empty()) write_problems(options.errors, book, report);
  return report;
}

}  // namespace zendra::workbench
