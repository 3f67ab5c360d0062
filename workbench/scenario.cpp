// Scenario import and export.
//
// Import reads the JSON with a handler of its own, so that it can name the
// place of a number JSON cannot hold as a double (1e999) and of a key given
// twice, which a plain parse would stop at or pass over. The checks then run
// over the whole document, collecting every problem; the book is consulted
// (for ids already there and classes the loans name) inside the write
// transaction, and nothing is written unless no problem was found.
#include "workbench/scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "workbench/failure.h"
#include "workbench/output.h"
#include "workbench/values.h"

namespace zendra::workbench {
namespace {

using Json = nlohmann::ordered_json;

// ---- reading the document ---------------------------------------------------

// The number tokens of TEXT, each as its start and length, found outside
// strings. A text that is no JSON fails its parse anyway.
std::vector<std::pair<std::size_t, std::size_t>> number_tokens(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> tokens;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) continue;
    std::size_t end = i;
    while (end < text.size() && std::string_view("0123456789+-.eE").find(text[end]) != std::string_view::npos) ++end;
    tokens.emplace_back(i, end - i);
    i = end - 1;
  }
  return tokens;
}

// The numbers of TEXT too large for a double (1e999), by their ordinal among
// its number tokens, each replaced in TEXT by a 0 padded with spaces so that
// the parse goes on with every position where it was.
std::map<std::size_t, std::string> blank_huge_numbers(std::string& text) {
  std::map<std::size_t, std::string> huge;
  const auto tokens = number_tokens(text);
  for (std::size_t ordinal = 0; ordinal < tokens.size(); ++ordinal) {
    const auto [start, length] = tokens[ordinal];
    std::string token = text.substr(start, length);
    if (!std::isinf(std::strtod(token.c_str(), nullptr))) continue;
    text.replace(start, length, std::string(length, ' '));
    text[start] = '0';
    huge.emplace(ordinal, std::move(token));
  }
  return huge;
}

// Builds the document as nlohmann's own parser would, noting the places of
// the numbers too large for a double (which become discarded values) and of
// keys given twice in one object.
class DocumentReader {
 public:
  DocumentReader(std::vector<std::string>& problems, std::map<std::size_t, std::string> huge)
      : problems_(problems), huge_(std::move(huge)) {}

  Json& root() { return root_; }
  const std::string& syntax_error() const { return syntax_error_; }

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(std::int64_t value) { return number(Json(value)); }
  bool number_unsigned(std::uint64_t value) { return number(Json(value)); }
  bool number_float(double value, const std::string&) { return number(Json(value)); }
  bool string(std::string& value) { return add(Json(std::move(value))); }
  bool binary(Json::binary_t&) { return add(Json(Json::value_t::discarded)); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool key(std::string& key) {
    Frame& top = frames_.back();
    if (!top.keys.insert(key).second) problems_.push_back(child_place(top.place, key) + ": given twice");
    top.key = key;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    std::string message = error.what();
    if (message.rfind("[json.exception.", 0) == 0) message.erase(0, message.find("] ") + 2);
    syntax_error_ = message;
    return false;
  }

 private:
  struct Frame {
    Json* node;
    std::string place;
    std::string key;
    std::set<std::string> keys;
  };

  static std::string child_place(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
  }

  // The place of the value about to be added.
  std::string next_place() const {
    if (frames_.empty()) return "scenario";
    const Frame& top = frames_.back();
    if (top.node->is_array()) return top.place + "[" + std::to_string(top.node->size()) + "]";
    return child_place(top.place, top.key);
  }

  // Adds VALUE where the document is now; returns where it went.
  Json* put(Json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& top = frames_.back();
    if (top.node->is_array()) {
      top.node->push_back(std::move(value));
      return &top.node->back();
    }
    Json& slot = (*top.node)[top.key];
    slot = std::move(value);
    return &slot;
  }
  bool add(Json value) {
    put(std::move(value));
    return true;
  }
  bool open(Json container) {
    // Order matters: the place is taken before the container goes in.
    std::string place = frames_.empty() ? std::string() : next_place();
    Json* node = put(std::move(container));
    frames_.push_back({node, std::move(place), {}, {}});
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }
  bool number(Json value) {
    const auto huge = huge_.find(numbers_++);
    if (huge != huge_.end()) {
      problems_.push_back(next_place() + ": " + huge->second + " is no finite number");
      return add(Json(Json::value_t::discarded));
    }
    return add(std::move(value));
  }
  std::vector<std::string>& problems_;
  std::map<std::size_t, std::string> huge_;
  std::size_t numbers_ = 0;
  Json root_;
  std::vector<Frame> frames_;
  std::string syntax_error_;
};

// ---- checking fields --------------------------------------------------------

const char* kind_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a text";
    case Json::value_t::boolean: return "true or false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "nothing readable";
  }
}

