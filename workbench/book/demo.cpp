// SPDX-License-Identifier: Apache-2.0
// The demo book and `init`.
//
// The new book is built under a temporary name beside PATH and only then
// linked to PATH, which fails when PATH exists: a file made meanwhile is never
// overwritten, and a failed init leaves nothing behind. The temporary's name
// is random and made with O_EXCL, so no file but our own is ever removed; a
// signal that ends init removes it too. A log or journal left beside PATH by
// an earlier book of that name would be taken for the new book's own: init
// refuses while one is there.
#include "workbench/book/demo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "workbench/book/demo_size.h"
#include "workbench/files/temporaries.h"
#include "workbench/text/error.h"
#include "workbench/text/messages.h"
#include "workbench/text/progress.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// The day number of a date written YYYY-MM-DD in this file.
std::int32_t day(const char* iso) { return parse_iso_date(iso).value_or(0); }

struct DemoLoan {
  const char* CODIGO;
  const char* F_Ini_Int;
  double VALOR;
  const char* Pag_Interes;
  double I;
  std::int32_t Per_I;
  const char* F_Ult_Int;
  double Tasa_Seg;
  const char* Calendar;
  double balance;
};

// The demo's own loans, one behaviour each (the first period is 1 to 31
// January 2026, capped at 30 days; the second, 1 to 28 February, shows
// `compare` at work: the interest by period follows the days, 30 against 28,
// except on calendar "C"; the loan not yet due in January is due in February;
// the interest by dates runs on from a last interest date no run moves).
constexpr std::array<DemoLoan, 15> kLoans = {{
    {"PER", "2025-07-01", 12000, "A", 24, 30, "2025-12-31", 0.5, "J", 10000},   // by period, 365.25 days
    {"PER", "2025-07-01", 12000, "A", 24, 30, "2025-12-31", 0.5, "", 10000},    // by period, 360 days
    {"PER", "2025-07-01", 12000, "A", 24, 30, "2025-12-31", 0.5, "C", 10000},   // calendar "C": Dias_P days
    {"PEREX", "2025-03-01", 20000, "A", 24, 30, "2025-12-31", 0.5, "", 15000},  // exempt 1000; insured on balance
    {"FEC", "2025-07-01", 12000, "A", 24, 30, "2025-12-31", 0.5, "J", 10000},   // by dates, actual days
    {"FEC", "2025-07-01", 12000, "A", 24, 30, "2025-12-31", 0.5, "", 10000},    // by dates, 30-day months
    {"FEC", "2025-07-01", 12000, "A", 24, 30, "2026-01-15", 0.5, "", 10000},    // not yet due
    {"FEC", "2025-12-20", 8000, "A", 24, 0, nullptr, 0.5, "J", 8000},           // no last interest date yet
    {"FEC", "2025-07-01", 5000, "V", 24, 30, "2025-12-31", 0.5, "", 10000},     // "V": the reduction
    {"FECT", "2025-07-01", 12000, "A", 24, 30, "2025-12-31", 0, "J", 10000},    // trace switch on
    {"SEG", "2025-07-01", 500, "A", 0, 30, "2025-12-31", 3, "", 300},           // insurance only
    {"NADA", "2025-07-01", 7000, "A", 24, 30, "2025-12-31", 0.5, "J", 7000},    // class without concepts
    {"FEC", nullptr, 9000, "A", 24, 30, nullptr, 0.5, "J", 9000},               // no dates at all
    {"PER", "2025-07-01", 12000, "A", 24, 30, "2025-12-31", 0.5, "j", 10000},   // calendar "j", not "J"
    {"PEREX", "2025-03-01", 4000, "A", 24, 30, "2025-12-31", 0.5, "", 3000},    // at the insurance minimum
}};

void write_setup(Book& book) {
  book.insert(Period{.id = "2026-01", .F_Ini = day("2026-01-01"), .F_Fin = day("2026-01-31")});
  book.insert(Period{.id = "2026-02", .F_Ini = day("2026-02-01"), .F_Fin = day("2026-02-28")});
  book.insert(PayrollType{.id = "M", .Fac_Seg_D = 1, .Fac_Seg_N = 1, .Dias_P = 30});
  book.insert(LoanClass{"PER", "INTP", 0, "SEGV", 0});
  book.insert(LoanClass{"PEREX", "INTP", 1000, "SEGS", 5000});
  book.insert(LoanClass{"FEC", "INTF", 0, "SEGV", 0});
  book.insert(LoanClass{"FECT", "INTT", 0, "", 0});
  book.insert(LoanClass{"SEG", "", 0, "SEGV", 0});
  book.insert(LoanClass{"NADA", "", 0, "", 0});
  book.insert(ConceptVariable{"INTP", "MSP:TpCalcInt", "N"});
  book.insert(ConceptVariable{"INTF", "MSP:TpCalcInt", "F"});
  book.insert(ConceptVariable{"INTT", "MSP:TpCalcInt", "F"});
  book.insert(ConceptVariable{"INTT", "MSP:DebugInt", "1"});
  book.insert(ConceptVariable{"SEGV", "Seguro", "N"});
  book.insert(ConceptVariable{"SEGS", "Seguro", "S"});
}

// A number from 0 to 1 fixed by N (a 64-bit mix of N).
double spread(std::uint64_t n) {
  n += 0x9E3779B97F4A7C15ull;
  n = (n ^ (n >> 30)) * 0xBF58476D1CE4E5B9ull;
  n = (n ^ (n >> 27)) * 0x94D049BB133111EBull;
  n ^= n >> 31;
  return static_cast<double>(n % 100000) / 100000.0;
}

