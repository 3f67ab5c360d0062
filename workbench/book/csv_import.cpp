// SPDX-License-Identifier: Apache-2.0
// CSV import: records from libcsv, cells in their declared forms, rows
// through the scenario's checks.
#include "workbench/book/csv_import.h"

#include <csv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "workbench/book/schema.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

using Json = nlohmann::ordered_json;

// The allocator of libcsv's cell buffer: none beyond kMaxCellBytes and a
// little, so that one huge cell ends the reading instead of the memory.
void* bounded_realloc(void* block, std::size_t size) {
  if (size > kMaxCellBytes + 128) return nullptr;
  return std::realloc(block, size);
}

// Whether libcsv is to trim the byte C around unquoted cells: never, so
// that a cell is read exactly as written.
int no_space(unsigned char /*c*/) { return 0; }

// What ended the reading of a file early: the row it was in, and why.
struct CsvStop {
  std::size_t row = 0;
  std::string why;
};

// The records of a CSV text, one at a time: each handed to ON_RECORD with
// its row number (the first 1) and its cells. Blank lines are rows with no
// cell. What ended the reading early ("row 7: ..."), or nothing.
class CsvRecords {
 public:
  using OnRecord = std::function<void(std::size_t row, std::vector<std::string>& cells)>;

  explicit CsvRecords(OnRecord on_record) : on_record_(std::move(on_record)) {
    csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL);
    csv_set_space_func(&parser_, no_space);
    csv_set_realloc_func(&parser_, bounded_realloc);
  }
  ~CsvRecords() { csv_free(&parser_); }
  CsvRecords(const CsvRecords&) = delete;
  CsvRecords& operator=(const CsvRecords&) = delete;

  // Reads everything READ gives, at most MAX_BYTES; the problem that ended
  // it early, if any.
  std::optional<CsvStop> read(const ReadBytes& read, std::uint64_t max_bytes) {
    std::vector<char> chunk(std::size_t{1} << 16);
    std::uint64_t total = 0;
    bool first = true;
    for (;;) {
      std::size_t n = read(chunk.data(), chunk.size());
      if (n == 0) break;
      total += n;
      if (total > max_bytes)
        return CsvStop{row_ + 1,
                       "the file is larger than " + std::to_string(max_bytes >> 20) + " MiB, the most it may be"};
      const char* p = chunk.data();
      if (first && n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
        p += 3;  // the byte order mark a spreadsheet writes first
        n -= 3;
      }
      first = false;
      if (csv_parse(&parser_, p, n, on_cell, on_end, this) != n) return failure();
    }
    if (csv_fini(&parser_, on_cell, on_end, this) != 0) return failure();
    return std::nullopt;
  }

 private:
  static void on_cell(void* text, std::size_t size, void* self) {
    auto& me = *static_cast<CsvRecords*>(self);
    if (me.count_ == me.cells_.size()) me.cells_.emplace_back();
    me.cells_[me.count_++].assign(static_cast<const char*>(text), size);
  }
  static void on_end(int terminator, void* self) {
    auto& me = *static_cast<CsvRecords*>(self);
    // With every line end reported, the LF of a CRLF ends an empty record:
    // it is the same line end, not a blank row.
    const bool crlf = me.count_ == 0 && terminator == '\n' && me.last_terminator_ == '\r';
    me.last_terminator_ = terminator;
    if (crlf) return;
    ++me.row_;
    me.cells_.resize(me.count_);
    me.on_record_(me.row_, me.cells_);
    me.count_ = 0;
  }

  // Why libcsv stopped, in the row it stopped in.
  CsvStop failure() {
    if (csv_error(&parser_) == CSV_ENOMEM)
      return {row_ + 1, "a cell larger than " + std::to_string(kMaxCellBytes >> 20) + " MiB, the most a cell may be"};
    return {row_ + 1,
            "not CSV as a spreadsheet writes it: a quote mark inside a cell that does not start with one, "
            "or a quoted cell that never ends"};
  }

  csv_parser parser_{};
  OnRecord on_record_;
  std::vector<std::string> cells_;
  std::size_t count_ = 0;
  std::size_t row_ = 0;
  int last_terminator_ = 0;
};

