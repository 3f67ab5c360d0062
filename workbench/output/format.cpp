// SPDX-License-Identifier: Apache-2.0
// Table, CSV and JSON results, spooled to temporary files.
#include "workbench/output/format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "workbench/text/error.h"
#include "workbench/output/html.h"
#include "workbench/text/values.h"

namespace zendra::workbench {

std::string format_names() {
  std::string names;
  const auto& all = formats();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) names += i + 1 == all.size() ? " or " : ", ";
    names += all[i].name;
  }
  return names;
}

Format format_named(std::string_view name) {
  for (const FormatEntry& f : formats()) {
    if (f.name == name) return f.format;
  }
  bad_input("no format " + in_quotes(name) + " (" + format_names() + ")");
}

// ---- Spool ------------------------------------------------------------------
namespace {
constexpr std::size_t kChunk = std::size_t{1} << 18;  // 256 KiB
}

Spool::Spool() : file_(std::tmpfile()) {
  if (!file_) failed(std::string("cannot make a temporary file: ") + std::strerror(errno));
}

Spool::~Spool() { std::fclose(file_); }

void Spool::put(std::string_view text) {
  pending_.append(text);
  if (pending_.size() >= kChunk) flush();
}

void Spool::put_field(std::string_view text, std::uint32_t number) {
  const std::uint32_t head[2] = {static_cast<std::uint32_t>(text.size()), number};
  pending_.append(reinterpret_cast<const char*>(head), sizeof head);
  put(text);
}

void Spool::flush() {
  if (pending_.empty()) return;
  if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size()) {
    cannot_write("a temporary file", errno);
  }
  pending_.clear();
}

void Spool::rewind() {
  flush();
  std::fflush(file_);
  std::rewind(file_);
  chunk_.clear();
  chunk_at_ = 0;
}

bool Spool::ensure(std::size_t n) {
  if (chunk_.size() - chunk_at_ >= n) return true;
  // Order matters: what is left moves to the front before more is read after it.
  chunk_.erase(0, chunk_at_);
  chunk_at_ = 0;
  const std::size_t kept = chunk_.size();
  chunk_.resize(kept + std::max(n, kChunk));
  chunk_.resize(kept + std::fread(chunk_.data() + kept, 1, chunk_.size() - kept, file_));
  return chunk_.size() >= n;
}

bool Spool::get_field(std::string_view& text, std::uint32_t& number) {
  std::uint32_t head[2];
  if (!ensure(sizeof head)) return false;
  std::memcpy(head, chunk_.data() + chunk_at_, sizeof head);
  chunk_at_ += sizeof head;
  if (!ensure(head[0])) return false;
  text = std::string_view(chunk_.data() + chunk_at_, head[0]);
  number = head[1];
  chunk_at_ += head[0];
  return true;
}

void Spool::copy_to(std::FILE* out) {
  rewind();
  std::string buffer(kChunk, '\0');
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file_)) > 0) std::fwrite(buffer.data(), 1, n, out);
}

// ---- Totals -----------------------------------------------------------------

void Totals::add(std::string_view concept_code, double value) {
  auto t = std::find_if(totals_.begin(), totals_.end(), [&](const Total& x) { return x.concept_code == concept_code; });
  if (t == totals_.end()) t = totals_.insert(totals_.end(), Total{std::string(concept_code), 0, 0, {}});
  ++t->entries;
  t->sum.add(value);
  t->value = t->sum.value();
}

// ---- cells ------------------------------------------------------------------

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_number(double value) {
  if (!(value - value == 0)) return "null";  // NaN or an infinity
  return exact_real(value);
}

std::string csv_field(std::string_view text) {
  std::string out;
  append_csv_field(out, text);
  return out;
}

