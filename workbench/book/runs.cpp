// SPDX-License-Identifier: Apache-2.0
// The stored runs: each statement on the run tables, written once.
#include "workbench/book/runs.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "workbench/book/schema.h"
#include "workbench/book/statement.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"
#include "workbench/text/width.h"
#include "zendra/rules.hpp"

namespace zendra::workbench {
namespace {

constexpr const char* kFindRun = "SELECT id, ran_at FROM runs WHERE period = ? AND type = ?";
constexpr const char* kTouchRun = "UPDATE runs SET ran_at = ? WHERE id = ?";
constexpr const char* kLastRowid = "SELECT last_insert_rowid()";
constexpr const char* kLoanId = "SELECT id FROM loans WHERE PRESTAMO = ?";
constexpr const char* kFilledLoans =
    "SELECT f.loan FROM filled_fields f JOIN runs r ON r.id = f.run WHERE r.period = ? AND r.type = ? "
    "ORDER BY f.loan";
constexpr const char* kFilledLoan =
    "SELECT 1 FROM filled_fields f JOIN runs r ON r.id = f.run WHERE r.period = ? AND r.type = ? AND f.loan = ?";
constexpr const char* kClassLoanCounts = "SELECT CODIGO, count(*) FROM loans GROUP BY CODIGO";

// The reads of a run's rows: columns (loan id, PRESTAMO, ...), the loan's
// own fields NULL when only the ids are read.
constexpr const char* kDeductionsWithIds =
    "SELECT loan, NULL, NULL, Concepto, Valor, NULL, kind, NULL FROM deductions WHERE run = ? ORDER BY loan, rowid";
// A row whose loan the book does not hold has NULL for the loan's fields and
// its id (the last column of every read with the names): a checked reader
// refuses it, any other steps over it as a plain join would.
constexpr const char* kDeductionsWithNames =
    "SELECT d.loan, l.PRESTAMO, l.EMPLEADO, d.Concepto, d.Valor, l.CODIGO, d.kind, l.name, l.id FROM deductions d "
    "LEFT JOIN loans l ON l.id = d.loan WHERE d.run = ? ORDER BY d.loan, d.rowid";
// A book of version 1 kept no kinds: each deduction with what version1_kind
// tells them by (its place and count among its loan's, the loan's payment
// mode and insurance rate, its class's concepts).
constexpr const char* kVersion1Deductions =
    "SELECT d.loan, l.PRESTAMO, l.EMPLEADO, d.Concepto, d.Valor, l.CODIGO, "
    "row_number() OVER (PARTITION BY d.loan ORDER BY d.rowid), count(*) OVER (PARTITION BY d.loan), "
    "l.Pag_Interes, l.Tasa_Seg, coalesce(c.Cpt_Int, ''), coalesce(c.Cpt_Seg, ''), l.id FROM deductions d "
    "LEFT JOIN loans l ON l.id = d.loan LEFT JOIN loan_classes c ON c.CODIGO = l.CODIGO WHERE d.run = ? "
    "ORDER BY d.loan, d.rowid";
constexpr const char* kRunKeptInputs = "SELECT EXISTS (SELECT 1 FROM run_inputs WHERE run = ?)";
// Each loan's names and class.
constexpr const char* kLoanNames = "SELECT id, PRESTAMO, EMPLEADO, CODIGO FROM loans ORDER BY id";
// A run that names a period or payroll type the book does not hold.
constexpr const char* kStrayRuns =
    "SELECT 1 FROM runs r WHERE NOT EXISTS (SELECT 1 FROM periods p WHERE p.id = r.period) OR "
    "NOT EXISTS (SELECT 1 FROM payroll_types t WHERE t.id = r.type) LIMIT 1";
constexpr const char* kTraceTexts = "SELECT Texto FROM trace_lines WHERE run = ?";
constexpr const char* kTraceLines =
    "SELECT t.loan, l.PRESTAMO, t.Texto, l.EMPLEADO, l.CODIGO, l.id FROM trace_lines t "
    "LEFT JOIN loans l ON l.id = t.loan WHERE t.run = ? ORDER BY t.loan, t.rowid";
constexpr const char* kFillsWithIds =
    "SELECT loan, NULL, F_Ult_Int, Per_I FROM filled_fields WHERE run = ? ORDER BY loan";
constexpr const char* kFillsWithNames =
    "SELECT f.loan, l.PRESTAMO, f.F_Ult_Int, f.Per_I, l.EMPLEADO, l.CODIGO, l.id FROM filled_fields f "
    "LEFT JOIN loans l ON l.id = f.loan WHERE f.run = ? ORDER BY f.loan";
// The loans from one on, their fields as a reader of a run's rows gives them.
constexpr const char* kLoansFrom = "SELECT id, PRESTAMO, EMPLEADO, CODIGO, name FROM loans WHERE id >= ? ORDER BY id";
// The codes of the loan classes the book holds.
constexpr const char* kClassCodes = "SELECT CODIGO FROM loan_classes";
constexpr const char* kStoredLoans =
    "SELECT l.PRESTAMO, "
    "EXISTS (SELECT 1 FROM deductions d WHERE d.run = r.id AND d.loan = l.id) OR "
    "EXISTS (SELECT 1 FROM trace_lines t WHERE t.run = r.id AND t.loan = l.id), "
    "EXISTS (SELECT 1 FROM filled_fields f WHERE f.run = r.id AND f.loan = l.id) "
    "FROM runs r, loans l WHERE r.period = ? AND r.type = ? ORDER BY l.id";

// The engine's own check of every reference: table, rowid, parent table and
// the reference's number in the table.
constexpr const char* kBrokenReferences = "PRAGMA foreign_key_check";
constexpr const char* kReferencesOf = "SELECT id, \"from\" FROM pragma_foreign_key_list(?)";
// The stored runs' rows with a value of another storage type than their
// rule's, or an amount that is no finite number: kind, rowid, and the values.
constexpr const char* kOddStoredValues =
    "SELECT 'deduction row', rowid, Valor, Concepto FROM deductions WHERE typeof(Valor) <> 'real' OR "
    "abs(Valor) > 1.7976931348623157e308 OR typeof(Concepto) <> 'text' "
    "UNION ALL SELECT 'trace line row', rowid, 0.0, Texto FROM trace_lines WHERE typeof(Texto) <> 'text'";

// The stored runs' texts, and the loans' texts that their outputs show.
constexpr const char* kRunTexts =
    "SELECT 'deduction row', rowid, 'Concepto', Concepto FROM deductions WHERE typeof(Concepto) = 'text' "
    "UNION ALL SELECT 'trace line row', rowid, 'Texto', Texto FROM trace_lines WHERE typeof(Texto) = 'text'";
constexpr const char* kLoanTexts =
    "SELECT 'loan', PRESTAMO, 'PRESTAMO', PRESTAMO FROM loans UNION ALL "
    "SELECT 'loan', PRESTAMO, 'EMPLEADO', EMPLEADO FROM loans WHERE typeof(EMPLEADO) = 'text'";

// The fault of TEXT as text_fault tells it; a text of bytes 1 to 127 only,
// as nearly every stored text is, has none and is passed at a glance.
std::string fault_of(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) - 1U >= 0x7fU) return text_fault(text);
  }
  return {};
}