// A field's place and value (null when the field is left out).
struct Field {
  const Json* value;
  std::string place;
};

class Checker {
 public:
  explicit Checker(std::vector<std::string>& problems) : problems_(problems) {}

  void problem(const std::string& place, const std::string& what) { problems_.push_back(place + ": " + what); }
  std::size_t count() const { return problems_.size(); }

  // The text of FIELD: "" when left out; nothing, with a problem noted, when
  // it is no text, holds a NUL or does not fit ROOM (0: any length).
  std::optional<std::string> text(const Field& f, std::size_t room) {
    if (!f.value) return std::string();
    if (f.value->is_discarded()) return std::nullopt;
    if (!f.value->is_string()) return wrong(f, "a text");
    const auto& t = f.value->get_ref<const std::string&>();
    if (t.find('\0') != std::string::npos) {
      problem(f.place, "holds a NUL character, which no host text can hold");
      return std::nullopt;
    }
    if (room && t.size() > room) {
      const bool ascii = display_width(t) == t.size();
      problem(f.place, std::to_string(t.size()) + (ascii ? " characters" : " bytes of UTF-8") + ", at most " +
                           std::to_string(room) + " fit");
      return std::nullopt;
    }
    return t;
  }

  // The same, for an id that must not be empty.
  std::optional<std::string> id(const Field& f, std::size_t room, const char* row) {
    auto t = text(f, room);
    if (t && t->empty()) {
      problem(f.place, std::string(f.value ? "empty" : "missing") + "; every " + row + " needs one");
      return std::nullopt;
    }
    return t;
  }

  // The real of FIELD: 0 when left out.
  std::optional<double> real(const Field& f) {
    if (!f.value) return 0.0;
    if (f.value->is_discarded()) return std::nullopt;
    if (!f.value->is_number()) return wrong(f, "a number");
    return f.value->get<double>();
  }

  // The whole number of FIELD: 0 when left out; it must fit 32 bits.
  std::optional<std::int32_t> whole(const Field& f) {
    if (!f.value) return 0;
    if (f.value->is_discarded()) return std::nullopt;
    if (!f.value->is_number()) return wrong(f, "a whole number");
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    const std::string shown = f.value->dump();
    if (f.value->is_number_unsigned()) {
      if (f.value->get<std::uint64_t>() > static_cast<std::uint64_t>(kMax)) return out_of_range(f, shown);
      return static_cast<std::int32_t>(f.value->get<std::uint64_t>());
    }
    if (f.value->is_number_integer()) {
      const auto v = f.value->get<std::int64_t>();
      if (v < kMin || v > kMax) return out_of_range(f, shown);
      return static_cast<std::int32_t>(v);
    }
    const double v = f.value->get<double>();
    if (v != std::trunc(v)) {
      problem(f.place, shown + " is no whole number");
      return std::nullopt;
    }
    if (v < kMin || v > kMax) return out_of_range(f, shown);
    return static_cast<std::int32_t>(v);
  }

  // The day number of FIELD: 0 when left out or null.
  std::optional<std::int32_t> date(const Field& f) {
    if (!f.value || f.value->is_null()) return 0;
    if (f.value->is_discarded()) return std::nullopt;
    if (!f.value->is_string()) return wrong(f, "a date \"YYYY-MM-DD\" or null");
    const auto& t = f.value->get_ref<const std::string&>();
    const auto day = parse_iso_date(t);
    if (!day) {
      problem(f.place, in_quotes(t) + " is no date");
      return std::nullopt;
    }
    return *day;
  }