void append_csv_field(std::string& out, std::string_view text) {
  // A text a spreadsheet would take for a formula starts with a quote mark,
  // which it shows as text.
  const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
  if (formula) {
    std::string neutral = "'";
    neutral.append(text);
    append_csv_field(out, neutral);
    return;
  }
  const bool plain = text.find_first_of(",\"\r\n") == std::string_view::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) {
    out.append(text);
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string cell(std::string_view text) {
  std::string out;
  char escape[16];
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    if (!c.valid || c.code_point < 0x20 || c.code_point == 0x7f) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += escape;
    } else if (escaped_on_terminal(c.code_point)) {
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(c.code_point));
      out += escape;
    } else {
      out.append(text, i, c.bytes);
    }
    i += c.bytes;
  }
  return out;
}

// ---- TableSpool -------------------------------------------------------------
namespace {

// The bytes of a number cell before its decimal point: all of them when it
// has none.
std::size_t whole_part(std::string_view text) { return std::min(text.find('.'), text.size()); }

}  // namespace

TableSpool::TableSpool(std::vector<std::string> header, std::vector<bool> right)
    : header_(std::move(header)), right_(std::move(right)) {
  for (const auto& h : header_) widths_.push_back(display_width(h));
  whole_widths_.assign(header_.size(), 0);
  fraction_widths_.assign(header_.size(), 0);
}

void TableSpool::row(std::initializer_list<std::string_view> cells) {
  std::size_t i = 0;
  for (const std::string_view c : cells) {
    // One pass: whether the cell is printable ASCII, as most are, which
    // goes as it is and takes a column a byte.
    bool ascii = true;
    for (const char ch : c) {
      const auto byte = static_cast<unsigned char>(ch);
      ascii = ascii && byte >= 0x20 && byte < 0x7f;
    }
    std::string_view shown = c;
    std::size_t width = c.size();
    if (!ascii) {
      shown_ = cell(c);
      shown = shown_;
      width = display_width(shown);
    }
    // The last column is never padded; any other is cut to its cap.
    if (width > kCellCap && i + 1 < header_.size()) {
      if (shown.data() != shown_.data()) shown_.assign(shown);
      shown_.resize(prefix_within(shown_, kCellCap - 1));
      shown_ += "\u2026";
      shown = shown_;
      width = display_width(shown_);
    }
    widths_[i] = std::max(widths_[i], width);
    if (right_[i]) {
      const std::size_t whole = display_width(shown.substr(0, whole_part(shown)));
      whole_widths_[i] = std::max(whole_widths_[i], whole);
      fraction_widths_[i] = std::max(fraction_widths_[i], width - whole);
    }
    spool_.put_field(shown, static_cast<std::uint32_t>(width));
    ++i;
  }
  ++rows_;
}

void TableSpool::write(std::FILE* out) {
  const std::size_t columns = header_.size();
  for (std::size_t i = 0; i < columns; ++i) {
    if (right_[i]) widths_[i] = std::max(widths_[i], whole_widths_[i] + fraction_widths_[i]);
  }
  // Lines gather in memory and go out 256 KiB at a time.
  std::string lines;
  // LEFT and RIGHT: the spaces before and after TEXT; the last column gets
  // none after.
  auto put = [&](std::size_t i, std::string_view text, std::size_t left, std::size_t right) {
    if (i) lines += "  ";
    lines.append(left, ' ');
    lines += text;
    if (i + 1 < columns) lines.append(right, ' ');
  };
  auto end_line = [&] {
    lines += '\n';
    if (lines.size() >= kChunk) {
      std::fwrite(lines.data(), 1, lines.size(), out);
      lines.clear();
    }
  };
  for (std::size_t i = 0; i < columns; ++i) {
    const std::size_t pad = widths_[i] - display_width(header_[i]);
    put(i, header_[i], right_[i] ? pad : 0, right_[i] ? 0 : pad);
  }
  end_line();
  spool_.rewind();
  std::string_view text;
  std::uint32_t width = 0;
  for (std::int64_t r = 0; r < rows_; ++r) {
    // Order matters: a cell's view lasts only until the next read, so each
    // goes into the line before the next is read.
    for (std::size_t i = 0; i < columns; ++i) {
      spool_.get_field(text, width);
      if (!right_[i]) {
        put(i, text, 0, widths_[i] - width);
        continue;
      }
      // Every cell's point sits the column's fraction width from its right edge.
      const std::string_view whole_text = text.substr(0, whole_part(text));
      const std::size_t whole = text.size() == width ? whole_text.size() : display_width(whole_text);
      put(i, text, widths_[i] - fraction_widths_[i] - whole, fraction_widths_[i] - (width - whole));
    }
    end_line();
  }
  std::fwrite(lines.data(), 1, lines.size(), out);
}

