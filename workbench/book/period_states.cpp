// SPDX-License-Identifier: Apache-2.0
// The period states and the last interest dates that closing moves.
#include "workbench/book/period_states.h"

#include "workbench/book/statement.h"

namespace zendra::workbench {
namespace {

constexpr const char* kState = "SELECT state, since, reason FROM period_states WHERE period = ? AND type = ?";
// Replaces the row whole, so it tells only of the last change: closing again wipes the reason of
// an earlier reopening.
constexpr const char* kSetState =
    "INSERT OR REPLACE INTO period_states (period, type, state, since, reason) VALUES (?, ?, ?, ?, ?)";
// Each loan whose interest by dates the run posted, with its date now.
constexpr const char* kNoteMoves =
    "INSERT OR REPLACE INTO closing_moves (run, loan, F_Ult_Int_before, F_Ult_Int_after) "
    "SELECT i.run, i.loan, l.F_Ult_Int, i.interest_end FROM run_inputs i JOIN loans l ON l.id = i.loan "
    "WHERE i.run = ? AND i.interest_end IS NOT NULL";
constexpr const char* kMoveOn =
    "UPDATE loans SET F_Ult_Int = m.F_Ult_Int_after FROM closing_moves m WHERE m.run = ? AND m.loan = loans.id";
// Sets the noted date whatever the loan holds now, so a date changed since the closing is
// overwritten.
constexpr const char* kPutBack =
    "UPDATE loans SET F_Ult_Int = m.F_Ult_Int_before FROM closing_moves m WHERE m.run = ? AND m.loan = loans.id";
constexpr const char* kForgetMoves = "DELETE FROM closing_moves WHERE run = ?";
// Counts the rows an UPDATE matched, even where the new date equals the old.
constexpr const char* kChanges = "SELECT changes()";
// The times compare as text, which their fixed form keeps in time order. A run stored in the very
// second of SINCE counts too, and the earliest such period is named.
constexpr const char* kLaterRun =
    "SELECT r.period FROM runs r JOIN periods p ON p.id = r.period JOIN periods this ON this.id = ? "
    "WHERE r.type = ? AND r.ran_at >= ? AND p.F_Ini > this.F_Fin ORDER BY p.F_Ini LIMIT 1";

// The rows the last statement on BOOK changed.
std::int64_t changes(Book& book) {
  Statement s(book, kChanges);
  s.step();
  return s.whole(0);
}

}  // namespace

std::optional<PeriodState> period_state(Book& book, std::string_view period, std::string_view type) {
  // A book of version 1 is answered without querying period_states.
  if (book.version() < 2) return std::nullopt;
  Statement s(book, kState);
  s.bind(1, period).bind(2, type);
  if (!s.step()) return std::nullopt;
  // The texts are copied, since the statement that holds them ends here.
  return PeriodState{s.text(0) == "closed", std::string(s.text(1)), std::string(s.text(2))};
}

std::int64_t close_run(Book& book, std::int64_t run, std::string_view period, std::string_view type,
                       std::string_view since) {
  Statement(book, kSetState).bind(1, period).bind(2, type).bind(3, "closed").bind(4, since).bind(5, "").run();
  // Must come before the move: it notes F_Ult_Int as it stands. After the move, before and after
  // would be equal and reopening could restore nothing.
  Statement(book, kNoteMoves).bind(1, run).run();
  Statement(book, kMoveOn).bind(1, run).run();
  return changes(book);
}

std::int64_t reopen_run(Book& book, std::int64_t run, std::string_view period, std::string_view type,
                        std::string_view since, std::string_view reason) {
  Statement(book, kSetState).bind(1, period).bind(2, type).bind(3, "open").bind(4, since).bind(5, reason).run();
  Statement(book, kPutBack).bind(1, run).run();
  // Read before the DELETE, whose own row count would take its place.
  const std::int64_t put_back = changes(book);
  // Without this, a loan the next run posts no interest for would keep its old note and be moved
  // again at the next closing.
  Statement(book, kForgetMoves).bind(1, run).run();
  return put_back;
}

std::optional<std::string> later_run_since(Book& book, std::string_view period, std::string_view type,
                                           std::string_view since) {
  Statement s(book, kLaterRun);
  s.bind(1, period).bind(2, type).bind(3, since);
  if (!s.step()) return std::nullopt;
  return std::string(s.text(0));
}

}  // namespace zendra::workbench
