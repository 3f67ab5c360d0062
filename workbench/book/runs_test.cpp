// SPDX-License-Identifier: Apache-2.0
// The stored runs: a run is found or started once per period and type, a
// run again clears only the rows it replaces, and the readers give a run's
// rows back in book order.
#include "workbench/book/runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbench/book/demo.h"
#include "workbench/book/run_writer.h"
#include "workbench/tests/support.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// A demo book (periods 2026-01 and 2026-02, type M, loans P-0000001 on) with
// one stored run of 2026-01: deductions written out of loan order, and a
// fill of loans 1 and 3.
class RunsTest : public testing::BookTest {
 protected:
  // The book and its transaction are locals, so both are closed when setup ends and each test
  // opens the file again with the access it needs. What the tests see is therefore what was
  // committed.
  void SetUp() override {
    BookTest::SetUp();
    book_path_ = path("runs.book");
    init_book(book_path_, true, 0, testing::ignored_notices);
    Book book(book_path_, Access::kWrite);
    WriteTransaction transaction(book);
    // start_run needs an open write transaction, and the writer below needs the id it returns. As
    // the first run of a fresh book it gets id 1, which the queries in loans_with_rows() rely on.
    run_ = start_run(book, "2026-01", "M", "2026-01-31T10:00:00Z");
    RunWriter writer(book, run_);
    // Loan 3 goes in before loans 1 and 2, so a reader that merely followed the order of insertion
    // would fail. Loan 1 gets two rows, which shows that the order within one loan is kept.
    writer.deduction(3, "INT3", 30, DeductionKind::kInterest);
    writer.deduction(1, "INT1", 10, DeductionKind::kInterest);
    writer.deduction(1, "SEG1", 11, DeductionKind::kInsurance);
    writer.deduction(2, "INT2", 20, DeductionKind::kInterest);
    writer.trace(2, "two");
    writer.trace(1, "one");
    // Day number 0 means no date: the fill of loan 3 must read back as 0 with a Per_I of 5.
    writer.fill(3, 0, 5);
    writer.fill(1, *parse_iso_date("2026-01-31"), 30);
    LoanReader loans(book, {1, 2, 3});
    // Each of the three loans gets its inputs row, so clearing and the date check have a row per
    // loan to work on.
    for (Loan loan; loans.next(loan);) writer.input(loan, 0, {});
    // The flush comes before the commit so that the rows it writes belong to this transaction.
    writer.flush();
    transaction.commit();
  }

  // The loans of the run's deductions, trace lines and inputs, as "D1 D1 T1 I1 ...".
  std::string loans_with_rows() {
    // The tables are queried directly by path rather than through the readers, so a fault in a
    // reader cannot hide a fault in clearing. Each entry ends in a space, the last one too, and a
    // run without rows gives the empty string.
    std::string out;
    for (const auto& r : rows(book_path_, "SELECT loan FROM deductions WHERE run = 1 ORDER BY loan, rowid"))
      out += "D" + r + " ";
    for (const auto& r : rows(book_path_, "SELECT loan FROM trace_lines WHERE run = 1 ORDER BY loan, rowid"))
      out += "T" + r + " ";
    for (const auto& r : rows(book_path_, "SELECT loan FROM run_inputs WHERE run = 1 ORDER BY loan"))
      out += "I" + r + " ";
    return out;
  }

  // Failures of the book begin with this path, so the tests that compare a whole message build it
  // from here.
  std::string book_path_;
  std::int64_t run_ = 0;
};

TEST_F(RunsTest, ARunIsStartedOncePerPeriodAndTypeAndFoundAgain) {
  Book book(book_path_, Access::kWrite);
  EXPECT_EQ(find_run(book, "2026-02", "M"), std::nullopt);
  try {
    stored_run(book, "2026-02", "M");
    ADD_FAILURE() << "a run that was never stored was found";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kBadInput);
    EXPECT_EQ(std::string(e.what()),
              book_path_ + ": no stored run of period \"2026-02\" and payroll type \"M\" (zendra run stores one)");
  }
  // This transaction is never committed. The look-ups below go through the same Book and so see
  // its changes, which are rolled back at the end of the test.
  WriteTransaction transaction(book);
  // Again: the same run, stored at the new time; another period: a run of its own.
  EXPECT_EQ(start_run(book, "2026-01", "M", "2026-02-01T08:00:00Z"), run_);
  const std::int64_t other = start_run(book, "2026-02", "M", "2026-02-28T08:00:00Z");
  EXPECT_NE(other, run_);
  const auto again = find_run(book, "2026-01", "M");
  // Fatal, because the next lines dereference the result.
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->id, run_);
  // The id stayed while the time moved from January 31 to February 1: starting a run again updates
  // its row instead of adding one.
  EXPECT_EQ(again->ran_at, "2026-02-01T08:00:00Z");
  EXPECT_EQ(stored_run(book, "2026-02", "M").id, other);
}