// ---- sinks ------------------------------------------------------------------
namespace {

class TableSink final : public ResultSink {
 public:
  TableSink(std::string_view period, std::string_view type, bool with_trace)
      : period_(period), type_(type), with_trace_(with_trace) {}

  void deduction(std::string_view prestamo, std::string_view empleado, std::string_view concepto,
                 double valor) override {
    value_.clear();
    append_plain_real(value_, valor);
    deductions_.row({prestamo, empleado, concepto, value_});
    totals_.add(concepto, valor);
  }
  void loan(std::string_view prestamo, std::int32_t f_ult_int, std::int32_t per_i, bool filled) override {
    if (filled) filled_.row({prestamo, iso_date(f_ult_int), std::to_string(per_i)});
  }
  void trace(std::string_view prestamo, std::string_view texto) override {
    if (with_trace_) trace_.row({prestamo, texto});
  }
  void write(std::FILE* out) override {
    std::fprintf(out, "Period %s, payroll type %s\n\n", cell(period_).c_str(), cell(type_).c_str());
    if (deductions_.rows()) {
      deductions_.write(out);
    } else {
      std::fputs("No deductions.\n", out);
    }
    TableSpool totals({"Concepto", "Entries", "Valor"}, {false, true, true});
    for (const auto& t : totals_.all()) totals.row({t.concept_code, std::to_string(t.entries), plain_real(t.value)});
    if (totals.rows()) {
      std::fputs("\nTotals\n", out);
      totals.write(out);
    }
    if (filled_.rows()) {
      std::fputs("\nLoan fields filled in\n", out);
      filled_.write(out);
    }
    if (with_trace_ && trace_.rows()) {
      std::fputs("\nTrace\n", out);
      trace_.write(out);
    }
  }

 private:
  std::string period_, type_;
  bool with_trace_;
  TableSpool deductions_{{"PRESTAMO", "EMPLEADO", "Concepto", "Valor"}, {false, false, false, true}};
  TableSpool filled_{{"PRESTAMO", "F_Ult_Int", "Per_I"}, {false, false, true}};
  TableSpool trace_{{"PRESTAMO", "Texto"}, {false, false}};
  Totals totals_;
  std::string value_;
};

class CsvSink final : public ResultSink {
 public:
  void deduction(std::string_view prestamo, std::string_view empleado, std::string_view concepto,
                 double valor) override {
    line_.clear();
    append_csv_field(line_, prestamo);
    line_ += ',';
    append_csv_field(line_, empleado);
    line_ += ',';
    append_csv_field(line_, concepto);
    line_ += ',';
    append_exact_real(line_, valor);
    line_ += '\n';
    rows_.put(line_);
  }
  void loan(std::string_view, std::int32_t, std::int32_t, bool) override {}
  void trace(std::string_view, std::string_view) override {}
  void write(std::FILE* out) override {
    std::fputs("PRESTAMO,EMPLEADO,Concepto,Valor\n", out);
    rows_.copy_to(out);
  }

 private:
  Spool rows_;
  std::string line_;
};

class JsonSink final : public ResultSink {
 public:
  JsonSink(std::string_view period, std::string_view type) : period_(period), type_(type) {}