// Whether the record CELLS is a blank line: no cell, or one empty one.
bool blank(const std::vector<std::string>& cells) { return cells.empty() || (cells.size() == 1 && cells[0].empty()); }

// The fields of TABLE a file may give: its columns but the row id.
std::vector<const SchemaColumn*> fields_of(std::string_view table) {
  std::vector<const SchemaColumn*> out;
  for (const SchemaColumn& c : book_table(table).columns) {
    if (!c.rowid) out.push_back(&c);
  }
  return out;
}

// The field of TABLE named NAME; nullptr when there is none.
const SchemaColumn* field_named(std::string_view table, std::string_view name) {
  for (const SchemaColumn* c : fields_of(table)) {
    if (c->name == name) return c;
  }
  return nullptr;
}

// The names of the fields of TABLE, for a message: "id, F_Ini, F_Fin".
std::string field_names(std::string_view table) {
  std::string out;
  for (const SchemaColumn* c : fields_of(table)) out += (out.empty() ? "" : ", ") + c->name;
  return out;
}

// Whether FIELD is (a part of) the id of TABLE.
bool identifies(std::string_view table, const SchemaColumn& field) {
  if (!field.rowid && !field.key.empty()) return true;
  for (const std::string& constraint : book_table(table).constraints) {
    if (constraint.rfind("PRIMARY KEY (", 0) != 0) continue;
    const std::string names = ", " + constraint.substr(13, constraint.size() - 14) + ",";
    if (names.find(" " + field.name + ",") != std::string::npos) return true;
  }
  return false;
}

// One column of the file: its header, and the field it gives (nullptr: left out).
struct FileColumn {
  std::string header;
  const SchemaColumn* field = nullptr;
};

// Reads a CSV import: the header, then each row, cell by cell, into a
// scenario row for the table import.
class CsvRows {
 public:
  CsvRows(Book& book, const CsvForm& form)
      : form_(form),
        import_(
            book, form.table,
            [this](std::string_view, std::size_t row, std::string_view field) { return place(row, field); },
            form.update) {}

