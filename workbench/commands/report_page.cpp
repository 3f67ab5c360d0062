// SPDX-License-Identifier: Apache-2.0
// The run report's page inputs from the book: its header, the findings of
// check and the explanations, read through a connection of their own.
#include "workbench/commands/report_page.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "workbench/book/runs.h"
#include "workbench/commands/check.h"
#include "workbench/commands/explain.h"
#include "workbench/output/text_forms.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

namespace {

// The findings of check on the loans, held in a temporary file: in memory
// only a hash of each loan's name with the place of its line, so memory
// stays small however many findings there are.
class LoanFindings {
 public:
  LoanFindings() : lines_(std::tmpfile()) {
    if (!lines_) failed("cannot make a temporary file");
  }
  ~LoanFindings() { std::fclose(lines_); }
  LoanFindings(const LoanFindings&) = delete;
  LoanFindings& operator=(const LoanFindings&) = delete;

  std::FILE* file() const { return lines_; }

  // Notes the finding at OFFSET (LENGTH bytes) in the file on the loan that
  // check names NAME.
  void add(std::string_view name, long offset, std::size_t length) {
    places_.push_back({hash_of(name), static_cast<std::uint32_t>(length), offset});
  }
  // Ready for take() once every finding is added: by hash, and the findings
  // of one hash in check's order (the order of their offsets), sorted in
  // place with no buffer beside the places.
  void sort() {
    std::sort(places_.begin(), places_.end(),
              [](const Place& a, const Place& b) { return a.hash != b.hash ? a.hash < b.hash : a.offset < b.offset; });
  }
  // True when loan PRESTAMO has a finding not yet taken.
  bool has(std::string_view prestamo) { return !take(prestamo, false).empty(); }
  // The findings on loan PRESTAMO not yet taken, in check's order; with
  // MARK, they are taken.
  std::vector<std::string> take(std::string_view prestamo, bool mark = true) {
    const std::string name = name_of(prestamo);
    const std::string head = finding_head("loan", prestamo);
    const Place key{hash_of(name), 0, 0};
    auto [from, to] = std::equal_range(places_.begin(), places_.end(), key,
                                       [](const Place& a, const Place& b) { return a.hash < b.hash; });
    std::vector<std::string> found;
    std::string line;
    for (auto it = from; it != to; ++it) {
      if (it->length == 0) continue;
      line.resize(it->length);
      if (std::fseek(lines_, it->offset, SEEK_SET) != 0 ||
          std::fread(line.data(), 1, line.size(), lines_) != line.size())
        failed("cannot read a temporary file");
      if (!line.starts_with(head)) continue;  // another name of the same hash
      found.push_back(line.substr(head.size()));
      if (mark) it->length = 0;
    }
    return found;
  }

