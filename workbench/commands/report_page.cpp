// SPDX-License-Identifier: Apache-2.0
// The run report's page inputs from the book: its header, the findings of
// check and the explanations, read through a connection of their own.
#include "workbench/commands/report_page.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbench/book/period_states.h"
#include "workbench/book/runs.h"
#include "workbench/commands/check.h"
#include "workbench/commands/explain.h"
#include "workbench/output/text_forms.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

namespace {

// A temporary file, closed with its owner; removed from the directory from
// the start, so nothing of it is left behind.
class TemporaryFile {
 public:
  TemporaryFile() : file_(std::tmpfile()) {
    if (!file_) failed("cannot make a temporary file: " + errno_text(errno));
  }
  ~TemporaryFile() { std::fclose(file_); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  std::FILE* get() const noexcept { return file_; }
  int fd() const noexcept { return fileno(file_); }

  // Reads SIZE bytes at OFFSET into TO, all of them.
  void read_at(void* to, std::size_t size, std::uint64_t offset) const {
    auto* bytes = static_cast<char*>(to);
    while (size > 0) {
      const ssize_t n = ::pread(fd(), bytes, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) failed("cannot read a temporary file: " + errno_text(n < 0 ? errno : EIO));
      bytes += n, offset += static_cast<std::uint64_t>(n), size -= static_cast<std::size_t>(n);
    }
  }
  // Writes SIZE bytes of FROM at OFFSET, all of them.
  void write_at(const void* from, std::size_t size, std::uint64_t offset) const {
    const auto* bytes = static_cast<const char*>(from);
    while (size > 0) {
      const ssize_t n = ::pwrite(fd(), bytes, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) cannot_write("a temporary file", n < 0 ? errno : EIO);
      bytes += n, offset += static_cast<std::uint64_t>(n), size -= static_cast<std::size_t>(n);
    }
  }

 private:
  std::FILE* file_;
};

// The findings of check on the loans, held in temporary files, so that
// memory stays the same however many there are: the lines themselves, and
// an index of them by a hash of each loan's name. The index is a file of
// buckets, each the places of the findings whose hashes share their high
// bits, in check's order; in memory only where each bucket begins (a few
// bytes for every hundred findings).
class LoanFindings {
 public:
  std::FILE* file() const { return lines_.get(); }

