// SPDX-License-Identifier: Apache-2.0
// The run writer: multi-row INSERTs of the run tables, prepared once.
#include "workbench/book/run_writer.h"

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

}  // namespace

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