  // Takes the record CELLS, row ROW.
  void record(std::size_t row, std::vector<std::string>& cells) {
    if (row == 1) return header(cells);
    if (!header_ok_ || blank(cells)) return;
    if (cells.size() != columns_.size()) {
      import_.problem({row,
                       {},
                       {},
                       std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells") +
                           ", but the header has " + std::to_string(columns_.size()) + " columns",
                       {},
                       {}});
      return;
    }
    values_.clear();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (columns_[i].field) cell(row, i, cells[i]);
    }
    const std::size_t before = import_.details().size();
    import_.add(row, values_);
    // The problems of the row's own checks show their columns and cells.
    auto& details = import_.details();
    for (std::size_t k = before; k < details.size(); ++k) {
      const auto i = column_of(details[k].field);
      if (!i) continue;
      details[k].column = column_text(*i);
      details[k].value = cells[*i].substr(0, kValueBytes);
    }
  }

  // Ends the import: what went in, or every problem in row order.
  ImportReport finish(const std::optional<CsvStop>& stop,
                      const std::function<void(const ImportReport&)>& before_commit) {
    if (!saw_header_ && !stop) import_.problem({1, {}, "row 1", "no header row: the file is empty", {}, {}});
    if (stop) import_.problem({stop->row, {}, "row " + std::to_string(stop->row), stop->why, {}, {}});
    ImportReport report = import_.finish(before_commit);
    if (report.problems.empty()) return report;
    for (ImportProblem& p : report.details) {
      // The checks at the end (the loans' classes) name no column.
      if (p.column.empty() && !p.field.empty()) {
        if (const auto i = column_of(p.field)) p.column = column_text(*i);
      }
    }
    std::stable_sort(report.details.begin(), report.details.end(),
                     [](const ImportProblem& a, const ImportProblem& b) { return a.row < b.row; });
    report.problems.clear();
    for (const ImportProblem& p : report.details) report.problems.push_back(p.place + ": " + p.what);
    return report;
  }

 private:
  // How a problem names the place of FIELD of row ROW: "row 5, column C
  // (Fecha)"; a field without a column by its name, "row 5, PRESTAMO".
  std::string place(std::size_t row, std::string_view field) const {
    std::string out = "row " + std::to_string(row);
    if (field.empty()) return out;
    const auto i = column_of(field);
    return out + ", " + (i ? "column " + column_text(*i) : std::string(field));
  }

  // The column of the file that gives FIELD, if one does.
  std::optional<std::size_t> column_of(std::string_view field) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].field && columns_[i].field->name == field) return i;
    }
    return std::nullopt;
  }

  // The column at I as a problem names it: its letters and header, "C (Fecha)".
  std::string column_text(std::size_t i) const {
    return column_letters(i) + " (" + name_of(i < columns_.size() ? columns_[i].header : std::string()) + ")";
  }

  // Reads the header CELLS: each column's field.
  void header(const std::vector<std::string>& cells) {
    saw_header_ = true;
    header_ok_ = true;
    std::set<std::string> given;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::string& name = cells[i];
      const std::string column = column_letters(i) + " (" + name_of(name) + ")";
      const auto header_problem = [&](const std::string& what) {
        import_.problem({1, {}, "row 1, column " + column, what, name.substr(0, kValueBytes), column});
        header_ok_ = false;
      };
      FileColumn c{name, nullptr};
      const auto mapped = std::find_if(form_.columns.begin(), form_.columns.end(),
                                       [&](const ColumnName& m) { return m.header == name; });
      const std::string field = mapped != form_.columns.end() ? mapped->field : name;
      if (field != "-") {
        c.field = field_named(form_.table, field);
        if (!c.field) {
          header_problem(in_quotes(name) + " is no field of " + form_.table +
                         (form_.columns.empty() ? "" : " and not in the column map") + " (the fields: " +
                         field_names(form_.table) + "; \"-\" in the column map leaves a column out)");
        } else if (!given.insert(field).second) {
          header_problem("a second column for " + field);
        }
      }
      columns_.push_back(std::move(c));
    }
    for (const SchemaColumn* f : fields_of(form_.table)) {
      const bool required = form_.update ? identifies(form_.table, *f) : f->not_null && f->fallback.empty();
      if (required && !given.count(f->name)) {
        import_.problem({1, {}, "row 1", "no column for " + f->name + ", which every row needs", {}, {}});
        header_ok_ = false;
      }
    }
  }

  // Reads TEXT, the cell of row ROW in column I, into values_ in the form of
  // the column's field; false, with the problem noted, when it is not in
  // that form.
  bool cell(std::size_t row, std::size_t i, const std::string& text) {
    const SchemaColumn& field = *columns_[i].field;
    // The header names each field once at most: each goes last, unlooked for.
    auto& values = values_.get_ref<Json::object_t&>();
    const auto bad = [&](const std::string& why) {
      import_.problem(
          {row, field.name, {}, shown_cell(text) + " is " + why, text.substr(0, kValueBytes), column_text(i)});
      return false;
    };
    // With updates, an empty cell leaves its field as it is.
    if (form_.update && text.empty()) return true;
    switch (field.form) {
      case Form::kText:
      case Form::kFixed: values.emplace_back(field.name, text); return true;
      case Form::kReal: {
        if (text.empty()) return true;
        const auto v = parse_form_number(text, form_.decimal);
        if (!v) return bad("no number of the form " + number_form_text(form_.decimal));
        values.emplace_back(field.name, *v);
        return true;
      }
      case Form::kWhole: {
        if (text.empty()) return true;
        const auto v = parse_form_whole(text);
        if (!v) return bad("no whole number");
        values.emplace_back(field.name, *v);
        return true;
      }
      case Form::kDate: {
        if (text.empty()) return true;
        const auto day = parse_form_date(text, form_.dates);
        if (!day) return bad("no date of the form " + date_form_text(form_.dates));
        values.emplace_back(field.name, iso_date(*day));
        return true;
      }
    }
    return true;
  }

  // The most bytes of a cell a problem keeps.
  static constexpr std::size_t kValueBytes = 40;

  const CsvForm& form_;
  TableImport import_;
  std::vector<FileColumn> columns_;
  Json values_ = Json::object();
  bool saw_header_ = false;
  bool header_ok_ = false;
};

}  // namespace

