// SPDX-License-Identifier: Apache-2.0
// The run writer: rows written by groups go in whole and in the order given,
// each with its own values, whatever their number against the group size.
#include "workbench/book/run_writer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "workbench/book/demo.h"
#include "workbench/tests/support.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

using testing::BookTest;

// The columns given, joined by | as BookTest::rows gives a row.
std::string row_of(std::initializer_list<std::string> columns) {
  std::string row;
  for (const std::string& c : columns) {
    if (!row.empty() || &c != columns.begin()) row += '|';
    row += c;
  }
  return row;
}

class RunWriterTest : public BookTest, public ::testing::WithParamInterface<std::size_t> {
 protected:
  static constexpr std::int64_t kLoans = 200;  // more than three groups of fills
};

TEST_P(RunWriterTest, WritesEveryRowInOrder) {
  const std::size_t count = GetParam();
  const std::string path = this->path("writer.book");
  init_book(path, true, kLoans, testing::ignored_notices);
  const std::int32_t first_day = *parse_iso_date("2026-01-01");
  std::vector<std::string> deductions, traces, fills, inputs;
  const std::string seguro = "S";
  {
    Book book(path, Access::kWrite);
    WriteTransaction transaction(book);
    exec_sql(book,
             "INSERT INTO runs (period, type, ran_at) "
             "SELECT min(id), (SELECT min(id) FROM payroll_types), '2026-01-31T00:00:00Z' FROM periods");
    RunWriter writer(book, 1);
    for (std::size_t i = 0; i < count; ++i) {
      // The loans in turn; a concept, a text and a fill of their own per row;
      // each loan filled in once, and one with no date.
      const auto loan = static_cast<std::int64_t>(i % kLoans + 1);
      const std::string n = std::to_string(i);
      const std::string concepto = std::string(1, 'C').append(n, 0, 3);
      writer.deduction(loan, concepto, static_cast<double>(i) + 0.5, DeductionKind::kInterest);
      writer.trace(loan, "line " + n);
      deductions.push_back(row_of({std::to_string(loan), concepto, n + ".5"}));
      traces.push_back(row_of({std::to_string(loan), "line " + n}));
      if (i < static_cast<std::size_t>(kLoans)) {
        const std::int32_t day = i == 1 ? 0 : first_day + static_cast<std::int32_t>(i);
        const std::string date = day ? iso_date(day) : "";
        writer.fill(loan, day, static_cast<std::int32_t>(i) + 7);
        fills.push_back(row_of({std::to_string(loan), date, std::to_string(i + 7)}));
        // What the loan ran with: dates of its own in each of a row's date
        // columns, one with none.
        Loan ran;
        ran.id = loan;
        ran.CODIGO = "K" + n;
        ran.F_Ini_Int = day ? day - 40 : 0;
        ran.F_Ult_Int = day;
        ran.closed = day ? day + 400 : 0;
        const std::int32_t interest_end = day ? day + 30 : 0;
        writer.input(ran, interest_end, {.Seguro = i % 2 ? &seguro : nullptr});
        const auto text = [](std::int32_t d) { return d ? iso_date(d) : std::string(); };
        inputs.push_back(row_of({std::to_string(loan), ran.CODIGO, text(ran.F_Ini_Int), date, text(ran.closed),
                                 text(interest_end), i % 2 ? seguro : ""}));
      }
    }
    writer.flush();
    transaction.commit();
  }
  EXPECT_EQ(rows(path, "SELECT loan, Concepto, Valor FROM deductions WHERE run = 1 ORDER BY rowid"), deductions);
  EXPECT_EQ(rows(path, "SELECT loan, Texto FROM trace_lines WHERE run = 1 ORDER BY rowid"), traces);
  EXPECT_EQ(rows(path, "SELECT loan, F_Ult_Int, Per_I FROM filled_fields WHERE run = 1 ORDER BY loan"), fills);
  EXPECT_EQ(
      rows(path,
           "SELECT loan, CODIGO, F_Ini_Int, F_Ult_Int, closed, interest_end, Seguro FROM run_inputs WHERE run = 1 "
           "ORDER BY loan"),
      inputs);
  // The loans filled in hold what their record of fills holds.
  EXPECT_EQ(
      rows(path, "SELECT id, F_Ult_Int, Per_I FROM loans WHERE id IN (SELECT loan FROM filled_fields) ORDER BY id"),
      fills);
}

// No row, one, a group less one, a group, a group and one, several groups
// and a part.
INSTANTIATE_TEST_SUITE_P(Counts, RunWriterTest,
                         ::testing::Values(0, 1, RunWriter::kRowsPerInsert - 1, RunWriter::kRowsPerInsert,
                                           RunWriter::kRowsPerInsert + 1, 3 * RunWriter::kRowsPerInsert + 5),
                         [](const ::testing::TestParamInfo<std::size_t>& count) {
                           return "Rows" + std::to_string(count.param);
                         });

}  // namespace
}  // namespace zendra::workbench
