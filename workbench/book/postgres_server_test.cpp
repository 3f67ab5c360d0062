// SPDX-License-Identifier: Apache-2.0
// The PostgreSQL engine on a real server: the writes it holds back inside a
// transaction (inserts, changes and deletes by key, sent later in bulk) end
// as the same writes one at a time would. Run by tests/postgres/engine.sh,
// which starts a throwaway server and names it in ZENDRA_TEST_PG_URI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "workbench/book/postgres_engine.h"

namespace zendra::workbench {
namespace {

using Step = EngineStatement::Step;

class PgServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* uri = std::getenv("ZENDRA_TEST_PG_URI");
    ASSERT_NE(uri, nullptr) << "run by tests/postgres/engine.sh, which starts a server for it";
    const std::string schema = std::string("engine_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string lower;
    for (const char c : schema) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    c_ = std::make_unique<PgConnection>(uri, "the test book", lower.substr(0, 60), 1000);
    c_->create_book();
    sql("INSERT INTO loan_classes (CODIGO) VALUES ('PER')");
    for (const char* loan : {"P-1", "P-2", "P-3"})
      run("INSERT INTO loans (PRESTAMO, CODIGO) VALUES (?, 'PER')", {loan});
  }

  // Runs SQL with TEXTS bound in order; fails the test when it fails.
  void run(const std::string& sql, const std::vector<std::string>& texts) {
    auto s = c_->prepare(sql);
    for (std::size_t i = 0; i < texts.size(); ++i) s->bind_text(static_cast<int>(i + 1), texts[i], true);
    const Step step = s->step(false);
    ASSERT_NE(step, Step::kFailed) << sql << ": " << s->failure().why;
  }
  void sql(const std::string& text) {
    const auto failure = c_->exec(text);
    ASSERT_FALSE(failure) << text << ": " << failure->why;
  }
  void deduction(std::int64_t loan, const char* concepto) {
    auto s = c_->prepare("INSERT INTO deductions (run, loan, Concepto, Valor, kind) VALUES (?, ?, ?, ?, ?)");
    s->bind_whole(1, 1);
    s->bind_whole(2, loan);
    s->bind_text(3, concepto, true);
    s->bind_real(4, 1.5);
    s->bind_text(5, "interest", true);
    ASSERT_NE(s->step(false), Step::kFailed) << s->failure().why;
  }
  void forget(std::int64_t loan) {
    auto s = c_->prepare("DELETE FROM deductions WHERE run = ? AND loan = ?");
    s->bind_whole(1, 1);
    s->bind_whole(2, loan);
    ASSERT_NE(s->step(false), Step::kFailed) << s->failure().why;
  }
  // The book's deductions as "loan:Concepto", in the order they were stored.
  std::vector<std::string> deductions() {
    std::vector<std::string> out;
    auto s = c_->prepare("SELECT loan, Concepto FROM deductions ORDER BY rowid");
    for (Step step = s->step(false); step == Step::kRow; step = s->step(false))
      out.push_back(std::to_string(s->whole(0)) + ":" + std::string(s->text(1)));
    return out;
  }

  std::unique_ptr<PgConnection> c_;
};

TEST_F(PgServer, ADeleteByKeyGoesBeforeTheWaitingRowsOfOtherKeys) {
  // Stored before: loan 2's old rows.
  deduction(2, "old");
  sql("BEGIN");
  deduction(1, "a");  // waits
  forget(2);          // waits too: no waiting row is loan 2's
  deduction(2, "new");
  sql("COMMIT");
  EXPECT_EQ(deductions(), (std::vector<std::string>{"1:a", "2:new"}));
}

TEST_F(PgServer, ADeleteOfAWaitingRowsKeySendsThoseRowsFirst) {
  sql("BEGIN");
  deduction(3, "gone");
  deduction(1, "kept");
  forget(3);  // loan 3's row waits: it goes in first, then this takes it away
  deduction(3, "again");
  forget(3);  // and so again
  deduction(3, "last");
  sql("COMMIT");
  EXPECT_EQ(deductions(), (std::vector<std::string>{"1:kept", "3:last"}));
}

TEST_F(PgServer, ALoanChangedTwiceByKeyKeepsItsLastValues) {
  sql("BEGIN");
  for (const char* day : {"2026-01-31", "2026-02-28"}) {
    auto s = c_->prepare("UPDATE loans SET F_Ult_Int = ?, Per_I = ? WHERE id = ?");
    s->bind_text(1, day, true);
    s->bind_whole(2, day[6] == '1' ? 1 : 2);
    s->bind_whole(3, 2);
    ASSERT_NE(s->step(false), Step::kFailed) << s->failure().why;
  }
  sql("COMMIT");
  auto s = c_->prepare("SELECT id, F_Ult_Int, Per_I FROM loans ORDER BY id");
  std::vector<std::string> rows;
  for (Step step = s->step(false); step == Step::kRow; step = s->step(false)) {
    rows.push_back(std::to_string(s->whole(0)) + " " + std::string(s->text(1)) + " " + std::to_string(s->whole(2)));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1  0", "2 2026-02-28 2", "3  0"}));
}

TEST_F(PgServer, RowsReadByCursorAcrossBatchesBesideOtherStatements) {
  // More rows than one batch of the cursor, read while other statements
  // use the connection between them.
  sql("BEGIN");
  for (int i = 0; i < 10000; ++i) deduction(1 + i % 3, "x");
  sql("COMMIT");
  sql("BEGIN");
  auto read = c_->prepare("SELECT loan FROM deductions ORDER BY rowid");
  auto other = c_->prepare("SELECT count(*) FROM loans");
  std::int64_t rows = 0, sum = 0;
  for (Step step = read->step(false); step == Step::kRow; step = read->step(false)) {
    ++rows;
    sum += read->whole(0);
    if (rows % 1000 == 0) {
      other->reset();
      ASSERT_EQ(other->step(false), Step::kRow) << other->failure().why;
      ASSERT_EQ(other->whole(0), 3);
    }
  }
  sql("COMMIT");
  EXPECT_EQ(rows, 10000);
  EXPECT_EQ(sum, 10000 / 3 * 6 + 1);
}

}  // namespace
}  // namespace zendra::workbench