// Adds to OUT, up to LIMIT (0: all), each text of the rows SQL selects (kind,
// name, field, text) that is no UTF-8 or holds a NUL.
void add_text_faults(Book& book, const char* sql, std::size_t limit, std::vector<RowFinding>& out) {
  Statement texts(book, sql);
  while (!(limit && out.size() >= limit) && texts.step()) {
    const std::string fault = fault_of(texts.text(3));
    if (fault.empty()) continue;
    const std::string name =
        texts.type(1) == SQLITE_INTEGER ? std::to_string(texts.whole(1)) : std::string(texts.text(1));
    out.push_back({std::string(texts.text(0)), name, std::string(texts.text(2)) + " holds " + fault});
  }
}

// How a finding names a row of TABLE: the kind of row, and ROW's own name
// in it (a loan's PRESTAMO, else its row number).
std::pair<std::string, std::string> row_name(Book& book, std::string_view table, std::int64_t row) {
  if (table == "loans") {
    Statement s(book, "SELECT PRESTAMO FROM loans WHERE rowid = ?");
    s.bind(1, row);
    if (s.step() && s.type(0) == SQLITE_TEXT) return {"loan", std::string(s.text(0))};
    return {"loan row", std::to_string(row)};
  }
  static const std::map<std::string, std::string, std::less<>> kinds = {
      {"runs", "run"},
      {"deductions", "deduction row"},
      {"trace_lines", "trace line row"},
      {"filled_fields", "fill row"},
  };
  const auto kind = kinds.find(table);
  return {kind == kinds.end() ? std::string(table) + " row" : kind->second, std::to_string(row)};
}

