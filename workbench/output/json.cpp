// SPDX-License-Identifier: Apache-2.0
// The JSON format: everything, values exact.
//
// The layout (one element a line, ", " and ": " between the parts of an
// element) is written here; the strings are nlohmann-json's, and the numbers
// the shortest text that reads back as the same double (std::to_chars).
// nlohmann-json's own dump gives neither the layout nor these numbers: it
// writes no space after a comma or colon on one line, and a whole double as
// "180.0" where the format has "180".
#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "workbench/output/escape.h"
#include "workbench/output/spool.h"
#include "workbench/output/writers.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

// A run's deductions, loans, trace lines and totals.
class JsonRun final : public ResultSink {
 public:
  JsonRun(std::string_view period, std::string_view type, std::optional<RunState> state)
      : period_(period), type_(type), state_(std::move(state)) {
    for (std::size_t i = 0; i < std::size(kDeductionColumns); ++i) {
      std::string& head = column_heads_[i];
      head = i == 0 ? "{" : ", ";
      append_json_string(head, kDeductionColumns[i].name);
      head += ": ";
    }
  }

  void deduction(const DeductionRow& row) override {
    start(deduction_count_);
    for (std::size_t i = 0; i < std::size(kDeductionColumns); ++i) {
      const DeductionColumn& c = kDeductionColumns[i];
      line_ += column_heads_[i];
      if (c.amount()) {
        append_json_number(line_, row.Valor);
      } else {
        append_json_string(line_, row.*c.text);
      }
    }
    line_ += '}';
    deductions_.put(line_);
    totals_.add(row.Concepto, row.Valor);
  }
  void loan(std::string_view prestamo, std::int32_t f_ult_int, std::int32_t per_i, bool) override {
    start(loan_count_);
    line_ += "{\"PRESTAMO\": ";
    append_json_string(line_, prestamo);
    line_ += ", \"F_Ult_Int\": ";
    if (f_ult_int > 0) {
      append_json_string(line_, iso_date(f_ult_int));
    } else {
      line_ += "null";
    }
    line_ += ", \"Per_I\": ";
    line_ += std::to_string(per_i);
    line_ += '}';
    loans_.put(line_);
  }
  void trace(std::string_view prestamo, std::string_view texto) override {
    start(trace_count_);
    line_ += "{\"PRESTAMO\": ";
    append_json_string(line_, prestamo);
    line_ += ", \"Texto\": ";
    append_json_string(line_, texto);
    line_ += '}';
    trace_.put(line_);
  }
  void write(std::FILE* out) override {
    std::fprintf(out, "{\n  \"period\": %s,\n  \"type\": %s,\n", json_string(period_).c_str(),
                 json_string(type_).c_str());
    if (state_) {
      // "since" is null for a run never closed; "reason" is a reopened run's.
      const RunState& s = *state_;
      std::fprintf(out, "  \"state\": {\"closed\": %s, \"since\": %s, \"reason\": %s},\n", s.closed ? "true" : "false",
                   s.since.empty() ? "null" : json_string(s.since).c_str(),
                   s.closed || s.since.empty() ? "null" : json_string(s.reason).c_str());
    }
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
  // Starts in line_ the next element of an array of COUNT elements so far:
  // what parts it from the one before.
  void start(std::int64_t& count) { line_.assign(count++ ? ",\n    " : "\n    "); }
  static void array(std::FILE* out, const char* key, Spool& spool, std::int64_t count) {
    std::fprintf(out, "  \"%s\": [", key);
    spool.copy_to(out);
    std::fputs(count ? "\n  ]" : "]", out);
  }

  std::string period_, type_;
  std::optional<RunState> state_;
  Spool deductions_, loans_, trace_;
  std::int64_t deduction_count_ = 0, loan_count_ = 0, trace_count_ = 0;
  Totals totals_;
  std::string line_;  // the element being made, its room kept from one to the next
  // What goes before each column's value in a deduction: "{" or ", ", the
  // column's name and ": ".
  std::array<std::string, std::size(kDeductionColumns)> column_heads_;
};

class JsonCompare final : public CompareSink {
 public:
  void row(std::string_view prestamo, std::string_view empleado, const CompareRow& r) override {
    const auto value = [this](const std::optional<double>& v) {
      if (v) {
        append_json_number(line_, *v);
      } else {
        line_ += "null";
      }
    };
    line_.assign(count_++ ? ",\n    " : "\n    ");
    line_ += "{\"PRESTAMO\": ";
    append_json_string(line_, prestamo);
    line_ += ", \"EMPLEADO\": ";
    append_json_string(line_, empleado);
    line_ += ", \"Concepto\": ";
    append_json_string(line_, r.Concepto);
    line_ += ", \"from\": ";
    value(r.from);
    line_ += ", \"to\": ";
    value(r.to);
    line_ += ", \"change\": ";
    append_json_number(line_, r.change());
    line_ += ", \"status\": ";
    append_json_string(line_, status_name(r.status));
    line_ += ", \"reason\": ";
    if (r.reason.empty()) {
      line_ += "null";
    } else {
      append_json_string(line_, r.reason);
    }
    line_ += '}';
    rows_.put(line_);
  }
  void write(std::FILE* out, const CompareHeading& h, const std::vector<ConceptTotal>& totals) override {
    std::fprintf(out, "{\n  \"from\": %s,\n  \"to\": %s,\n  \"type\": %s,\n  \"rows\": [",
                 json_string(h.from.period).c_str(), json_string(h.to.period).c_str(), json_string(h.type).c_str());
    rows_.copy_to(out);
    std::fputs(count_ ? "\n  ],\n  \"totals\": {" : "],\n  \"totals\": {", out);
    bool first = true;
    for (const auto& c : totals) {
      std::fprintf(out, "%s\n    %s: {\"from\": %s, \"to\": %s, \"change\": %s}", first ? "" : ",",
                   json_string(c.Concepto).c_str(), json_number(c.from).c_str(), json_number(c.to).c_str(),
                   json_number(c.change()).c_str());
      first = false;
    }
    std::fputs(totals.empty() ? "}\n}\n" : "\n  }\n}\n", out);
  }

 private:
  Spool rows_;
  std::int64_t count_ = 0;
  std::string line_;  // the row being made, its room kept from one to the next
};

}  // namespace

std::unique_ptr<ResultSink> make_json_sink(const RunOutput& run) {
  return std::make_unique<JsonRun>(run.period, run.type, run.state);
}

std::unique_ptr<CompareSink> make_json_compare(int /*decimals: values exact*/) {
  return std::make_unique<JsonCompare>();
}

}  // namespace zendra::workbench