  // Notes the finding at OFFSET (LENGTH bytes) in the file on the loan that
  // check names NAME. Before index().
  void add(std::string_view name, long offset, std::size_t length) {
    pending_.push_back({hash_of(name), static_cast<std::uint32_t>(length), static_cast<std::uint64_t>(offset)});
    ++count_;
    if (pending_.size() == kPiece) write_pending();
  }
  // Makes the index once every finding is added and the lines are in the
  // file (read back through it): the places go to their buckets a piece at
  // a time, each piece sorted by hash (its findings of one hash stay in
  // check's order).
  void index() {
    write_pending();
    bits_ = 0;
    while (bits_ < kMaxBits && (count_ >> bits_) > kPerBucket) ++bits_;
    std::vector<std::uint64_t> fill(std::size_t{1} << bits_, 0);
    Piece piece;
    for (std::uint64_t at = 0; at < count_; at += piece.size()) {
      read_places(unsorted_, at, std::min<std::uint64_t>(kPiece, count_ - at), piece);
      for (const Place& p : piece) ++fill[bucket_of(p.hash)];
    }
    starts_.assign(fill.size() + 1, 0);
    for (std::size_t b = 0; b < fill.size(); ++b) {
      starts_[b + 1] = starts_[b] + fill[b];
      fill[b] = starts_[b];
    }
    for (std::uint64_t at = 0; at < count_; at += piece.size()) {
      read_places(unsorted_, at, std::min<std::uint64_t>(kPiece, count_ - at), piece);
      std::stable_sort(piece.begin(), piece.end(), [](const Place& a, const Place& b) { return a.hash < b.hash; });
      for (std::size_t i = 0; i < piece.size();) {
        const std::size_t bucket = bucket_of(piece[i].hash);
        std::size_t end = i + 1;
        while (end < piece.size() && bucket_of(piece[end].hash) == bucket) ++end;
        buckets_.write_at(piece.data() + i, (end - i) * sizeof(Place), fill[bucket] * sizeof(Place));
        fill[bucket] += end - i;
        i = end;
      }
    }
  }
  // True when loan PRESTAMO has a finding not yet taken.
  bool has(std::string_view prestamo) { return !take(prestamo, false).empty(); }
  // The findings on loan PRESTAMO not yet taken, in check's order; with
  // MARK, they are taken.
  std::vector<std::string> take(std::string_view prestamo, bool mark = true) {
    std::vector<std::string> found;
    if (count_ == 0) return found;
    const std::string name = name_of(prestamo);
    const std::string head = finding_head("loan", prestamo);
    const std::uint32_t hash = hash_of(name);
    const std::size_t bucket = bucket_of(hash);
    std::string line;
    Piece piece;
    for (std::uint64_t at = starts_[bucket]; at < starts_[bucket + 1]; at += piece.size()) {
      read_places(buckets_, at, std::min<std::uint64_t>(kPiece, starts_[bucket + 1] - at), piece);
      for (std::size_t i = 0; i < piece.size(); ++i) {
        Place& p = piece[i];
        if (p.hash != hash || p.length == 0) continue;
        line.resize(p.length);
        lines_.read_at(line.data(), line.size(), p.offset);
        if (!line.starts_with(head)) continue;  // another name of the same hash
        found.push_back(line.substr(head.size()));
        if (mark) {
          p.length = 0;
          buckets_.write_at(&p, sizeof p, (at + i) * sizeof(Place));
        }
      }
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
    std::uint64_t offset;
  };
  using Piece = std::vector<Place>;
  // Places read, sorted or written at a time (64 KiB).
  static constexpr std::size_t kPiece = 4096;
  // Findings a bucket holds on average, at most (while the buckets are few
  // enough), so that a lookup reads a few KiB.
  static constexpr std::uint64_t kPerBucket = 128;
  static constexpr int kMaxBits = 24;

  // The hash of loan name NAME in a place.
  static std::uint32_t hash_of(std::string_view name) {
    const std::size_t h = std::hash<std::string_view>{}(name);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  std::size_t bucket_of(std::uint32_t hash) const noexcept {
    return bits_ == 0 ? 0 : static_cast<std::size_t>(hash >> (32 - bits_));
  }
  void write_pending() {
    if (pending_.empty()) return;
    unsorted_.write_at(pending_.data(), pending_.size() * sizeof(Place), written_ * sizeof(Place));
    written_ += pending_.size();
    pending_.clear();
  }
  // The N places from place AT of FILE, into PIECE.
  static void read_places(const TemporaryFile& file, std::uint64_t at, std::uint64_t n, Piece& piece) {
    piece.resize(static_cast<std::size_t>(n));
    file.read_at(piece.data(), piece.size() * sizeof(Place), at * sizeof(Place));
  }

  TemporaryFile lines_;     // the lines of check
  TemporaryFile unsorted_;  // the places as they came
  TemporaryFile buckets_;   // the places by bucket
  Piece pending_;           // places added, not yet in unsorted_
  std::uint64_t count_ = 0, written_ = 0;
  int bits_ = 0;                       // the buckets are 2^bits_, by a hash's high bits
  std::vector<std::uint64_t> starts_;  // where each bucket begins in buckets_, in places; one more at the end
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
  // Why the book's stored rows break their rules (empty: they keep them),
  // once the first explanation has asked; every explanation says it.
  std::optional<std::string> damage;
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
  side.on_loan.index();
}

// What explain says for loan PRESTAMO, or why it cannot say it.
std::string explanation(BookSide& side, std::string_view prestamo) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (!out) return "cannot explain this loan: out of memory";
  std::string message;
  if (!side.damage) {
    // The book is held to its rules once for every loan the page explains.
    try {
      ReadSnapshot snapshot(side.reader);
      refuse_damaged_book(side.reader);
      snapshot.finish();
      side.damage = std::string();
    } catch (const std::exception& e) {
      side.reader.rollback();
      side.damage = e.what();
    }
  }
  if (!side.damage->empty()) {
    message = "\ncannot explain this loan: " + *side.damage;
  } else {
    try {
      NoNotices quiet;  // the page names its period and type
      explain_loan(side.reader, std::string(prestamo), side.period.id, side.type.id, out, quiet, BookChecked::kYes);
    } catch (const std::exception& e) {
      side.reader.rollback();
      message = std::string("\ncannot explain this loan: ") + e.what();
    }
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

RunState stored_run_state(Book& book, std::string_view period, std::string_view type) {
  const auto state = period_state(book, period, type);
  if (!state) return {};
  return {.closed = state->closed, .since = state->since, .reason = state->reason};
}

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
    h.state = stored_run_state(side->reader, period.id, type.id);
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
