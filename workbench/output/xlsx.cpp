// SPDX-License-Identifier: Apache-2.0
// The xlsx format: a spreadsheet a clerk opens without an import dialog.
// Every table is a sheet: a bold header row frozen in view, texts as texts
// (never formulas), counts and amounts as typed numbers (amounts shown to
// DECIMALS places, holding the full value), dates as dates (yyyy-mm-dd),
// the columns as wide as their widest cell. The totals follow the rows
// after an empty row, in bold.
//
// The library writes to a file name: the workbook is made in a private
// folder of its own (mkdtemp, mode 0700) and its bytes are then copied into
// the output write_output gives, so the output's own rules (a temporary
// beside the target renamed over it, never over a book) apply unchanged.
// A terminal is refused: a spreadsheet is no text to show.
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "workbench/files/temporaries.h"
#include "workbench/output/escape.h"
#include "workbench/output/journal_result.h"
#include "workbench/output/listing.h"
#include "workbench/output/money.h"
#include "workbench/output/spool.h"
#include "workbench/output/writers.h"
#include "workbench/text/error.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// The widest a column is made, in characters.
constexpr double kMaxColumnWidth = 60;

// A workbook in a private folder; its bytes go to an output once finished.
class Workbook {
 public:
  explicit Workbook(int decimals) : decimals_(decimals) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zendra-xlsx-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) failed("cannot make a folder for the spreadsheet: " + pattern);
    folder_ = pattern;
    path_ = folder_ + "/book.xlsx";
    slot_ = register_temporary(path_);
    lxw_workbook_options options{};
    options.tmpdir = folder_.data();
    book_ = workbook_new_opt(path_.c_str(), &options);
    if (book_ == nullptr) failed("cannot start the spreadsheet in " + folder_);
    bold_ = workbook_add_format(book_);
    format_set_bold(bold_);
    std::string money = "#,##0";
    if (decimals > 0) {
      money += '.';
      money.append(static_cast<std::size_t>(decimals), '0');
    }
    amount_ = workbook_add_format(book_);
    format_set_num_format(amount_, money.c_str());
    bold_amount_ = workbook_add_format(book_);
    format_set_num_format(bold_amount_, money.c_str());
    format_set_bold(bold_amount_);
    date_ = workbook_add_format(book_);
    format_set_num_format(date_, "yyyy-mm-dd");
  }
  ~Workbook() {
    if (book_ != nullptr) workbook_close(book_);  // nothing to keep: removed below
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    forget_temporary(slot_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  lxw_workbook* book() { return book_; }
  lxw_format* bold() { return bold_; }
  lxw_format* amount(bool total) { return total ? bold_amount_ : amount_; }
  lxw_format* date() { return date_; }
  int decimals() const { return decimals_; }

  // Closes the workbook and copies its bytes to OUT.
  void finish(std::FILE* out) {
    const lxw_error error = workbook_close(book_);
    book_ = nullptr;
    if (error != LXW_NO_ERROR) failed(std::string("cannot write the spreadsheet: ") + lxw_strerror(error));
    std::FILE* in = std::fopen(path_.c_str(), "rb");
    if (in == nullptr) failed("cannot read the spreadsheet back from " + path_);
    std::array<char, 1 << 16> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) std::fwrite(buffer.data(), 1, n, out);
    std::fclose(in);
  }

 private:
  int decimals_;
  std::string folder_, path_;
  int slot_ = -1;
  lxw_workbook* book_ = nullptr;
  lxw_format *bold_ = nullptr, *amount_ = nullptr, *bold_amount_ = nullptr, *date_ = nullptr;
};