 private:
  std::nullopt_t wrong(const Field& f, const char* expected) {
    problem(f.place, std::string("expected ") + expected + ", found " + kind_of(*f.value));
    return std::nullopt;
  }
  std::nullopt_t out_of_range(const Field& f, const std::string& shown) {
    problem(f.place, shown + " is out of the whole-number range (-2147483648 to 2147483647)");
    return std::nullopt;
  }

  std::vector<std::string>& problems_;
};

// The fields of one row: each known field looked up by name; unknown ones
// are problems.
class Row {
 public:
  Row(const Json& object, std::string place, std::initializer_list<const char*> names, Checker& check)
      : object_(object), place_(std::move(place)) {
    for (const auto& [key, value] : object.items()) {
      bool known = false;
      for (const char* n : names) known = known || key == n;
      if (!known) check.problem(place_ + "." + key, "unknown field");
    }
  }
  Field operator[](const char* name) const {
    const auto found = object_.find(name);
    return {found == object_.end() ? nullptr : &*found, place_ + "." + name};
  }
  const std::string& place() const { return place_; }

 private:
  const Json& object_;
  std::string place_;
};

// Unpacks every value or none: true when all of VALUES hold one.
template <class... T>
bool all(const std::optional<T>&... values) {
  return (values.has_value() && ...);
}

// The rows of the scenario that passed their field checks, each with its place.
template <class T>
struct Placed {
  T row;
  std::string place;
};

struct Scenario {
  std::vector<Placed<Period>> periods;
  std::vector<Placed<PayrollType>> payroll_types;
  std::vector<Placed<LoanClass>> loan_classes;
  std::vector<Placed<ConceptVariable>> concept_variables;
  std::vector<Placed<Loan>> loans;
  // Every id that passed its own check, with its row's place, whether or not
  // the rest of its row did: ids used twice and classes named are checked on
  // these, so one wrong field hides no other problem.
  std::vector<Placed<std::string>> period_ids, type_ids, class_ids, loan_ids, classes_named;
  std::vector<Placed<std::pair<std::string, std::string>>> variable_ids;
};

// Calls EACH(row object, place) for every row of section NAME of ROOT.
template <class Each>
void rows_of(const Json& root, const char* name, Checker& check, Each each) {
  const auto found = root.find(name);
  if (found == root.end()) return;
  if (found->is_discarded()) return;
  if (!found->is_array()) {
    check.problem(name, std::string("expected an array, found ") + kind_of(*found));
    return;
  }
  for (std::size_t i = 0; i < found->size(); ++i) {
    const Json& element = (*found)[i];
    const std::string place = std::string(name) + "[" + std::to_string(i) + "]";
    if (element.is_discarded()) continue;
    if (!element.is_object()) {
      check.problem(place, std::string("expected an object, found ") + kind_of(element));
      continue;
    }
    each(element, place);
  }
}