TEST_F(RunsTest, ClearingRemovesTheDeductionsTraceAndInputsOfTheLoansNamedOnlyAndKeepsTheFills) {
  EXPECT_EQ(loans_with_rows(), "D1 D1 D2 D3 T1 T2 I1 I2 I3 ");
  {
    // The inner scope closes the book before loans_with_rows() opens the file by its path.
    Book book(book_path_, Access::kWrite);
    WriteTransaction transaction(book);
    // Naming loan 2 alone must take away exactly D2, T2 and I2 from the list above.
    const std::vector<std::int64_t> some{2};
    clear_run_rows(book, run_, &some);
    transaction.commit();
  }
  EXPECT_EQ(loans_with_rows(), "D1 D1 D3 T1 I1 I3 ");
  {
    Book book(book_path_, Access::kWrite);
    WriteTransaction transaction(book);
    // A null pointer stands for every loan, so nothing of the three tables may be left for this
    // run.
    clear_run_rows(book, run_, nullptr);
    transaction.commit();
  }
  EXPECT_EQ(loans_with_rows(), "");
  // Both clearings ran by now, and the fills of loans 1 and 3 are still there.
  EXPECT_EQ(rows(book_path_, "SELECT loan FROM filled_fields ORDER BY loan"), (std::vector<std::string>{"1", "3"}));
}

TEST_F(RunsTest, ReadersGiveTheRowsLoanByLoanEachInTheOrderWritten) {
  Book book(book_path_, Access::kRead);
  std::vector<std::string> got;
  DeductionReader named(book, run_, WithLoan::kNames);
  for (StoredDeduction d; named.next(d);) {
    // The texts are copied into strings because a row's views hold only until the next call of
    // next(). Valor is cast to a whole number since to_string would write 10 as "10.000000".
    got.push_back(std::to_string(d.loan) + " " + std::string(d.PRESTAMO) + " " + std::string(d.EMPLEADO) + " " +
                  std::string(d.Concepto) + " " + std::to_string(static_cast<int>(d.Valor)));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"1 P-0000001 E000001 INT1 10", "1 P-0000001 E000001 SEG1 11",
                                           "2 P-0000002 E000002 INT2 20", "3 P-0000003 E000003 INT3 30"}));
  got.clear();
  DeductionReader ids(book, run_, WithLoan::kIds);
  // With ids only, PRESTAMO stays empty, so each entry is just the id and a space.
  for (StoredDeduction d; ids.next(d);) got.push_back(std::to_string(d.loan) + std::string(d.PRESTAMO) + " ");
  EXPECT_EQ(got, (std::vector<std::string>{"1 ", "1 ", "2 ", "3 "}));  // no look at the loans

  got.clear();
  TraceLineReader trace(book, run_);
  for (StoredTraceLine t; trace.next(t);) got.push_back(std::string(t.PRESTAMO) + " " + std::string(t.Texto));
  EXPECT_EQ(got, (std::vector<std::string>{"P-0000001 one", "P-0000002 two"}));

  got.clear();
  FillReader fills(book, run_, WithLoan::kNames);
  while (fills.next()) {
    got.push_back(std::string(fills.PRESTAMO()) + " " + std::to_string(fills.F_Ult_Int()) + " " +
                  std::to_string(fills.Per_I()));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"P-0000001 " + std::to_string(*parse_iso_date("2026-01-31")) + " 30",
                                           "P-0000003 0 5"}));

  // Every loan beside the run: the first two gave rows, the first and the third were filled in.
  got.clear();
  StoredLoanReader loans(book, "2026-01", "M");
  for (StoredLoan l; loans.next(l);)
    got.push_back(std::string(l.PRESTAMO) + (l.output ? " out" : "") + (l.filled ? " filled" : ""));
  // Every loan of the book must come back, not only those of the run. The check is fatal because
  // the slice below takes the first four entries.
  ASSERT_EQ(got.size(), static_cast<std::size_t>(demo_loan_count()));
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4),
            (std::vector<std::string>{"P-0000001 out filled", "P-0000002 out", "P-0000003 out filled", "P-0000004"}));
  StoredLoanReader none(book, "2026-02", "M");
  StoredLoan l;
  EXPECT_FALSE(none.next(l));  // no run: no loan
}