// One sheet: the header row, frozen, then row after row; widths at the end.
class Sheet {
 public:
  Sheet(Workbook& book, const char* name, const std::vector<ListingColumn>& columns)
      : book_(book), sheet_(workbook_add_worksheet(book.book(), name)), widths_(columns.size(), 0) {
    for (std::size_t i = 0; i < columns.size(); ++i) text(i, columns[i].name, true);
    worksheet_freeze_panes(sheet_, 1, 0);
    row_ = 1;
  }
  ~Sheet() {
    for (std::size_t i = 0; i < widths_.size(); ++i) {
      const double width = std::min(kMaxColumnWidth, static_cast<double>(widths_[i]) + 2);
      worksheet_set_column(sheet_, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), width, nullptr);
    }
  }
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  // Writes TEXT, shown safely (control bytes and bytes that are no UTF-8 as
  // \xNN), into column COL of this row; bold in BOLD.
  void text(std::size_t col, std::string_view text, bool bold = false) {
    const std::string shown = cell(text);
    worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(col), shown.c_str(), bold ? book_.bold() : nullptr);
    widen(col, display_width(shown));
  }
  // Writes the whole number N into column COL.
  void count(std::size_t col, std::int64_t n, bool bold = false) {
    worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(col), static_cast<double>(n),
                           bold ? book_.bold() : nullptr);
    widen(col, std::to_string(n).size());
  }
  // Writes the amount VALUE into column COL.
  void amount(std::size_t col, double value, bool bold = false) {
    worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(col), value, book_.amount(bold));
    const std::string shown = money_text(value, book_.decimals());
    widen(col, shown.size() + shown.size() / 3);  // room for the thousands' separators
  }
  // Writes the date DAY_NUMBER (nothing for none) into column COL.
  void date(std::size_t col, std::int32_t day_number) {
    const std::string iso = iso_date(day_number);
    if (iso.size() != 10) return;
    lxw_datetime when{std::atoi(iso.substr(0, 4).c_str()),
                      std::atoi(iso.substr(5, 2).c_str()),
                      std::atoi(iso.substr(8, 2).c_str()),
                      0,
                      0,
                      0};
    worksheet_write_datetime(sheet_, row_, static_cast<lxw_col_t>(col), &when, book_.date());
    widen(col, iso.size());
  }
  // Moves to the next row; SKIP rows more left empty.
  void next_row(int skip = 0) { row_ += static_cast<lxw_row_t>(1 + skip); }

 private:
  void widen(std::size_t col, std::size_t width) {
    if (col < widths_.size()) widths_[col] = std::max(widths_[col], width);
  }
  Workbook& book_;
  lxw_worksheet* sheet_;
  std::vector<std::size_t> widths_;
  lxw_row_t row_ = 0;
};

// Refuses OUT when it is a terminal.
void refuse_terminal(std::FILE* out) {
  if (::isatty(::fileno(out))) bad_input("xlsx writes a spreadsheet file: name it with --output FILE");
}

// Writes the cells ROW of LISTING into SHEET, bold for totals.
void listing_row(Sheet& sheet, const Listing& listing, const std::vector<Cell>& row, bool total) {
  for (std::size_t i = 0; i < listing.columns.size(); ++i) {
    const Cell& c = row[i];
    if (c.empty) continue;
    switch (listing.columns[i].kind) {
      case CellKind::kText: sheet.text(i, c.text, total); break;
      case CellKind::kCount: sheet.count(i, c.count, total); break;
      case CellKind::kAmount: sheet.amount(i, c.amount.value(), total); break;
      case CellKind::kDate: sheet.date(i, c.day); break;
    }
  }
  sheet.next_row();
}

// The columns of a run's deductions.
std::vector<ListingColumn> deduction_columns() {
  std::vector<ListingColumn> columns;
  for (const DeductionColumn& c : kDeductionColumns) {
    columns.push_back({std::string(c.name), c.amount() ? CellKind::kAmount : CellKind::kText});
  }
  return columns;
}

// The totals per concept of a run.
const std::vector<ListingColumn> kRunTotals = {
    {"Concepto", CellKind::kText}, {"Entries", CellKind::kCount}, {"Valor", CellKind::kAmount}};

// A run's deductions and totals, as two sheets.
class XlsxRun final : public ResultSink {
  struct Row {
    std::array<std::string, std::size(kDeductionColumns)> texts;
    double Valor;
  };

 public:
  explicit XlsxRun(int decimals) : decimals_(decimals) {}
  void deduction(const DeductionRow& row) override {
    Row r{{}, row.Valor};
    for (std::size_t i = 0; i < r.texts.size(); ++i) {
      if (!kDeductionColumns[i].amount()) r.texts[i] = row.*kDeductionColumns[i].text;
    }
    rows_.push_back(std::move(r));
    totals_.add(row.Concepto, row.Valor);
  }
  void loan(std::string_view, std::int32_t, std::int32_t, bool) override {}
  void trace(std::string_view, std::string_view) override {}
  void write(std::FILE* out) override {
    refuse_terminal(out);
    Workbook book(decimals_);
    {
      Sheet sheet(book, "Deductions", deduction_columns());
      for (const Row& r : rows_) {
        for (std::size_t i = 0; i < r.texts.size(); ++i) {
          if (kDeductionColumns[i].amount()) {
            sheet.amount(i, r.Valor);
          } else {
            sheet.text(i, r.texts[i]);
          }
        }
        sheet.next_row();
      }
    }
    {
      Sheet sheet(book, "Totals", kRunTotals);
      for (const auto& t : totals_.all()) {
        sheet.text(0, t.concept_code);
        sheet.count(1, t.entries);
        sheet.amount(2, t.value);
        sheet.next_row();
      }
    }
    book.finish(out);
  }