// A stray run of TABLE: the runs its rows name, each once, stepped through
// along the table's key (run first) from one to the next, and the first of
// them the book does not hold.
std::string stray_run_sql(const std::string& table) {
  return "WITH RECURSIVE named(run) AS (SELECT min(run) FROM " + table + " UNION ALL SELECT (SELECT min(run) FROM " +
         table +
         " WHERE run > named.run) FROM named WHERE named.run IS NOT NULL) "
         "SELECT 1 FROM named WHERE named.run IS NOT NULL AND NOT EXISTS (SELECT 1 FROM runs WHERE id = named.run) "
         "LIMIT 1";
}

// Refuses BOOK as refuse_damaged_book does, having found a damaged row that
// it names KIND NAME: WHAT should the whole book's check not list it.
[[noreturn]] void refuse_found(Book& book, std::string_view kind, std::string_view name, const std::string& what) {
  refuse_damaged_book(book);
  book.row_problem(kind, name, what);
  failed(name_of(book.path()) + ": " + std::string(kind) + " " + std::string(name) + ": " + what);
}

// A name as SQL quotes it.
std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Refuses BOOK for a row that names LOAN, which the book does not hold; the
// row is a KIND (as a finding names it: "deduction of loan").
[[noreturn]] void refuse_no_loan(Book& book, std::string_view kind, std::int64_t loan) {
  refuse_found(book, kind, std::to_string(loan), "its loan is not in loans");
}

}  // namespace

// The rules of the loans a checked reader shows, as LoanNameReader holds
// them. The rows come in loan order, so each loan is looked at once, when
// its first row comes; the classes are the book's few, read once.
class LoanRules {
 public:
  explicit LoanRules(Book& book) : book_(book) {
    Statement s(book, kClassCodes);
    while (s.step()) classes_.emplace_back(s.text(0));
    std::sort(classes_.begin(), classes_.end());
  }

  // Holds the loan of a row read: its id LOAN, whether the book holds it
  // (THERE), and its PRESTAMO, EMPLEADO and CODIGO. KIND names the row.
  void hold(std::string_view kind, std::int64_t loan, bool there, std::string_view prestamo, std::string_view empleado,
            std::string_view codigo) {
    if (loan == last_ && last_known_) return;
    if (!there) refuse_no_loan(book_, kind, loan);
    if (!class_known_ || codigo != last_class_) {  // loans of one class mostly come together
      if (!std::binary_search(classes_.begin(), classes_.end(), codigo, std::less<>())) {
        refuse_found(book_, "loan", prestamo, "its CODIGO is not in loan_classes");
      }
      last_class_.assign(codigo);
      class_known_ = true;
    }
    for (const std::string_view text : {prestamo, empleado}) {
      const std::string fault = fault_of(text);
      if (!fault.empty()) refuse_found(book_, "loan", prestamo, "a text holds " + fault);
    }
    last_ = loan;
    last_known_ = true;
  }

 private:
  Book& book_;
  std::vector<std::string> classes_;
  std::string last_class_;  // the class of the last loan held, once there is one
  bool class_known_ = false;
  std::int64_t last_ = 0;
  bool last_known_ = false;
};

// The loans beside a reader's rows, which come in loan order: read in step
// with them, each loan's fields once however many rows it has, rather than
// joined to every row. A loan a few ahead is stepped to, one further is
// sought, so that a run of some loans of a large book reads only those.
class LoansBeside {
 public:
  explicit LoansBeside(Book& book) : s_(book, kLoansFrom) {}