Scenario check_fields(const Json& root, Checker& check) {
  Scenario s;
  if (!root.is_object()) {
    check.problem("scenario", std::string("expected an object, found ") + kind_of(root));
    return s;
  }
  for (const auto& [key, value] : root.items()) {
    if (key != "periods" && key != "payroll_types" && key != "loan_classes" && key != "concept_variables" &&
        key != "loans") {
      check.problem(key, "unknown section");
    }
  }
  rows_of(root, "periods", check, [&](const Json& o, const std::string& place) {
    Row r(o, place, {"id", "F_Ini", "F_Fin"}, check);
    auto id = check.id(r["id"], 0, "period");
    if (id) s.period_ids.push_back({*id, place});
    auto f_ini = check.date(r["F_Ini"]);
    auto f_fin = check.date(r["F_Fin"]);
    if (all(id, f_ini, f_fin)) s.periods.push_back({{*id, *f_ini, *f_fin}, place});
  });
  rows_of(root, "payroll_types", check, [&](const Json& o, const std::string& place) {
    Row r(o, place, {"id", "Dias_P", "Fac_Seg_N", "Fac_Seg_D"}, check);
    auto id = check.id(r["id"], 0, "payroll type");
    if (id) s.type_ids.push_back({*id, place});
    auto dias = check.real(r["Dias_P"]);
    auto n = check.real(r["Fac_Seg_N"]);
    auto d = check.real(r["Fac_Seg_D"]);
    if (all(id, dias, n, d)) s.payroll_types.push_back({{*id, *dias, *n, *d}, place});
  });
  rows_of(root, "loan_classes", check, [&](const Json& o, const std::string& place) {
    Row r(o, place, {"CODIGO", "Cpt_Int", "Vlr_I_Exc", "Cpt_Seg", "Vlr_Min_Seg"}, check);
    auto codigo = check.id(r["CODIGO"], kRoomCODIGO, "loan class");
    if (codigo) s.class_ids.push_back({*codigo, place});
    auto cpt_int = check.text(r["Cpt_Int"], kRoomCpt_Int);
    auto exc = check.real(r["Vlr_I_Exc"]);
    auto cpt_seg = check.text(r["Cpt_Seg"], kRoomCpt_Seg);
    auto min = check.real(r["Vlr_Min_Seg"]);
    if (all(codigo, cpt_int, exc, cpt_seg, min)) {
      s.loan_classes.push_back({{*codigo, *cpt_int, *exc, *cpt_seg, *min}, place});
    }
  });
  rows_of(root, "concept_variables", check, [&](const Json& o, const std::string& place) {
    Row r(o, place, {"concept", "key", "value"}, check);
    auto concept_code = check.id(r["concept"], kRoomCpt_Seg, "concept variable");
    auto key = check.id(r["key"], 0, "concept variable");
    auto value = check.text(r["value"], 0);
    if (concept_code && key) s.variable_ids.push_back({{*concept_code, *key}, place});
    if (all(concept_code, key, value)) s.concept_variables.push_back({{*concept_code, *key, *value}, place});
  });
  rows_of(root, "loans", check, [&](const Json& o, const std::string& place) {
    Row r(o, place,
          {"EMPLEADO", "PRESTAMO", "CODIGO", "F_Ini_Int", "VALOR", "Pag_Interes", "I", "Per_I", "F_Ult_Int", "Tasa_Seg",
           "Calendar", "balance"},
          check);
    auto empleado = check.text(r["EMPLEADO"], kRoomEMPLEADO);
    auto prestamo = check.id(r["PRESTAMO"], kRoomPRESTAMO, "loan");
    auto codigo = check.text(r["CODIGO"], kRoomCODIGO);
    if (prestamo) s.loan_ids.push_back({*prestamo, place});
    if (codigo) s.classes_named.push_back({*codigo, place});
    auto f_ini_int = check.date(r["F_Ini_Int"]);
    auto valor = check.real(r["VALOR"]);
    auto pag = check.text(r["Pag_Interes"], kRoomPag_Interes);
    auto rate = check.real(r["I"]);
    auto per_i = check.whole(r["Per_I"]);
    auto f_ult_int = check.date(r["F_Ult_Int"]);
    auto tasa = check.real(r["Tasa_Seg"]);
    auto calendar = check.text(r["Calendar"], kRoomCalendar);
    auto balance = check.real(r["balance"]);
    if (all(empleado, prestamo, codigo, f_ini_int, valor, pag, rate, per_i, f_ult_int, tasa, calendar, balance)) {
      Loan loan;
      loan.EMPLEADO = *empleado;
      loan.PRESTAMO = *prestamo;
      loan.CODIGO = *codigo;
      loan.F_Ini_Int = *f_ini_int;
      loan.VALOR = *valor;
      loan.Pag_Interes = *pag;
      loan.I = *rate;
      loan.Per_I = *per_i;
      loan.F_Ult_Int = *f_ult_int;
      loan.Tasa_Seg = *tasa;
      loan.Calendar = *calendar;
      loan.balance = *balance;
      s.loans.push_back({std::move(loan), place});
    }
  });
  return s;
}

// Notes every id of IDS used twice in the scenario or already in the book.
template <class Key, class Show, class InBook>
void check_unique(const std::vector<Placed<Key>>& ids, const char* field, Show show, InBook in_book, Checker& check) {
  std::map<Key, std::string> first;  // id -> place of its first row
  for (const auto& id : ids) {
    const std::string place = field ? id.place + "." + field : id.place;
    const auto [at, fresh] = first.emplace(id.row, id.place);
    if (!fresh) {
      check.problem(place, show(id.row) + " is already used by " + at->second);
    } else if (in_book(id.row)) {
      check.problem(place, show(id.row) + " is already in the book");
    }
  }
}

