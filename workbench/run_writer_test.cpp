// The run writer: rows written by groups go in whole and in the order given,
// whatever their number against the group size.
#include "workbench/run_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbench/test_support.h"

namespace zendra::workbench {
namespace {

using testing::BookTest;

class RunWriterTest : public BookTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(RunWriterTest, WritesEveryRowInOrder) {
  const std::size_t count = GetParam();
  const std::string path = book_with(testing::kExamples);
  std::vector<std::string> deductions, traces;
  {
    Book book(path, Access::kWrite);
    WriteTransaction transaction(book);
    book.exec("INSERT INTO runs (period, type, ran_at) VALUES ('2026-02', 'M', '2026-02-28T00:00:00Z')");
    RunWriter writer(book, 1);
    for (std::size_t i = 0; i < count; ++i) {
      // Loans 1 to 7 in turn; a concept and a text of their own per row.
      const auto loan = static_cast<std::int64_t>(i % 7 + 1);
      const std::string n = std::to_string(i);
      const std::string concepto = std::string(1, 'C').append(n, 0, 3);
      writer.deduction(loan, concepto, static_cast<double>(i) + 0.5);
      writer.trace(loan, "line " + n);
      deductions.push_back(std::to_string(loan) + "|" + concepto + "|" + n + ".5");
      traces.push_back(std::to_string(loan) + "|line " + n);
    }
    writer.flush();
    transaction.commit();
  }
  EXPECT_EQ(rows(path, "SELECT loan, Concepto, Valor FROM deductions WHERE run = 1 ORDER BY rowid"), deductions);
  EXPECT_EQ(rows(path, "SELECT loan, Texto FROM trace_lines WHERE run = 1 ORDER BY rowid"), traces);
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