  // Steps to loan ID; false when the book does not hold it.
  bool find(std::int64_t id) {
    if (!started_ || id < id_) {
      seek(id);
    } else {
      for (int stepped = 0; more_ && id_ < id; ++stepped) {
        if (stepped == kNear) {
          seek(id);
          break;
        }
        advance();
      }
    }
    if (!more_ || id_ != id) return false;
    if (!read_) {  // the loan's fields, once: they stay until the next step
      PRESTAMO_ = s_.text(1);
      EMPLEADO_ = s_.text(2);
      CODIGO_ = s_.text(3);
      name_ = s_.text(4);
      read_ = true;
    }
    return true;
  }
  std::string_view PRESTAMO() const { return PRESTAMO_; }
  std::string_view EMPLEADO() const { return EMPLEADO_; }
  std::string_view CODIGO() const { return CODIGO_; }
  std::string_view name() const { return name_; }

 private:
  static constexpr int kNear = 8;  // the most loans stepped over rather than sought past

  void seek(std::int64_t id) {
    s_.reset();
    s_.bind(1, id);
    started_ = true;
    advance();
  }
  void advance() {
    more_ = s_.step();
    read_ = false;
    if (more_) id_ = s_.whole(0);
  }

  Statement s_;
  bool started_ = false, more_ = false;
  std::int64_t id_ = 0;
  bool read_ = false;  // the fields below are the current loan's
  std::string_view PRESTAMO_, EMPLEADO_, CODIGO_, name_;
};

std::vector<RunName> stored_runs(Book& book) {
  Statement s(book, "SELECT id, period, type FROM runs ORDER BY id");
  std::vector<RunName> runs;
  while (s.step()) runs.push_back({s.whole(0), std::string(s.text(1)), std::string(s.text(2))});
  return runs;
}

std::vector<RowFinding> damaged_rows(Book& book, std::size_t limit) {
  std::vector<RowFinding> out;
  const auto full = [&] { return limit && out.size() >= limit; };
  // Each row's broken references, in one finding.
  Statement broken(book, kBrokenReferences);
  std::string last_table;
  std::int64_t last_row = -1;
  while (!full() && broken.step()) {
    const std::string table(broken.text(0));
    const std::int64_t row = broken.whole(1);
    const std::string parent(broken.text(2));
    const std::int64_t reference = broken.whole(3);
    std::string column = "?";
    Statement references(book, kReferencesOf);
    references.bind(1, std::string_view(table));
    while (references.step()) {
      if (references.whole(0) == reference) column = std::string(references.text(1));
    }
    std::string value;
    Statement read(book, "SELECT " + quoted_name(column) + " FROM " + quoted_name(table) + " WHERE rowid = ?");
    read.bind(1, row);
    if (read.step()) value = read.type(0) == SQLITE_INTEGER ? std::to_string(read.whole(0)) : in_quotes(read.text(0));
    std::string what = "its ";
    what.append(column).append(" ").append(value).append(" is not in ").append(parent);
    if (table == last_table && row == last_row) {
      out.back().what += ", and " + what;
      continue;
    }
    auto [kind, name] = row_name(book, table, row);
    out.push_back({std::move(kind), std::move(name), what});
    last_table = table;
    last_row = row;
  }
  Statement odd(book, kOddStoredValues);
  while (!full() && odd.step()) {
    const std::string kind(odd.text(0));
    const char* text_field = kind == "deduction row" ? "Concepto" : "Texto";
    std::string what;
    const int amount = odd.type(2);
    if (amount != SQLITE_FLOAT && amount != SQLITE_INTEGER) {
      what = std::string("Valor holds ") + storage_name(amount) + ", not a number";
    } else if (!std::isfinite(odd.real(2))) {
      what = "Valor holds " + exact_real(odd.real(2)) + ", which is no finite number";
    }
    if (odd.type(3) != SQLITE_TEXT) {
      what += (what.empty() ? "" : ", and ") + std::string(text_field) + " holds " + storage_name(odd.type(3)) +
              ", not a text";
    }
    out.push_back({kind, std::to_string(odd.whole(1)), what});
  }
  add_text_faults(book, kRunTexts, limit, out);
  // The rules held here rather than on every write; only check asks for
  // them all: a reader of such a value refuses it itself when it reads it.
  if (limit == 0) {
    for (const SchemaTable& table : book_tables()) {
      for (const SchemaColumn& c : table.columns) {
        if (!c.checked_later) continue;
        const std::string& column = c.name;  // the schema's own name, as the engine folds it
        Statement odd_dates(book, "SELECT rowid, " + column + " FROM " + table.name + " WHERE NOT (" + c.check + ")");
        while (odd_dates.step()) {
          const std::string held =
              odd_dates.type(1) == SQLITE_TEXT ? in_quotes(odd_dates.text(1)) : storage_name(odd_dates.type(1));
          auto [kind, name] = row_name(book, table.name, odd_dates.whole(0));
          out.push_back({std::move(kind), std::move(name), c.name + " holds " + held + ", which is no date"});
        }
      }
    }
  }
  return out;
}