std::vector<TemplateCell> template_row(std::string_view table, Book* book) {
  std::vector<TemplateCell> out;
  for (const SchemaColumn* c : fields_of(table)) {
    TemplateCell cell{c->name, c->form, {}};
    switch (c->form) {
      case Form::kText:
      case Form::kFixed:
        if (identifies(table, *c)) cell.example = "EXAMPLE-1";
        break;
      case Form::kReal:
      case Form::kWhole: cell.example = "0"; break;
      case Form::kDate: cell.example = "2026-01-31"; break;
    }
    out.push_back(std::move(cell));
  }
  if (table == "loans" && book) {
    const auto classes = book->loan_classes();
    for (TemplateCell& cell : out) {
      if (cell.field == "CODIGO" && !classes.empty()) cell.example = classes.front().CODIGO;
    }
  }
  return out;
}

std::string column_letters(std::size_t index) {
  std::string out;
  for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26)
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

std::string shown_cell(std::string_view cell) {
  constexpr std::size_t kShown = 40;
  if (cell.size() <= kShown) return in_quotes(cell);
  std::size_t cut = kShown;
  // Back to the start of a UTF-8 character.
  while (cut > 0 && (static_cast<unsigned char>(cell[cut]) & 0xC0) == 0x80) --cut;
  return in_quotes(cell.substr(0, cut)) + "...";
}

std::vector<ColumnName> read_column_map(const ReadBytes& read, std::string_view table, std::string_view map_name,
                                        std::vector<std::string>& problems) {
  std::vector<ColumnName> out;
  std::set<std::string> headers;
  const std::string name = name_of(map_name);
  CsvRecords records([&](std::size_t row, std::vector<std::string>& cells) {
    if (blank(cells)) return;
    const std::string at = name + " row " + std::to_string(row) + ": ";
    if (cells.size() != 2) {
      problems.push_back(at + std::to_string(cells.size()) +
                         " cells; each row of a column map is two: the file's header, the field (or \"-\")");
      return;
    }
    if (cells[1] != "-" && !field_named(table, cells[1])) {
      problems.push_back(at + in_quotes(cells[1]) + " is no field of " + std::string(table) +
                         " (the fields: " + field_names(table) + ")");
      return;
    }
    if (!headers.insert(cells[0]).second) {
      problems.push_back(at + in_quotes(cells[0]) + " is mapped twice");
      return;
    }
    out.push_back({cells[0], cells[1]});
  });
  if (auto stop = records.read(read, std::uint64_t{1} << 20))
    problems.push_back(name + " row " + std::to_string(stop->row) + ": " + stop->why);
  return out;
}

ImportReport import_csv(Book& book, const CsvForm& form, const ReadBytes& read, std::uint64_t max_bytes,
                        const std::function<void(const ImportReport&)>& before_commit) {
  CsvRows rows(book, form);
  CsvRecords records([&](std::size_t row, std::vector<std::string>& cells) { rows.record(row, cells); });
  return rows.finish(records.read(read, max_bytes), before_commit);
}

}  // namespace zendra::workbench
