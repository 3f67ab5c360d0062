// SPDX-License-Identifier: Apache-2.0
// The run writer: multi-row INSERTs of the run tables, prepared once.
#include "workbench/book/run_writer.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "workbench/book/runs.h"
#include "workbench/book/schema.h"
#include "workbench/book/statement.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// ROWS groups of COLUMNS parameters: "(?, ?), (?, ?)".
std::string value_rows(int columns, std::size_t rows) {
  std::string group = "(";
  for (int c = 0; c < columns; ++c) group += c ? ", ?" : "?";
  group += ")";
  std::string sql;
  for (std::size_t r = 0; r < rows; ++r) {
    if (r) sql += ", ";
    sql += group;
  }
  return sql;
}

// The number of columns of the book's table TABLE.
int columns_of(const char* table) { return static_cast<int>(book_table(table).columns.size()); }

// "INSERT INTO TABLE (its columns) VALUES" and ROWS groups of a parameter
// for each column; VERB "INSERT OR REPLACE" instead of "INSERT".
std::string multi_row_insert(const char* table, std::size_t rows, std::string_view verb = "INSERT") {
  const SchemaTable& t = book_table(table);
  std::string sql(verb);
  sql += " INTO " + t.name + " (" + column_list(t) + ") VALUES ";
  sql += value_rows(columns_of(table), rows);
  return sql;
}

// The UPDATE that fills in one loan: F_Ult_Int, Per_I, the loan's id. One
// row at a time: each is a seek by the loan's id, where an UPDATE ... FROM a
// group of values would build and join a table of them first.
constexpr const char* kFillLoan = "UPDATE loans SET F_Ult_Int = ?, Per_I = ? WHERE id = ?";

// Binds DAY to parameter INDEX of S as YYYY-MM-DD, NULL for no date, its
// text kept in HELD until the statement has run: a run binds dates by the
// million, and a text the engine needs not copy costs it no allocation.
void bind_held_date(Statement& s, int index, std::int32_t day, std::string& held) {
  if (day < 1) {
    s.bind_null(index);
    return;
  }
  held = iso_date(day);
  s.bind_static(index, held);
}

constexpr const char* kDeductions = "deductions";
constexpr const char* kTraceLines = "trace_lines";
constexpr const char* kFills = "filled_fields";
constexpr const char* kInputs = "run_inputs";

// Whether column COLUMN of S holds TEXT, as a text.
bool same_text(const Statement& s, int column, std::string_view text) {
  return s.type(column) == kStoredText && s.text(column) == text;
}

// Whether column COLUMN of S holds VALUE, as a real, bit for bit.
bool same_real(const Statement& s, int column, double value) {
  return s.type(column) == kStoredReal &&
         std::bit_cast<std::uint64_t>(s.real(column)) == std::bit_cast<std::uint64_t>(value);
}

// Whether column COLUMN of S holds VALUE, as a whole number.
bool same_whole(const Statement& s, int column, std::int64_t value) {
  return s.type(column) == kStoredWhole && s.whole(column) == value;
}

// Whether column COLUMN of S holds the date DAY as bind_held_date writes it.
bool same_date(const Statement& s, int column, std::int32_t day) {
  return day < 1 ? s.is_null(column) : same_text(s, column, iso_date(day));
}

// Whether column COLUMN of S holds the answer ANSWER (NULL for none).
bool same_answer(const Statement& s, int column, const std::string* answer) {
  return answer ? same_text(s, column, *answer) : s.is_null(column);
}

}  // namespace

StoredRunRows::StoredRunRows(Book& book, std::int64_t run) {
  const auto open = [&](Cursor& c, const std::string& sql) {
    c.s = std::make_unique<Statement>(book, sql);
    c.s->bind(1, run);
    c.more = c.s->step();
  };
  open(deductions_, "SELECT loan, Concepto, Valor, kind FROM deductions WHERE run = ? ORDER BY loan, rowid");
  open(traces_, "SELECT loan, Texto FROM trace_lines WHERE run = ? ORDER BY loan, rowid");
  const SchemaTable& inputs = book_table(kInputs);
  open(inputs_, "SELECT loan, " + column_list(inputs) + " FROM " + inputs.name + " WHERE run = ? ORDER BY loan");
}

StoredRunRows::~StoredRunRows() = default;

void StoredRunRows::skip_below(std::int64_t loan, std::vector<std::int64_t>& stale) {
  const std::size_t first = stale.size();
  for (Cursor* c : {&deductions_, &traces_, &inputs_}) {
    while (c->more && c->s->whole(0) < loan) {
      if (stale.size() == first || stale.back() != c->s->whole(0)) stale.push_back(c->s->whole(0));
      c->more = c->s->step();
    }
  }
  std::sort(stale.begin() + static_cast<std::ptrdiff_t>(first), stale.end());
  stale.erase(std::unique(stale.begin() + static_cast<std::ptrdiff_t>(first), stale.end()), stale.end());
}

