// SPDX-License-Identifier: Apache-2.0
// `zendra report --by`: the register of a stored run, its deductions totalled
// per concept code as posted and kind (interest or insurance, as the run
// stored it), and per loan class or employee, with the count of loans.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "workbench/book/book.h"
#include "workbench/book/runs.h"
#include "workbench/book/schema.h"
#include "workbench/commands/commands.h"
#include "workbench/output/listing.h"

namespace zendra::workbench {

const std::vector<GroupingName>& groupings() {
  static const std::vector<GroupingName> all = {
      {"concept", Grouping::kConcept},
      {"class", Grouping::kClass},
      {"employee", Grouping::kEmployee},
  };
  return all;
}

std::string grouping_names() {
  std::string names;
  const auto& all = groupings();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) names += i + 1 == all.size() ? " or " : ", ";
    names += all[i].name;
  }
  return names;
}

namespace {

// One line of the register: the loans (by id) that have a deduction in it,
// its entries and their exact sum.
struct Group {
  std::set<std::int64_t> loans;
  std::int64_t entries = 0;
  ExactSum sum;
  // Adds the deduction D.
  void add(const StoredDeduction& d) {
    loans.insert(d.loan);
    ++entries;
    sum.add(d.Valor);
  }
};

// The register's first column for BY: its name, or empty for by concept.
std::string group_column(Grouping by) {
  switch (by) {
    case Grouping::kClass: return "CODIGO";
    case Grouping::kEmployee: return "EMPLEADO";
    default: return {};
  }
}

// The name of BY as --by gives it.
std::string grouping_name(Grouping by) {
  for (const GroupingName& g : groupings()) {
    if (g.grouping == by) return std::string(g.name);
  }
  return {};
}

// A register's deduction: its code as posted and its kind.
struct Posted {
  std::string Concepto;
  DeductionKind kind = DeductionKind::kInterest;
  bool operator==(const Posted&) const = default;
};

// The cells of a line: KEY (when the register has a group column), the
// concept and kind (POSTED; nullptr: the line of all), the loans, the
// entries, the total.
std::vector<Cell> line(bool keyed, const std::string& key, const Posted* posted, const Group& g) {
  std::vector<Cell> cells;
  if (keyed) cells.push_back(text_cell(key));
  cells.push_back(text_cell(posted ? posted->Concepto : std::string()));
  cells.push_back(text_cell(posted ? std::string(kind_name(posted->kind)) : std::string()));
  cells.push_back(count_cell(static_cast<std::int64_t>(g.loans.size())));
  cells.push_back(count_cell(g.entries));
  cells.push_back(sum_cell(g.sum));
  return cells;
}

}  // namespace

void report_register(Book& book, const ReportOptions& options, std::FILE* out, Notices& notices) {
  ReadSnapshot snapshot(book);  // one consistent view of the book
  const PeriodChoice choice = book.select_period(options.period);
  if (!choice.note.empty()) notices.notice(choice.note);
  const Period& period = choice.period;
  const PayrollType type = book.select_payroll_type(options.type);
  const std::int64_t run = stored_run(book, period.id, type.id).id;

  // Lines by group key and concept with kind; those in the order they first
  // came. A code that an interest and an insurance share gets a line each.
  std::map<std::pair<std::string, std::size_t>, Group> lines;
  std::vector<Posted> concepts;
  std::vector<Group> per_concept;
  Group all;
  // What it totals is what was stored, or nothing: the runs' references,
  // then each deduction and the loan it names as they are read.
  refuse_stray_run_rows(book);
  DeductionReader deductions(book, run, WithLoan::kNames, RowCheck::kValues);
  for (StoredDeduction d; deductions.next(d);) {
    const Posted posted{std::string(d.Concepto), d.kind};
    auto at = std::find(concepts.begin(), concepts.end(), posted);
    if (at == concepts.end()) {
      concepts.push_back(posted);
      per_concept.emplace_back();
      at = concepts.end() - 1;
    }
    const auto concept_index = static_cast<std::size_t>(at - concepts.begin());
    std::string key;
    if (options.by == Grouping::kClass) key = d.CODIGO;
    if (options.by == Grouping::kEmployee) key = d.EMPLEADO;
    if (options.by != Grouping::kConcept) lines[{key, concept_index}].add(d);
    per_concept[concept_index].add(d);
    all.add(d);
  }
  snapshot.finish();

  Listing listing;
  const std::string column = group_column(options.by);
  const bool keyed = !column.empty();
  listing.title = "Register of period " + period.id + ", payroll type " + type.id + ", by " + grouping_name(options.by);
  listing.sheet = "Register";
  listing.about = {{"period", period.id}, {"type", type.id}, {"by", grouping_name(options.by)}};
  if (keyed) listing.columns.push_back({column, CellKind::kText});
  listing.columns.push_back({"Concepto", CellKind::kText});
  listing.columns.push_back({"kind", CellKind::kText});
  listing.columns.push_back({"Loans", CellKind::kCount});
  listing.columns.push_back({"Entries", CellKind::kCount});
  listing.columns.push_back({"Valor", CellKind::kAmount});
  if (keyed) {
    for (const auto& [key, g] : lines) listing.rows.push_back(line(true, key.first, &concepts[key.second], g));
    for (std::size_t i = 0; i < concepts.size(); ++i)
      listing.totals.push_back(line(true, "", &concepts[i], per_concept[i]));
    listing.totals.push_back(line(true, "", nullptr, all));
  } else {
    for (std::size_t i = 0; i < concepts.size(); ++i)
      listing.rows.push_back(line(false, "", &concepts[i], per_concept[i]));
    listing.totals.push_back(line(false, "", nullptr, all));
  }
  // The totals' empty keys and the grand total's concept and kind read as
  // "all".
  for (auto& row : listing.totals) {
    for (std::size_t i = 0; i + 3 < row.size(); ++i) {
      if (row[i].text.empty()) row[i] = text_cell("all");
    }
  }
  write_listing(options.format, listing, options.decimals, out);
}

}  // namespace zendra::workbench