// AMOUNT scaled by a factor from 0.5 to 1.5 fixed by N, in cents.
double varied(double amount, std::uint64_t n) { return std::round(amount * (0.5 + spread(n)) * 100) / 100; }

void remove_book_files(const std::string& path) {
  ::unlink(path.c_str());
  for (const char* suffix : kBookSideSuffixes) ::unlink((path + suffix).c_str());
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::int64_t demo_loan_count() { return static_cast<std::int64_t>(kLoans.size()); }

void write_demo(Book& book, std::int64_t loans, const std::function<void(Book&)>& before_commit) {
  if (loans <= 0) loans = demo_loan_count();
  WriteTransaction transaction(book);
  write_setup(book);
  Progress progress(loans, stderr_is_terminal());
  Loan loan;
  char text[32];
  for (std::int64_t i = 0; i < loans; ++i) {
    const std::size_t k = static_cast<std::size_t>(i) % kLoans.size();
    const DemoLoan& d = kLoans[k];
    const auto n = static_cast<std::uint64_t>(i);
    std::snprintf(text, sizeof text, "E%06lld", static_cast<long long>(i) + 1);
    loan.EMPLEADO = text;
    std::snprintf(text, sizeof text, "P-%07lld", static_cast<long long>(i) + 1);
    loan.PRESTAMO = text;
    loan.CODIGO = d.CODIGO;
    loan.F_Ini_Int = d.F_Ini_Int ? day(d.F_Ini_Int) : 0;
    loan.Pag_Interes = d.Pag_Interes;
    loan.I = d.I;
    loan.Per_I = d.Per_I;
    loan.F_Ult_Int = d.F_Ult_Int ? day(d.F_Ult_Int) : 0;
    loan.Tasa_Seg = d.Tasa_Seg;
    loan.Calendar = d.Calendar;
    // The demo's own loans keep their round amounts; the repeats vary them.
    const bool own = i < demo_loan_count();
    loan.VALOR = own ? d.VALOR : varied(d.VALOR, 2 * n);
    loan.balance = own ? d.balance : varied(d.balance, 2 * n + 1);
    book.insert(loan);
    progress.update(i + 1);
  }
  if (before_commit) before_commit(book);
  transaction.commit();
}

namespace {

// MESSAGE with each mention of NAME put as SHOWN.
std::string shown_as(std::string message, const std::string& name, const std::string& shown) {
  for (std::size_t at = message.find(name); at != std::string::npos; at = message.find(name, at + shown.size())) {
    message.replace(at, name.size(), shown);
  }
  return message;
}

}  // namespace

void init_book(const std::string& path, bool demo, std::int64_t loans, Notices& notices,
               const std::function<void(Book&)>& before_commit) {
  if (book_on_server(path)) {
    // A new schema of its own, refused when it holds anything; what goes in
    // it goes in one transaction.
    check_demo_size(demo ? loans : 0, notices);
    Book::create(path);
    if (!demo && !before_commit) return;
    try {
      Book book(path, Access::kWrite);
      if (demo) {
        write_demo(book, loans, before_commit);
      } else {
        WriteTransaction transaction(book);
        before_commit(book);
        transaction.commit();
      }
    } catch (const Error& e) {
      // What went in was rolled back: the new schema is taken back with it,
      // so that init can be run again; else the line says it stays empty.
      if (Book::take_back_new(path)) throw;
      throw Error(e.kind(), std::string(e.what()) + "; the new book was left empty");
    }
    return;
  }
  const std::string shown = name_of(path);
  if (exists(path)) bad_input(already_exists_message(shown));
  for (const char* side : kBookSideSuffixes) {
    if (exists(path + side)) {
      bad_input(name_of(path + side) +
                " lies beside it, left by an earlier book: SQLite would take it for the new "
                "book's own; remove it first");
    }
  }
  check_demo_size(demo ? loans : 0, notices);
  const std::string temporary = temporary_name(path, ".init-");
  std::vector<int> slots;
  slots.push_back(register_temporary(temporary));
  for (const char* suffix : kBookSideSuffixes) slots.push_back(register_temporary(temporary + suffix));
  const auto forget = [&] {
    for (const int slot : slots) forget_temporary(slot);
  };
  try {
    // Claims the name with O_EXCL: a file already there is never touched.
    Book::create(temporary, path);
  } catch (...) {
    forget();
    throw;
  }
  try {
    try {
      if (demo) {
        Book book(temporary, Access::kWrite);
        write_demo(book, loans, before_commit);
      } else if (before_commit) {
        Book book(temporary, Access::kWrite);
        WriteTransaction transaction(book);
        before_commit(book);
        transaction.commit();
      }
    } catch (const Error& e) {
      // The book is named as the user named it, never by its temporary.
      throw Error(e.kind(), shown_as(e.what(), name_of(temporary), shown));
    }
    // Order matters: the book is closed (and its log folded in) before it
    // takes its name.
    if (::link(temporary.c_str(), path.c_str()) != 0) {
      const int error = errno;
      if (error == EEXIST) bad_input(already_exists_message(shown));
      // A file system without hard links: rename, having looked first.
      if (exists(path)) bad_input(already_exists_message(shown));
      if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        failed(shown + ": cannot create: " + errno_text(error));
      }
    }
    remove_book_files(temporary);
    forget();
  } catch (...) {
    // The files of the temporary's name are ours: create claimed it.
    remove_book_files(temporary);
    forget();
    throw;
  }
}

}  // namespace zendra::workbench