void refuse_damaged_book(Book& book) {
  std::vector<RowFinding> first = damaged_rows(book, 1);
  // The loans' texts an output shows, as a reader of their rows would.
  if (first.empty()) add_text_faults(book, kLoanTexts, 1, first);
  if (first.empty()) return;
  book.row_problem(first[0].kind, first[0].name, first[0].what);
}

void refuse_stray_run_rows(Book& book) {
  Statement runs(book, kStrayRuns);
  bool stray = runs.step();
  for (const SchemaTable& t : book_tables()) {
    if (stray) break;
    if (t.since > book.version() || t.columns.empty() || t.columns.front().name != "run") continue;
    Statement named(book, stray_run_sql(t.name));
    stray = named.step();
  }
  if (stray) refuse_found(book, "run", "?", "it names a run, period or payroll type the book does not hold");
}

void refuse_damaged_trace(Book& book, std::int64_t run) {
  Statement s(book, kTraceTexts);
  s.bind(1, run);
  while (s.step()) {
    if (s.type(0) != SQLITE_TEXT) refuse_found(book, "trace line of run", std::to_string(run), "Texto is not a text");
    const std::string fault = fault_of(s.text(0));
    if (!fault.empty()) refuse_found(book, "trace line of run", std::to_string(run), "Texto holds " + fault);
  }
}

std::optional<StoredRun> find_run(Book& book, std::string_view period, std::string_view type) {
  Statement find(book, kFindRun);
  find.bind(1, period).bind(2, type);
  if (!find.step()) return std::nullopt;
  return StoredRun{find.whole(0), std::string(find.text(1))};
}

StoredRun stored_run(Book& book, std::string_view period, std::string_view type) {
  auto run = find_run(book, period, type);
  if (!run) {
    bad_input(name_of(book.path()) + ": no stored run of period " + in_quotes(period) + " and payroll type " +
              in_quotes(type) + " (zendra run stores one)");
  }
  return std::move(*run);
}

DeductionKind version1_kind(std::int64_t place, std::int64_t count, std::string_view cpt_int, std::string_view cpt_seg,
                            std::string_view pag_interes, double tasa_seg, std::string_view concepto) {
  const rules::InsuranceKnown insurance =
      rules::insurance_gate(cpt_seg, tasa_seg) ? rules::InsuranceKnown::kMaybe : rules::InsuranceKnown::kNotPosted;
  return rules::posting_kind(static_cast<std::size_t>(place - 1), static_cast<std::size_t>(count), insurance, cpt_int,
                             cpt_seg, pag_interes, concepto);
}

std::int64_t start_run(Book& book, std::string_view period, std::string_view type, std::string_view ran_at) {
  if (const auto run = find_run(book, period, type)) {
    Statement(book, kTouchRun).bind(1, ran_at).bind(2, run->id).run();
    return run->id;
  }
  static const std::string make = insert_sql(book_table("runs"));  // period, type, ran_at
  Statement(book, make).bind(1, period).bind(2, type).bind(3, ran_at).run();
  Statement last(book, kLastRowid);
  last.step();
  return last.whole(0);
}