bool StoredRunRows::same(const Loan& loan, std::span<const RunDeduction> deductions,
                         std::span<const RunTraceLine> traces, std::int32_t interest_end, const ServiceAnswers& answers,
                         std::vector<std::int64_t>& stale) {
  skip_below(loan.id, stale);
  bool held = false;  // the run holds a row of the loan
  bool same = true;
  std::size_t k = 0;
  for (; deductions_.more && deductions_.s->whole(0) == loan.id; ++k, deductions_.more = deductions_.s->step()) {
    held = true;
    const Statement& s = *deductions_.s;
    same = same && k < deductions.size() && same_text(s, 1, deductions[k].Concepto) &&
           same_real(s, 2, deductions[k].Valor) && same_text(s, 3, kind_name(deductions[k].kind));
  }
  same = same && k == deductions.size();
  k = 0;
  for (; traces_.more && traces_.s->whole(0) == loan.id; ++k, traces_.more = traces_.s->step()) {
    held = true;
    same = same && k < traces.size() && same_text(*traces_.s, 1, traces[k].Texto);
  }
  same = same && k == traces.size();
  if (inputs_.more && inputs_.s->whole(0) == loan.id) {
    held = true;
    const Statement& s = *inputs_.s;
    int i = 3;  // the loan's id, then run and loan, then its fields as the writer binds them
    for (const Column<Loan>& c : kLoanColumns) {
      if (!same) break;
      if (c.role == Role::kRowid || c.role == Role::kUnique) continue;
      switch (c.form) {
        case Form::kText:
        case Form::kFixed: same = same_text(s, i, loan.*c.text); break;
        case Form::kReal: same = same_real(s, i, loan.*c.real); break;
        case Form::kWhole: same = same_whole(s, i, loan.*c.whole); break;
        case Form::kDate: same = same_date(s, i, loan.*c.whole); break;
      }
      ++i;
    }
    same = same && same_date(s, i, interest_end) && same_answer(s, i + 1, answers.TpCalcInt) &&
           same_answer(s, i + 2, answers.DebugInt) && same_answer(s, i + 3, answers.Seguro);
    inputs_.more = inputs_.s->step();
  } else {
    same = false;  // its inputs are to be written
  }
  if (held && !same) stale.push_back(loan.id);
  return same;
}

void StoredRunRows::rest(std::vector<std::int64_t>& stale) { skip_below(INT64_MAX, stale); }

RunWriter::RunWriter(Book& book, std::int64_t run)
    : run_(run), deductions_(kRowsPerInsert), traces_(kRowsPerInsert), fills_(kRowsPerInsert), inputs_(kRowsPerInsert) {
  const auto prepare = [&](const std::string& sql) { return std::make_unique<Statement>(book, sql); };
  insert_deductions_ = prepare(multi_row_insert(kDeductions, kRowsPerInsert));
  insert_deduction_ = prepare(multi_row_insert(kDeductions, 1));
  insert_traces_ = prepare(multi_row_insert(kTraceLines, kRowsPerInsert));
  insert_trace_ = prepare(multi_row_insert(kTraceLines, 1));
  update_loan_ = prepare(kFillLoan);
  insert_fills_ = prepare(multi_row_insert(kFills, kRowsPerInsert, "INSERT OR REPLACE"));
  insert_fill_ = prepare(multi_row_insert(kFills, 1, "INSERT OR REPLACE"));
  insert_inputs_ = prepare(multi_row_insert(kInputs, kRowsPerInsert));
  insert_input_ = prepare(multi_row_insert(kInputs, 1));
  for (const char* table : kReplacedRunTables) {
    forget_.push_back(prepare(forget_loan_rows_sql(table)));
    forget_after_.push_back(prepare(forget_loan_rows_sql(table, true)));
  }
}

RunWriter::~RunWriter() = default;

void RunWriter::deduction(std::int64_t loan, std::string_view concepto, double valor, DeductionKind kind) {
  Deduction& row = deductions_[deductions_held_];
  row.loan = loan;
  row.Concepto.assign(concepto);
  row.Valor = valor;
  row.kind = kind;
  if (++deductions_held_ == kRowsPerInsert) write_deductions();
}

void RunWriter::forget(std::int64_t loan, bool after) {
  for (const auto& s : after ? forget_after_ : forget_) {
    s->reset();
    s->bind(1, run_).bind(2, loan).run();
  }
}