// Notes the problems between the scenario and the book: ids used twice and
// loans naming a class that neither holds.
void check_against(const Scenario& s, Book& book, Checker& check) {
  const auto show = [](const std::string& id) { return in_quotes(id); };
  check_unique(
      s.period_ids, "id", show, [&](const std::string& id) { return book.find_period(id).has_value(); }, check);
  check_unique(
      s.type_ids, "id", show, [&](const std::string& id) { return book.find_payroll_type(id).has_value(); }, check);
  check_unique(
      s.class_ids, "CODIGO", show, [&](const std::string& id) { return book.find_loan_class(id).has_value(); }, check);
  // A concept variable is named by its concept and key together.
  check_unique(
      s.variable_ids, nullptr,
      [](const std::pair<std::string, std::string>& id) {
        return "concept " + in_quotes(id.first) + " with key " + in_quotes(id.second);
      },
      [&](const std::pair<std::string, std::string>& id) { return book.has_concept_variable(id.first, id.second); },
      check);
  check_unique(
      s.loan_ids, "PRESTAMO", show, [&](const std::string& id) { return book.find_loan(id).has_value(); }, check);

  std::set<std::string> classes;
  for (const auto& id : s.class_ids) classes.insert(id.row);
  for (const auto& named : s.classes_named) {
    if (classes.count(named.row)) continue;
    if (book.find_loan_class(named.row)) {
      classes.insert(named.row);
      continue;
    }
    check.problem(named.place + ".CODIGO", "no loan class " + in_quotes(named.row));
  }
}

// The rank of a problem's place: its section in scenario order, then its row.
std::pair<int, std::size_t> place_rank(const std::string& problem) {
  static const char* const kSections[] = {"scenario",     "periods",           "payroll_types",
                                          "loan_classes", "concept_variables", "loans"};
  const std::size_t name_end = problem.find_first_of("[.:");
  const std::string name = problem.substr(0, name_end);
  int section = 99;
  for (int i = 0; i < 6; ++i) {
    if (name == kSections[i]) section = i;
  }
  std::size_t row = 0;
  if (name_end != std::string::npos && problem[name_end] == '[')
    row = std::strtoull(problem.c_str() + name_end + 1, nullptr, 10);
  return {section, row};
}

}  // namespace

ImportReport import_scenario(Book& book, std::string_view text) {
  ImportReport report;
  // A NUL byte ends the parser's input as the end of the text does, so what
  // follows one would go unread; JSON never holds one.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    const std::string_view before = text.substr(0, nul);
    const std::size_t newline = before.rfind('\n');
    const std::size_t column = nul - (newline == std::string_view::npos ? 0 : newline + 1) + 1;
    report.problems.assign(1, "scenario: not valid JSON: a NUL byte at line " +
                                  std::to_string(std::count(before.begin(), before.end(), '\n') + 1) + ", column " +
                                  std::to_string(column));
    return report;
  }
  std::string readable(text);
  DocumentReader reader(report.problems, blank_huge_numbers(readable));
  const bool parsed = Json::sax_parse(readable, &reader, nlohmann::detail::input_format_t::json, true, true);
  if (!parsed) {
    report.problems.assign(1, "scenario: not valid JSON: " + reader.syntax_error());
    return report;
  }
  Checker check(report.problems);
  const Scenario s = check_fields(reader.root(), check);

  WriteTransaction transaction(book);
  check_against(s, book, check);
  if (!report.problems.empty()) {
    // In the order of the scenario; the transaction rolls back, writing nothing.
    std::stable_sort(report.problems.begin(), report.problems.end(),
                     [](const std::string& a, const std::string& b) { return place_rank(a) < place_rank(b); });
    return report;
  }

  // Order matters: classes before the loans that name them.
  for (const auto& r : s.periods) book.insert(r.row);
  for (const auto& r : s.payroll_types) book.insert(r.row);
  for (const auto& r : s.loan_classes) book.insert(r.row);
  for (const auto& r : s.concept_variables) book.insert(r.row);
  for (const auto& r : s.loans) book.insert(r.row);
  transaction.commit();
  report.periods = s.periods.size();
  report.payroll_types = s.payroll_types.size();
  report.loan_classes = s.loan_classes.size();
  report.concept_variables = s.concept_variables.size();
  report.loans = s.loans.size();
  return report;
}