TEST_F(RunsTest, ADeductionsLoanIsNamedRightWhetherNextToTheOneBeforeOrFarFromIt) {
  const std::int64_t last = demo_loan_count();
  // With at least 15 loans the last one differs from loan 14, so the three loans added below are
  // distinct.
  ASSERT_GE(last, 15);
  {
    Book book(book_path_, Access::kWrite);
    WriteTransaction transaction(book);
    RunWriter writer(book, run_);
    // Beside loans 1 to 3: one a few loans on, one more than eight on, the last.
    for (const std::int64_t loan : {last, std::int64_t{5}, std::int64_t{14}}) {
      writer.deduction(loan, "INT", 1, DeductionKind::kInterest);
    }
    writer.flush();
    transaction.commit();
  }
  Book book(book_path_, Access::kRead);
  std::vector<std::string> got;
  // Checked reading with names also looks at each row's loan, so this covers naming and the loan
  // rules together.
  DeductionReader named(book, run_, WithLoan::kNames, RowCheck::kValues);
  for (StoredDeduction d; named.next(d);) got.push_back(std::to_string(d.loan) + " " + std::string(d.PRESTAMO));
  const auto prestamo = [](std::int64_t id) {
    std::string digits = std::to_string(id);
    // Pads the id to seven digits: 14 has two, so five zeros go before it and the name is
    // P-0000014. This holds for ids of up to seven digits.
    return "P-" + std::string(7 - digits.size(), '0') + digits;
  };
  std::vector<std::string> expected;
  // The ids advance by 0, 1, 1, 2 and 9 here, then jump to the last loan, so both short and long
  // steps between neighbouring rows are taken.
  for (const std::int64_t loan : {1, 1, 2, 3, 5, 14}) expected.push_back(std::to_string(loan) + " " + prestamo(loan));
  expected.push_back(std::to_string(last) + " " + prestamo(last));
  EXPECT_EQ(got, expected);
}

TEST_F(RunsTest, ARowWhoseLoanIsGoneIsSteppedOverUncheckedAndRefusedChecked) {
  {
    Book book(book_path_, Access::kWrite);
    exec_sql(book, "PRAGMA foreign_keys = OFF");
    WriteTransaction transaction(book);
    exec_sql(book, "DELETE FROM loans WHERE id = 2");  // its deduction and trace line stay
    transaction.commit();
  }
  Book book(book_path_, Access::kRead);
  std::vector<std::int64_t> loans;
  DeductionReader deductions(book, run_, WithLoan::kNames);
  for (StoredDeduction d; deductions.next(d);) loans.push_back(d.loan);
  // Loan 2's deduction is passed over and reading goes on to loan 3 behind it.
  EXPECT_EQ(loans, (std::vector<std::int64_t>{1, 1, 3}));
  loans.clear();
  TraceLineReader trace(book, run_);
  for (StoredTraceLine t; trace.next(t);) loans.push_back(t.loan);
  EXPECT_EQ(loans, (std::vector<std::int64_t>{1}));

  // Runs READ and expects a bad-input failure that names loan 2. Only that part of the message is
  // compared, so the same helper serves both readers.
  const auto refused = [&](const char* what, const auto& read) {
    SCOPED_TRACE(what);
    try {
      read();
      ADD_FAILURE() << "a row whose loan is gone was read";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kBadInput);
      EXPECT_NE(std::string(e.what()).find("its loan 2 is not in loans"), std::string::npos) << e.what();
    }
  };
  refused("deductions", [&] {
    DeductionReader checked(book, run_, WithLoan::kNames, RowCheck::kValues);
    // The loop body is empty because only the failure matters: loan 1's rows are sound and come
    // first, so reading must go on until it reaches loan 2.
    for (StoredDeduction d; checked.next(d);) {
    }
  });
  refused("trace lines", [&] {
    TraceLineReader checked(book, run_, RowCheck::kValues);
    for (StoredTraceLine t; checked.next(t);) {
    }
  });
}