 private:
  int decimals_;
  std::vector<Row> rows_;
  Totals totals_;
};

// A comparison's rows and totals, as two sheets.
class XlsxCompare final : public CompareSink {
  struct Row {
    std::string prestamo, empleado;
    CompareRow r;
  };

 public:
  explicit XlsxCompare(int decimals) : decimals_(decimals) {}
  void row(std::string_view prestamo, std::string_view empleado, const CompareRow& r) override {
    rows_.push_back({std::string(prestamo), std::string(empleado), r});
  }
  void write(std::FILE* out, const CompareHeading& /*heading*/, const std::vector<ConceptTotal>& totals) override {
    refuse_terminal(out);
    Workbook book(decimals_);
    {
      Sheet sheet(book, "Compare",
                  {{"PRESTAMO", CellKind::kText},
                   {"EMPLEADO", CellKind::kText},
                   {"Concepto", CellKind::kText},
                   {"from", CellKind::kAmount},
                   {"to", CellKind::kAmount},
                   {"change", CellKind::kAmount},
                   {"change %", CellKind::kAmount},
                   {"status", CellKind::kText},
                   {"reason", CellKind::kText}});
      for (const Row& row : rows_) {
        sheet.text(0, row.prestamo);
        sheet.text(1, row.empleado);
        sheet.text(2, row.r.Concepto);
        if (row.r.from) sheet.amount(3, *row.r.from);
        if (row.r.to) sheet.amount(4, *row.r.to);
        sheet.amount(5, row.r.change());
        if (const auto p = row.r.percent()) sheet.amount(6, *p);
        sheet.text(7, status_name(row.r.status));
        sheet.text(8, row.r.reason);
        sheet.next_row();
      }
    }
    {
      Sheet sheet(book, "Totals",
                  {{"Concepto", CellKind::kText},
                   {"from", CellKind::kAmount},
                   {"to", CellKind::kAmount},
                   {"change", CellKind::kAmount}});
      for (const ConceptTotal& t : totals) {
        sheet.text(0, t.Concepto);
        sheet.amount(1, t.from);
        sheet.amount(2, t.to);
        sheet.amount(3, t.change());
        sheet.next_row();
      }
    }
    book.finish(out);
  }

 private:
  int decimals_;
  std::vector<Row> rows_;
};

}  // namespace

void write_xlsx_listing(const Listing& listing, int decimals, std::FILE* out) {
  refuse_terminal(out);
  Workbook book(decimals);
  {
    Sheet sheet(book, listing.sheet.empty() ? "Sheet1" : listing.sheet.c_str(), listing.columns);
    for (const auto& row : listing.rows) listing_row(sheet, listing, row, false);
    if (!listing.totals.empty()) sheet.next_row(0);  // an empty row before the totals
    for (const auto& row : listing.totals) listing_row(sheet, listing, row, true);
  }
  book.finish(out);
}

void write_xlsx_journal(std::FILE* out, const JournalListing& journal) {
  Listing listing;
  listing.sheet = "Log";
  for (const JournalField& f : kJournalFields) listing.columns.push_back({f.name, CellKind::kText});
  for (const JournalRow& row : journal.rows) {
    std::vector<Cell> cells;
    cells.reserve(kJournalFields.size());
    for (const JournalField& f : kJournalFields) cells.push_back(text_cell(row.*f.value));
    listing.rows.push_back(std::move(cells));
  }
  write_xlsx_listing(listing, 0, out);
}

std::unique_ptr<ResultSink> make_xlsx_run(const RunOutput& run) { return std::make_unique<XlsxRun>(run.decimals); }

std::unique_ptr<CompareSink> make_xlsx_compare(int decimals) { return std::make_unique<XlsxCompare>(decimals); }

}  // namespace zendra::workbench