namespace {

std::string json_date(std::int32_t day_number) {
  return day_number > 0 ? json_string(iso_date(day_number)) : std::string("null");
}

// Writes the section NAME: "[", each row of ROWS as ROW_TEXT gives it, "]".
template <class Rows, class RowText>
void section(std::FILE* out, const char* name, bool last, const Rows& rows, RowText row_text) {
  std::fprintf(out, "  \"%s\": [", name);
  bool first = true;
  for (const auto& r : rows) {
    std::fprintf(out, "%s\n    %s", first ? "" : ",", row_text(r).c_str());
    first = false;
  }
  std::fprintf(out, "%s]%s\n", first ? "" : "\n  ", last ? "" : ",");
}

}  // namespace

void export_scenario(Book& book, std::FILE* out) {
  ReadSnapshot snapshot(book);  // one consistent view of the book
  std::fputs("{\n", out);
  section(out, "periods", false, book.periods(), [](const Period& r) {
    return "{\"id\": " + json_string(r.id) + ", \"F_Ini\": " + json_date(r.F_Ini) +
           ", \"F_Fin\": " + json_date(r.F_Fin) + "}";
  });
  section(out, "payroll_types", false, book.payroll_types(), [](const PayrollType& r) {
    return "{\"id\": " + json_string(r.id) + ", \"Dias_P\": " + json_number(r.Dias_P) +
           ", \"Fac_Seg_N\": " + json_number(r.Fac_Seg_N) + ", \"Fac_Seg_D\": " + json_number(r.Fac_Seg_D) + "}";
  });
  section(out, "loan_classes", false, book.loan_classes(), [](const LoanClass& r) {
    return "{\"CODIGO\": " + json_string(r.CODIGO) + ", \"Cpt_Int\": " + json_string(r.Cpt_Int) +
           ", \"Vlr_I_Exc\": " + json_number(r.Vlr_I_Exc) + ", \"Cpt_Seg\": " + json_string(r.Cpt_Seg) +
           ", \"Vlr_Min_Seg\": " + json_number(r.Vlr_Min_Seg) + "}";
  });
  section(out, "concept_variables", false, book.concept_variables(), [](const ConceptVariable& r) {
    return "{\"concept\": " + json_string(r.concept_code) + ", \"key\": " + json_string(r.key) +
           ", \"value\": " + json_string(r.value) + "}";
  });
  // Loans stream: the book is never held in memory.
  std::fputs("  \"loans\": [", out);
  LoanReader reader(book);
  Loan r;
  bool first = true;
  while (reader.next(r)) {
    std::fprintf(out, "%s\n    ", first ? "" : ",");
    const std::string row =
        "{\"EMPLEADO\": " + json_string(r.EMPLEADO) + ", \"PRESTAMO\": " + json_string(r.PRESTAMO) +
        ", \"CODIGO\": " + json_string(r.CODIGO) + ", \"F_Ini_Int\": " + json_date(r.F_Ini_Int) +
        ", \"VALOR\": " + json_number(r.VALOR) + ", \"Pag_Interes\": " + json_string(r.Pag_Interes) +
        ", \"I\": " + json_number(r.I) + ", \"Per_I\": " + std::to_string(r.Per_I) +
        ", \"F_Ult_Int\": " + json_date(r.F_Ult_Int) + ", \"Tasa_Seg\": " + json_number(r.Tasa_Seg) +
        ", \"Calendar\": " + json_string(r.Calendar) + ", \"balance\": " + json_number(r.balance) + "}";
    std::fputs(row.c_str(), out);
    first = false;
  }
  std::fputs(first ? "]\n}\n" : "\n  ]\n}\n", out);
  snapshot.finish();
}

}  // namespace zendra::workbench