  void deduction(std::string_view prestamo, std::string_view empleado, std::string_view concepto,
                 double valor) override {
    element(deductions_, deduction_count_,
            "{\"PRESTAMO\": " + json_string(prestamo) + ", \"EMPLEADO\": " + json_string(empleado) +
                ", \"Concepto\": " + json_string(concepto) + ", \"Valor\": " + json_number(valor) + "}");
    totals_.add(concepto, valor);
  }
  void loan(std::string_view prestamo, std::int32_t f_ult_int, std::int32_t per_i, bool) override {
    const std::string date = f_ult_int > 0 ? json_string(iso_date(f_ult_int)) : "null";
    element(loans_, loan_count_,
            "{\"PRESTAMO\": " + json_string(prestamo) + ", \"F_Ult_Int\": " + date +
                ", \"Per_I\": " + std::to_string(per_i) + "}");
  }
  void trace(std::string_view prestamo, std::string_view texto) override {
    element(trace_, trace_count_,
            "{\"PRESTAMO\": " + json_string(prestamo) + ", \"Texto\": " + json_string(texto) + "}");
  }
  void write(std::FILE* out) override {
    std::fprintf(out, "{\n  \"period\": %s,\n  \"type\": %s,\n", json_string(period_).c_str(),
                 json_string(type_).c_str());
    array(out, "deductions", deductions_, deduction_count_);
    std::fputs(",\n", out);
    array(out, "loans", loans_, loan_count_);
    std::fputs(",\n", out);
    array(out, "trace", trace_, trace_count_);
    std::fputs(",\n  \"totals\": {", out);
    bool first = true;
    for (const auto& t : totals_.all()) {
      std::fprintf(out, "%s%s: %s", first ? "" : ", ", json_string(t.concept_code).c_str(),
                   json_number(t.value).c_str());
      first = false;
    }
    std::fputs("}\n}\n", out);
  }

 private:
  static void element(Spool& spool, std::int64_t& count, const std::string& text) {
    spool.put(count++ ? ",\n    " : "\n    ");
    spool.put(text);
  }
  static void array(std::FILE* out, const char* key, Spool& spool, std::int64_t count) {
    std::fprintf(out, "  \"%s\": [", key);
    spool.copy_to(out);
    std::fputs(count ? "\n  ]" : "]", out);
  }

  std::string period_, type_;
  Spool deductions_, loans_, trace_;
  std::int64_t deduction_count_ = 0, loan_count_ = 0, trace_count_ = 0;
  Totals totals_;
};

}  // namespace

const std::vector<FormatEntry>& formats() {
  static const std::vector<FormatEntry> all = {
      {Format::kTable, "table", "aligned columns and the totals",
       [](std::string_view period, std::string_view type, bool with_trace) -> std::unique_ptr<ResultSink> {
         return std::make_unique<TableSink>(period, type, with_trace);
       }},
      {Format::kCsv, "csv", "the deductions, values exact",
       [](std::string_view, std::string_view, bool) -> std::unique_ptr<ResultSink> {
         return std::make_unique<CsvSink>();
       }},
      {Format::kJson, "json", "everything, values exact",
       [](std::string_view period, std::string_view type, bool) -> std::unique_ptr<ResultSink> {
         return std::make_unique<JsonSink>(period, type);
       }},
      // A page without the book's findings and explanations; run and report
      // make the full page themselves (workbench/html_report.h).
      {Format::kHtml, "html", "one page to open in a browser",
       [](std::string_view, std::string_view, bool) { return make_html_sink({}); }},
  };
  return all;
}

std::unique_ptr<ResultSink> make_sink(Format format, std::string_view period, std::string_view type, bool with_trace) {
  for (const FormatEntry& f : formats()) {
    if (f.format == format) return f.sink(period, type, with_trace);
  }
  return nullptr;
}

}  // namespace zendra::workbench