void RunWriter::trace(std::int64_t loan, std::string_view texto) {
  TraceLine& row = traces_[traces_held_];
  row.loan = loan;
  row.Texto.assign(texto);
  if (++traces_held_ == kRowsPerInsert) write_traces();
}

void RunWriter::fill(std::int64_t loan, std::int32_t F_Ult_Int, std::int32_t Per_I) {
  Fill& row = fills_[fills_held_];
  row.loan = loan;
  row.F_Ult_Int = F_Ult_Int;
  row.Per_I = Per_I;
  if (++fills_held_ == kRowsPerInsert) write_fills();
}

void RunWriter::input(const Loan& loan, std::int32_t interest_end, const ServiceAnswers& answers) {
  Input& row = inputs_[inputs_held_];
  row.loan = loan;
  row.interest_end = interest_end;
  row.answers = answers;
  if (++inputs_held_ == kRowsPerInsert) write_inputs();
}

void RunWriter::flush() {
  write_deductions();
  write_traces();
  write_fills();
  write_inputs();
}

void RunWriter::write_inputs() {
  static const int columns = columns_of(kInputs);
  write(*insert_inputs_, *insert_input_, inputs_, inputs_held_, columns, [&](Statement& s, int first, Input& row) {
    s.bind(first, run_).bind(first + 1, row.loan.id);
    int i = first + 2;
    std::size_t date = 0;
    for (const Column<Loan>& c : kLoanColumns) {
      if (c.role == Role::kRowid || c.role == Role::kUnique) continue;
      switch (c.form) {
        case Form::kText:
        case Form::kFixed: s.bind_static(i++, row.loan.*c.text); break;
        case Form::kReal: s.bind(i++, row.loan.*c.real); break;
        case Form::kWhole: s.bind(i++, row.loan.*c.whole); break;
        case Form::kDate: bind_held_date(s, i++, row.loan.*c.whole, row.dates[date++]); break;
      }
    }
    bind_held_date(s, i++, row.interest_end, row.dates[date]);
    for (const std::string* answer : {row.answers.TpCalcInt, row.answers.DebugInt, row.answers.Seguro}) {
      if (answer) {
        s.bind_static(i++, *answer);
      } else {
        s.bind_null(i++);
      }
    }
  });
  inputs_held_ = 0;
}

void RunWriter::write_deductions() {
  static const int columns = columns_of(kDeductions);
  write(*insert_deductions_, *insert_deduction_, deductions_, deductions_held_, columns,
        [&](Statement& s, int first, const Deduction& row) {
          s.bind(first, run_)
              .bind(first + 1, row.loan)
              .bind_static(first + 2, row.Concepto)
              .bind(first + 3, row.Valor)
              .bind_static(first + 4, kind_name(row.kind));
        });
  deductions_held_ = 0;
}

void RunWriter::write_traces() {
  static const int columns = columns_of(kTraceLines);
  write(*insert_traces_, *insert_trace_, traces_, traces_held_, columns,
        [&](Statement& s, int first, const TraceLine& row) {
          s.bind(first, run_).bind(first + 1, row.loan).bind_static(first + 2, row.Texto);
        });
  traces_held_ = 0;
}

void RunWriter::write_fills() {
  static const int columns = columns_of(kFills);
  for (std::size_t r = 0; r < fills_held_; ++r) {
    Fill& row = fills_[r];
    update_loan_->reset();
    bind_held_date(*update_loan_, 1, row.F_Ult_Int, row.date);
    update_loan_->bind(2, row.Per_I).bind(3, row.loan).run();
  }
  write(*insert_fills_, *insert_fill_, fills_, fills_held_, columns, [&](Statement& s, int first, Fill& row) {
    s.bind(first, run_).bind(first + 1, row.loan);
    bind_held_date(s, first + 2, row.F_Ult_Int, row.date);
    s.bind(first + 3, row.Per_I);
  });
  fills_held_ = 0;
}

template <class Row, class Bind>
void RunWriter::write(Statement& many, Statement& one, std::vector<Row>& rows, std::size_t count, int columns,
                      Bind bind) {
  std::size_t next = 0;
  for (; count - next >= kRowsPerInsert; next += kRowsPerInsert) {
    many.reset();
    for (std::size_t r = 0; r < kRowsPerInsert; ++r) bind(many, static_cast<int>(r) * columns + 1, rows[next + r]);
    many.run();
  }
  for (; next < count; ++next) {
    one.reset();
    bind(one, 1, rows[next]);
    one.run();
  }
}

}  // namespace zendra::workbench