 private:
  // The place of one finding in 16 bytes: a line is far shorter than 4 GiB,
  // and a name that shares the 32-bit hash of another is told apart by its
  // line.
  struct Place {
    std::uint32_t hash;
    std::uint32_t length;  // 0: taken
    long offset;
  };
  // The hash of loan name NAME in a place.
  static std::uint32_t hash_of(std::string_view name) {
    const std::size_t h = std::hash<std::string_view>{}(name);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  std::FILE* lines_;
  std::vector<Place> places_;
};

// What the HTML report reads from the book, through a connection of its own.
struct BookSide {
  BookSide(const std::string& path, Period p, PayrollType t)
      : reader(path, Access::kRead), period(std::move(p)), type(std::move(t)) {}
  Book reader;
  Period period;
  PayrollType type;
  LoanFindings on_loan;
  std::vector<std::string> others;  // the findings on anything but a loan
  ReportHeader header;
};

// Reads every finding of check into SIDE: a line "loan NAME: what" goes to
// loan NAME (NAME as name_of writes it), every other line to the others.
void read_findings(BookSide& side) {
  std::FILE* lines = side.on_loan.file();
  check_book(side.reader, lines);
  std::rewind(lines);
  char* buffer = nullptr;
  std::size_t size = 0;
  ssize_t n;
  long offset = 0;
  while ((n = ::getline(&buffer, &size, lines)) > 0) {
    std::string_view line(buffer, static_cast<std::size_t>(n));
    if (line.ends_with('\n')) line.remove_suffix(1);
    std::size_t end = std::string_view::npos;
    if (line.starts_with("loan \"")) {
      // A quoted name ends at its first quote not escaped.
      for (std::size_t i = 6; i < line.size(); ++i) {
        if (line[i] == '\\') {
          ++i;
        } else if (line[i] == '"') {
          end = i + 1;
          break;
        }
      }
    } else if (line.starts_with("loan ")) {
      end = line.find(": ", 5);
    }
    if (end != std::string_view::npos && line.substr(end).starts_with(": ")) {
      side.on_loan.add(line.substr(5, end - 5), offset, line.size());
    } else {
      side.others.emplace_back(line);
    }
    offset += n;
  }
  std::free(buffer);
  side.on_loan.sort();
}

// What explain says for loan PRESTAMO, or why it cannot say it.
std::string explanation(BookSide& side, std::string_view prestamo) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (!out) return "cannot explain this loan: out of memory";
  std::string message;
  try {
    NoNotices quiet;  // the page names its period and type
    explain_loan(side.reader, std::string(prestamo), side.period.id, side.type.id, out, quiet);
  } catch (const std::exception& e) {
    side.reader.rollback();
    message = std::string("\ncannot explain this loan: ") + e.what();
  }
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result + message;
}

// When the stored run of SIDE's period and type was stored; empty when none is.
std::string stored_at(BookSide& side) {
  const auto run = find_run(side.reader, side.period.id, side.type.id);
  return run ? run->ran_at : std::string();
}

// The loans of the stored run of SIDE's period and type, and those of them
// with a deduction, trace lines or a finding, into SIDE's header. The loans
// stream in book order, each looked up in the run's indexes.
void count_stored_loans(BookSide& side) {
  StoredLoanReader loans(side.reader, side.period.id, side.type.id);
  side.header.loans = 0;
  side.header.explained_loans = 0;
  for (StoredLoan loan; loans.next(loan);) {
    if (!loan.output && !loan.filled) continue;
    ++side.header.loans;
    if (loan.output || side.on_loan.has(loan.PRESTAMO)) ++side.header.explained_loans;
  }
}

}  // namespace

HtmlInputs report_page_inputs(Book& book, const Period& period, const PayrollType& type, HtmlRun what, bool all_rows) {
  auto side = std::make_shared<BookSide>(book.path(), period, type);
  read_findings(*side);
  ReportHeader& h = side->header;
  h.book = book.path();
  h.period = period.id;
  h.F_Ini = period.F_Ini;
  h.F_Fin = period.F_Fin;
  h.type = type.id;
  if (what == HtmlRun::kStored) {
    ReadSnapshot snapshot(side->reader);  // one consistent view of the book
    h.ran_at = stored_at(*side);
    count_stored_loans(*side);
    snapshot.finish();
  }

  HtmlInputs in;
  in.row_cap = all_rows ? 0 : kDefaultRowCap;
  in.header = [side, what] {
    // Asked once the run is stored: its time is committed by then.
    if (what == HtmlRun::kStoring) side->header.ran_at = stored_at(*side);
    return side->header;
  };
  in.take_findings = [side](std::string_view prestamo) { return side->on_loan.take(prestamo); };
  in.other_findings = [side] { return side->others; };
  in.explain = [side](std::string_view prestamo) { return explanation(*side, prestamo); };
  in.all_rows_command = "zendra report " + name_of(book.path()) + " --period " + name_of(period.id) + " --type " +
                        name_of(type.id) + " --format html --all-rows";
  // After a stored run the book holds the fields the run filled in; a
  // report may come later still.
  in.explain_note = what == HtmlRun::kDryRun    ? ", as it was run"
                    : what == HtmlRun::kStoring ? ", as the book holds it after the run: a loan whose fields the run "
                                                  "filled in is explained with those fields"
                                                : ", as the book holds it now: a loan whose fields the run filled in "
                                                  "is explained with those fields";
  return in;
}

}  // namespace zendra::workbench
