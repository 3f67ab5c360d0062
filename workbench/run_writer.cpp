// The run writer: multi-row INSERTs of the run tables, prepared once.
#include "workbench/run_writer.h"

namespace zendra::workbench {
namespace {

// "INSERT INTO TABLE_COLUMNS VALUES" and ROWS groups of COLUMNS parameters.
std::string multi_row_insert(std::string_view table_columns, int columns, std::size_t rows) {
  // For example, "t (a, b)" with 2 columns and 3 rows gives "INSERT INTO t (a, b) VALUES (?, ?),
  // (?, ?), (?, ?)". ROWS must be at least 1, or nothing follows VALUES and the SQL is invalid.
  std::string group = "(";
  for (int c = 0; c < columns; ++c) group += c ? ", ?" : "?";
  group += ")";
  std::string sql = "INSERT INTO ";
  sql += table_columns;
  sql += " VALUES ";
  for (std::size_t r = 0; r < rows; ++r) {
    if (r) sql += ", ";
    sql += group;
  }
  return sql;
}

constexpr std::string_view kDeductions = "deductions (run, loan, Concepto, Valor)";
// Must equal the number of columns named in kDeductions; bind() also steps by it and sets the
// parameters in that column order.
constexpr int kDeductionColumns = 4;
constexpr std::string_view kTraceLines = "trace_lines (run, loan, Texto)";
constexpr int kTraceColumns = 3;

}  // namespace

// Both buffers start with kRowsPerInsert slots, which are overwritten in place by index and never
// grown.
RunWriter::RunWriter(Book& book, std::int64_t run)
    : run_(run), insert_deductions_(book, multi_row_insert(kDeductions, kDeductionColumns, kRowsPerInsert)),
      insert_deduction_(book, multi_row_insert(kDeductions, kDeductionColumns, 1)),
      insert_traces_(book, multi_row_insert(kTraceLines, kTraceColumns, kRowsPerInsert)),
      insert_trace_(book, multi_row_insert(kTraceLines, kTraceColumns, 1)),
      update_loan_(book, "UPDATE loans SET F_Ult_Int = ?, Per_I = ? WHERE id = ?"),
      insert_fill_(book, "INSERT OR REPLACE INTO filled_fields (run, loan, F_Ult_Int, Per_I) VALUES (?, ?, ?, ?)"),
      deductions_(kRowsPerInsert), traces_(kRowsPerInsert) {}

// Only holds the row until the group is full; a last, partial group reaches the book through
// flush().
void RunWriter::deduction(std::int64_t loan, std::string_view concepto, double valor) {
  Deduction& row = deductions_[deductions_held_];
  row.loan = loan;
  row.Concepto.assign(concepto);
  row.Valor = valor;
  if (++deductions_held_ == kRowsPerInsert) {
    write(insert_deductions_, insert_deduction_, deductions_, deductions_held_);
    deductions_held_ = 0;
  }
}

void RunWriter::trace(std::int64_t loan, std::string_view texto) {
  TraceLine& row = traces_[traces_held_];
  row.loan = loan;
  row.Texto.assign(texto);
  if (++traces_held_ == kRowsPerInsert) {
    write(insert_traces_, insert_trace_, traces_, traces_held_);
    traces_held_ = 0;
  }
}

// Bypasses the buffers: both statements run before it returns, so flush() plays no part here.
void RunWriter::fill(std::int64_t loan, std::int32_t F_Ult_Int, std::int32_t Per_I) {
  // Few loans are filled in, one row each: these go one by one.
  update_loan_.reset();
  update_loan_.bind_date(1, F_Ult_Int).bind(2, Per_I).bind(3, loan).run();
  insert_fill_.reset();
  insert_fill_.bind(1, run_).bind(2, loan).bind_date(3, F_Ult_Int).bind(4, Per_I).run();
}

// Must follow the last deduction() or trace(). With nothing held it writes nothing, so a repeated
// call is harmless.
void RunWriter::flush() {
  write(insert_deductions_, insert_deduction_, deductions_, deductions_held_);
  deductions_held_ = 0;
  write(insert_traces_, insert_trace_, traces_, traces_held_);
  traces_held_ = 0;
}

void RunWriter::bind(Statement& s, std::size_t at, const Deduction& row) const {
  // Parameters count from 1, rows from 0: the row at 2 starts at 2 * 4 + 1 = 9 and fills 9 to 12.
  const int first = static_cast<int>(at) * kDeductionColumns + 1;
  s.bind(first, run_).bind(first + 1, row.loan).bind_static(first + 2, row.Concepto).bind(first + 3, row.Valor);
}

void RunWriter::bind(Statement& s, std::size_t at, const TraceLine& row) const {
  const int first = static_cast<int>(at) * kTraceColumns + 1;
  s.bind(first, run_).bind(first + 1, row.loan).bind_static(first + 2, row.Texto);
}

// Full groups go through MANY, then the remainder through ONE, front to back, so rows keep the
// order they were given.
template <class Row>
void RunWriter::write(Statement& many, Statement& one, const std::vector<Row>& rows, std::size_t count) const {
  std::size_t next = 0;
  // The unsigned subtraction cannot wrap, because next never passes count.
  for (; count - next >= kRowsPerInsert; next += kRowsPerInsert) {
    // The prepared statement is reused, so it is reset before new values are bound.
    many.reset();
    for (std::size_t r = 0; r < kRowsPerInsert; ++r) bind(many, r, rows[next + r]);
    many.run();
  }
  for (; next < count; ++next) {
    one.reset();
    bind(one, 0, rows[next]);
    one.run();
  }
}

}  // namespace zendra::workbench