TEST_F(RunsTest, ARunInputsDateThatIsNoDateIsListedByCheckOnly) {
  {
    Book book(book_path_, Access::kWrite);
    WriteTransaction transaction(book);
    // Three cases, one per loan: a text that is no date, a blob, and a NULL. The NULL counts as no
    // date given, so loan 1 must not appear among the findings.
    exec_sql(book,
             "UPDATE run_inputs SET F_Ult_Int = 'soon' WHERE loan = 2;"
             "UPDATE run_inputs SET interest_end = x'00' WHERE loan = 3;"
             "UPDATE run_inputs SET F_Ini_Int = NULL WHERE loan = 1");
    transaction.commit();
  }
  Book book(book_path_, Access::kRead);
  std::vector<std::string> listed;
  // The default limit of 0 asks for all findings, and only then are the dates of inputs looked at.
  for (const RowFinding& f : damaged_rows(book)) listed.push_back(f.kind + " " + f.name + ": " + f.what);
  EXPECT_EQ(listed, (std::vector<std::string>{"run_inputs row 2: F_Ult_Int holds \"soon\", which is no date",
                                              "run_inputs row 3: interest_end holds a blob, which is no date"}));
  // Any other limit leaves the input dates out, so the result is empty although two bad dates are
  // stored.
  EXPECT_TRUE(damaged_rows(book, 1).empty());  // the readers of stored runs read no input's dates
}

TEST_F(RunsTest, AFillsDateIsReadOnlyWhenAskedFor) {
  {
    Book book(book_path_, Access::kWrite);
    WriteTransaction transaction(book);
    exec_sql(book, "UPDATE filled_fields SET F_Ult_Int = 'soon' WHERE loan = 3");
    transaction.commit();
  }
  Book book(book_path_, Access::kRead);
  FillReader fills(book, run_, WithLoan::kIds);
  ASSERT_TRUE(fills.next());
  EXPECT_EQ(fills.loan(), 1);
  ASSERT_TRUE(fills.next());  // stepping over a bad date is no refusal
  EXPECT_EQ(fills.loan(), 3);
  try {
    // The result is dropped on purpose: the call itself must fail, since next() did not look at
    // the date.
    fills.F_Ult_Int();
    ADD_FAILURE() << "a fill's date that is no date was read";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kBadInput);
    EXPECT_EQ(std::string(e.what()), book_path_ + ": filled_fields.F_Ult_Int holds \"soon\", which is no date");
  }
}

TEST_F(RunsTest, LoansAreNamedByTheirIdsInBookOrderAndCountedByClass) {
  Book book(book_path_, Access::kRead);
  // Loan 3 is named twice and first, yet the result is 1, 3: sorted by id with the repeat dropped.
  EXPECT_EQ(loan_ids(book, {"P-0000003", "P-0000001", "P-0000003"}), (std::vector<std::int64_t>{1, 3}));
  try {
    loan_ids(book, {"P-0000001", "P-9"});
    ADD_FAILURE() << "an unknown loan was named";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kBadInput);
    EXPECT_EQ(std::string(e.what()), book_path_ + ": no loan \"P-9\"");
  }
  std::int64_t counted = 0;
  for (const auto& [codigo, loans] : class_loan_counts(book)) {
    EXPECT_TRUE(book.find_loan_class(codigo).has_value()) << codigo;
    EXPECT_GT(loans, 0) << codigo;
    counted += loans;
  }
  // The counts must add up to the whole book, so a loan left out or counted twice shows here.
  EXPECT_EQ(counted, book.loan_count());
  // The loans filled in, asked in rising order: of every loan, passing over
  // filled ones not asked for, or of some, one look-up each.
  const auto filled = [&](std::string_view period, const std::vector<std::int64_t>& asked, bool some) {
    // A fresh object for each list, because contains() moves forward only and cannot be asked
    // about a lower id again.
    FilledLoans loans(book, period, "M", some);
    std::vector<std::int64_t> out;
    for (const std::int64_t loan : asked) {
      if (loans.contains(loan)) out.push_back(loan);
    }
    return out;
  };
  for (const bool some : {false, true}) {
    SCOPED_TRACE(some ? "some loans" : "every loan");
    EXPECT_EQ(filled("2026-01", {1, 2, 3, 4, 5}, some), (std::vector<std::int64_t>{1, 3}));
    // Loan 1 is filled but never asked for, so reading every loan must skip its fill before it can
    // answer for 2 and 3.
    EXPECT_EQ(filled("2026-01", {2, 3}, some), (std::vector<std::int64_t>{3}));
    // Both ids lie past the last fill, loan 3, so the answers come after the fills have run out.
    EXPECT_EQ(filled("2026-01", {4, 5}, some), (std::vector<std::int64_t>{}));
    // No run is stored for this period, which must give no filled loans rather than a failure.
    EXPECT_EQ(filled("2026-02", {1, 2, 3}, some), (std::vector<std::int64_t>{}));
  }
}

}  // namespace
}  // namespace zendra::workbench