std::string forget_loan_rows_sql(std::string_view table, bool after) {
  return "DELETE FROM " + std::string(table) + " WHERE run = ? AND loan " + (after ? ">" : "=") + " ?";
}

void clear_run_rows(Book& book, std::int64_t run, const std::vector<std::int64_t>* loans) {
  for (const char* table : kReplacedRunTables) {
    const std::string name(table);
    if (!loans) {
      Statement(book, "DELETE FROM " + name + " WHERE run = ?").bind(1, run).run();
      continue;
    }
    Statement drop(book, forget_loan_rows_sql(name));
    for (const std::int64_t id : *loans) {
      drop.reset();
      drop.bind(1, run).bind(2, id).run();
    }
  }
}

std::vector<std::int64_t> loan_ids(Book& book, const std::vector<std::string>& names) {
  Statement find(book, kLoanId);
  std::vector<std::int64_t> ids;
  for (const auto& name : names) {
    find.reset();
    find.bind(1, std::string_view(name));
    if (!find.step()) book.refuse_unknown(IdKind::kLoan, name);
    ids.push_back(find.whole(0));
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

FilledLoans::FilledLoans(Book& book, std::string_view period, std::string_view type, bool some)
    : s_(std::make_unique<Statement>(book, some ? kFilledLoan : kFilledLoans)), period_(period), type_(type),
      some_(some) {
  if (some_) return;
  s_->bind(1, period).bind(2, type);
  advance();
}

FilledLoans::~FilledLoans() = default;

void FilledLoans::advance() { next_ = s_->step() ? s_->whole(0) : INT64_MAX; }

bool FilledLoans::contains(std::int64_t loan) {
  if (some_) {
    s_->reset();
    s_->bind(1, std::string_view(period_)).bind(2, std::string_view(type_)).bind(3, loan);
    return s_->step();
  }
  while (next_ < loan) advance();
  return next_ == loan;
}

std::map<std::string, std::int64_t> class_loan_counts(Book& book) {
  Statement count(book, kClassLoanCounts);
  std::map<std::string, std::int64_t> counts;
  while (count.step()) counts[std::string(count.text(0))] = count.whole(1);
  return counts;
}

// ---- the readers --------------------------------------------------------------

DeductionReader::DeductionReader(Book& book, std::int64_t run, WithLoan with, RowCheck check)
    : book_(book), version1_(book.version() < 2), names_(version1_ || with == WithLoan::kNames),
      check_(check == RowCheck::kValues) {
  // A file book's statements read side by side, so its loans are read in
  // step with the rows; a server sends one statement's rows at a time, so
  // there they come joined to each row.
  const bool beside = names_ && !version1_ && !book_on_server(book.path());
  const char* sql = version1_ ? kVersion1Deductions : names_ && !beside ? kDeductionsWithNames : kDeductionsWithIds;
  s_ = std::make_unique<Statement>(book, sql);
  s_->bind(1, run);
  if (check_ && names_) loans_ = std::make_unique<LoanRules>(book);
  if (beside) beside_ = std::make_unique<LoansBeside>(book);
}

DeductionReader::~DeductionReader() = default;

bool DeductionReader::next(StoredDeduction& row) {
  // The loan's id is the last column of a read with the names.
  const int loan_id = version1_ ? 12 : 8;
  bool there = true;  // the book holds the row's loan
  do {
    if (!s_->step()) return false;
    if (beside_) {
      there = beside_->find(s_->whole(0));
    } else if (names_) {
      there = !s_->is_null(loan_id);
    }
  } while (!there && !loans_);
  // The stored types, taken before a value is read: reading one as another
  // type changes what the engine says of it.
  const int concepto_type = check_ ? s_->type(3) : 0;
  const int valor_type = check_ ? s_->type(4) : 0;
  row.loan = s_->whole(0);
  if (beside_ && there) {
    row.PRESTAMO = beside_->PRESTAMO();
    row.EMPLEADO = beside_->EMPLEADO();
    row.CODIGO = beside_->CODIGO();
  } else {
    row.PRESTAMO = s_->text(1);
    row.EMPLEADO = s_->text(2);
    row.CODIGO = s_->text(5);
  }
  row.Concepto = s_->text(3);
  row.Valor = s_->real(4);
  if (check_) {
    if (loans_) loans_->hold("deduction of loan", row.loan, there, row.PRESTAMO, row.EMPLEADO, row.CODIGO);
    if (valor_type != SQLITE_FLOAT || !std::isfinite(row.Valor))
      refuse_found(book_, "deduction of loan", std::to_string(row.loan), "Valor holds no finite real");
    if (concepto_type != SQLITE_TEXT)
      refuse_found(book_, "deduction of loan", std::to_string(row.loan), "Concepto is not a text");
    const std::string fault = fault_of(row.Concepto);
    if (!fault.empty()) refuse_found(book_, "deduction of loan", std::to_string(row.loan), "Concepto holds " + fault);
  }
  if (version1_) {
    row.kind =
        version1_kind(s_->whole(6), s_->whole(7), s_->text(10), s_->text(11), s_->text(8), s_->real(9), row.Concepto);
  } else {
    row.kind = stored_kind(s_->text(6));
  }
  if (version1_) {
    row.name = std::string_view();  // a version 1 book's loans have no name
  } else {
    row.name = beside_ ? beside_->name() : s_->text(7);
  }
  return true;
}

TraceLineReader::TraceLineReader(Book& book, std::int64_t run, RowCheck check)
    : book_(book), s_(std::make_unique<Statement>(book, kTraceLines)) {
  s_->bind(1, run);
  if (check == RowCheck::kValues) loans_ = std::make_unique<LoanRules>(book);
}

TraceLineReader::~TraceLineReader() = default;

bool TraceLineReader::next(StoredTraceLine& row) {
  do {
    if (!s_->step()) return false;
  } while (!loans_ && s_->is_null(5));
  const int texto_type = loans_ ? s_->type(2) : 0;  // taken before the text is read
  row.loan = s_->whole(0);
  row.PRESTAMO = s_->text(1);
  row.Texto = s_->text(2);
  if (loans_) {
    loans_->hold("trace line of loan", row.loan, !s_->is_null(5), row.PRESTAMO, s_->text(3), s_->text(4));
    if (texto_type != SQLITE_TEXT)
      refuse_found(book_, "trace line of loan", std::to_string(row.loan), "Texto is not a text");
    const std::string fault = fault_of(row.Texto);
    if (!fault.empty()) refuse_found(book_, "trace line of loan", std::to_string(row.loan), "Texto holds " + fault);
  }
  return true;
}

FillReader::FillReader(Book& book, std::int64_t run, WithLoan with, RowCheck check)
    : s_(std::make_unique<Statement>(book, with == WithLoan::kNames ? kFillsWithNames : kFillsWithIds)),
      names_(with == WithLoan::kNames) {
  s_->bind(1, run);
  if (check == RowCheck::kValues && names_) loans_ = std::make_unique<LoanRules>(book);
}

FillReader::~FillReader() = default;

bool FillReader::next() {
  do {
    if (!s_->step()) return false;
  } while (names_ && !loans_ && s_->is_null(6));
  if (loans_) loans_->hold("fill of loan", loan(), !s_->is_null(6), PRESTAMO(), s_->text(4), s_->text(5));
  return true;
}

std::int64_t FillReader::loan() const { return s_->whole(0); }
std::string_view FillReader::PRESTAMO() const { return s_->text(1); }
std::int32_t FillReader::F_Ult_Int() const { return s_->date(2, "filled_fields.F_Ult_Int"); }
std::int64_t FillReader::Per_I() const { return s_->whole(3); }

StoredLoanReader::StoredLoanReader(Book& book, std::string_view period, std::string_view type)
    : s_(std::make_unique<Statement>(book, kStoredLoans)) {
  s_->bind(1, period).bind(2, type);
}

StoredLoanReader::~StoredLoanReader() = default;

bool StoredLoanReader::next(StoredLoan& row) {
  if (!s_->step()) return false;
  row.PRESTAMO = s_->text(0);
  row.output = s_->whole(1) != 0;
  row.filled = s_->whole(2) != 0;
  return true;
}

bool run_kept_inputs(Book& book, std::int64_t run) {
  if (book.version() < 2) return false;
  Statement s(book, kRunKeptInputs);
  s.bind(1, run);
  return s.step() && s.whole(0) != 0;
}

namespace {

// The columns of run_inputs that an InputReader reads and where each goes:
// a loan field, or a concept variable's answer (nothing for NULL).
struct InputSlot {
  std::string name;
  const Column<Loan>* field = nullptr;
  std::optional<std::string> StoredInputs::*answer = nullptr;
  std::string what;  // as a refusal names it
};

const std::vector<InputSlot>& input_slots() {
  static const std::vector<InputSlot> slots = [] {
    // Kept, but no figure follows them: the employee code and name only
    // show, the end date only chooses whether the loan runs, the last
    // interest day counted to is the closing's, the trace switch only writes.
    constexpr std::string_view kUnread[] = {"EMPLEADO", "name", "closed", "interest_end", "DebugInt"};
    std::vector<InputSlot> out;
    for (const SchemaColumn& c : book_table("run_inputs").columns) {
      if (c.name == "run" || c.name == "loan") continue;
      if (std::find(std::begin(kUnread), std::end(kUnread), c.name) != std::end(kUnread)) continue;
      InputSlot slot{c.name, find_column(kLoanColumns, c.name), nullptr, "run_inputs." + c.name};
      if (!slot.field && c.name == "TpCalcInt") slot.answer = &StoredInputs::TpCalcInt;
      if (!slot.field && c.name == "Seguro") slot.answer = &StoredInputs::Seguro;
      if (slot.field || slot.answer) out.push_back(std::move(slot));
    }
    return out;
  }();
  return slots;
}

}  // namespace

InputReader::InputReader(Book& book, std::int64_t run) {
  if (book.version() < 2) return;  // no run of such a book kept any
  static const std::string sql = [] {
    std::string columns = "loan";
    for (const InputSlot& slot : input_slots()) columns += ", " + slot.name;
    return "SELECT " + columns + " FROM run_inputs WHERE run = ? ORDER BY loan";
  }();
  s_ = std::make_unique<Statement>(book, sql);
  s_->bind(1, run);
  more_ = s_->step();
}

InputReader::~InputReader() = default;

bool InputReader::find(std::int64_t id, StoredInputs& out) {
  while (more_ && s_->whole(0) < id) more_ = s_->step();
  if (!more_ || s_->whole(0) != id) return false;
  const Statement& s = *s_;
  out.loan.id = id;
  int i = 1;
  for (const InputSlot& slot : input_slots()) {
    if (const Column<Loan>* c = slot.field) {
      switch (c->form) {
        case Form::kText:
        case Form::kFixed: out.loan.*c->text = s.text(i); break;
        case Form::kReal: out.loan.*c->real = s.real(i); break;
        case Form::kWhole: out.loan.*c->whole = static_cast<std::int32_t>(s.whole(i)); break;
        case Form::kDate: out.loan.*c->whole = s.date(i, slot.what); break;
      }
    } else if (s.is_null(i)) {
      (out.*slot.answer).reset();
    } else {
      out.*slot.answer = s.text(i);
    }
    ++i;
  }
  return true;
}

LoanNameReader::LoanNameReader(Book& book)
    : s_(std::make_unique<Statement>(book, kLoanNames)), rules_(std::make_unique<LoanRules>(book)) {
  more_ = s_->step();
}

LoanNameReader::~LoanNameReader() = default;

bool LoanNameReader::find(std::int64_t id) {
  while (more_ && s_->whole(0) < id) more_ = s_->step();
  if (!more_ || s_->whole(0) != id) return false;
  rules_->hold("loan", id, true, s_->text(1), s_->text(2), s_->text(3));
  return true;
}

std::string_view LoanNameReader::PRESTAMO() const { return s_->text(1); }
std::string_view LoanNameReader::EMPLEADO() const { return s_->text(2); }

}  // namespace zendra::workbench
