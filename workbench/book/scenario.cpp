// SPDX-License-Identifier: Apache-2.0
// Scenario import and export.
//
// Import reads the JSON as a stream of events (json_reader.h: nlohmann's SAX
// events and problems) with a handler of its own, so that it can name the
// place of a number JSON cannot hold as a double (1e999) and of a key given
// twice, which a plain parse would stop at or pass over, and so that only
// one row is ever held in memory. Each row is checked when it closes, inside
// the write transaction: its fields, and the ids of the small sections
// against the rows before and the book. The loans wait in a temporary table
// until the whole scenario is known to be sound; their ids are checked there
// once all are in, each problem put where it would be had it been found with
// its row, and nothing is written to the book unless no problem was found.
#include "workbench/book/scenario.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "workbench/book/json_reader.h"
#include "workbench/book/period_states.h"
#include "workbench/book/row_pipe.h"
#include "workbench/book/schema.h"
#include "workbench/book/statement.h"
#include "workbench/text/error.h"
#include "workbench/text/progress.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

using Json = nlohmann::ordered_json;

// ---- reading the document ---------------------------------------------------

// Whether NAME is a section of a scenario: one of the book's input tables.
bool is_section(std::string_view name) {
  for (const SchemaTable& t : book_tables()) {
    if (t.input && t.name == name) return true;
  }
  return false;
}

// The bytes of a scenario as the parser reads them, a chunk at a time. On the
// way through, every number too large for a double (1e999), which would stop
// the parse, is replaced by a 0 padded with spaces, so that the parse goes on
// with every position where it was, and is noted by its ordinal among the
// number tokens. A NUL byte (which no JSON holds) or a byte past the size
// limit ends the input there, with the problem noted.
class ScenarioSource final : public JsonBytes {
 public:
  ScenarioSource(std::function<std::size_t(char*, std::size_t)> read, std::uint64_t max_bytes)
      : read_(std::move(read)), max_bytes_(max_bytes) {}

  // The problem that ended the input early, if any.
  const std::optional<std::string>& stop() const { return stop_; }
  // The number too large for a double with ordinal N, if it was one.
  std::optional<std::string> huge(std::size_t n) {
    const auto found = huge_.find(n);
    if (found == huge_.end()) return std::nullopt;
    std::string token = std::move(found->second);
    huge_.erase(found);
    return token;
  }

  bool next(std::string_view& block) override {
    for (;;) {
      if (ended_) return false;
      out_.clear();
      const std::size_t n = stop_ ? 0 : read_(raw_, sizeof raw_);
      if (n == 0) {
        end_token();
        ended_ = true;
      } else {
        take(raw_, n);
      }
      if (stop_) {
        end_token();
        ended_ = true;
      }
      if (!out_.empty()) {
        block = out_;
        return true;
      }
    }
  }

 private:
  static bool in_number(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
  }

  // The number of the N bytes at P to take: those before a NUL byte or the
  // size limit, if any, which ends the input (noted in stop_).
  std::size_t usable_bytes(const char* p, std::size_t n) {
    std::size_t usable = n;
    if (bytes_ + n > max_bytes_) {
      usable = static_cast<std::size_t>(max_bytes_ - bytes_);
      stop_ = "scenario: larger than " + size_text(max_bytes_) + ", the most a scenario may be";
    }
    if (const void* nul = std::memchr(p, '\0', usable)) {
      usable = static_cast<std::size_t>(static_cast<const char*>(nul) - p);
      count_lines(p, usable);
      stop_ = "scenario: not valid JSON: a NUL byte at line " + std::to_string(line_) + ", column " +
              std::to_string(column_);
    } else if (!stop_) {
      count_lines(p, usable);
    }
    return usable;
  }

  // Takes the N bytes at P: up to a NUL byte or the size limit, if any.
  void take(const char* p, std::size_t n) {
    std::size_t usable = usable_bytes(p, n);
    const std::uint64_t at = bytes_;  // the offset of P in the scenario
    bytes_ += usable;
    // Runs of bytes that need no look go over as they are.
    std::size_t run = 0;
    const auto flush = [&](std::size_t end) { out_.append(p + run, end - run); };
    for (std::size_t i = 0; i < usable; ++i) {
      if (in_token_) {
        // A number's bytes go by the run, up to its longest.
        std::size_t j = i;
        while (j < usable && j - i < kLongestNumber - token_.size() && in_number(p[j])) ++j;
        token_.append(p + i, j - i);
        i = j;
        if (i == usable) break;
        if (in_number(p[i])) {
          // A token this long holds no number any field takes: refused here,
          // before the parser holds it whole.
          stop_ = "scenario: a number of more than " + std::to_string(kLongestNumber) + " characters at byte " +
                  std::to_string(token_at_ + 1) + " (it starts " + in_quotes(token_.substr(0, kShownBytes)) +
                  "...); no field holds one so long";
          token_.clear();
          in_token_ = false;
          usable = i;
          run = i;
          break;
        }
        end_token();
        run = i;
      }
      if (in_string_ && !escape_) {
        // The plain bytes of a text, up to its next quote or backslash, go
        // by the run: counted, the first of them kept for a message.
        std::size_t j = i;
        while (j < usable && p[j] != '"' && p[j] != '\\') ++j;
        const std::size_t plain = std::min(j - i, kLongestText - text_bytes_);
        text_bytes_ += plain;
        i += plain;
        if (i == usable) break;
      }
      const char c = p[i];
      if (in_string_) {
        if (++text_bytes_ > kLongestText) {
          // No field holds a text this long: refused here, before the parser
          // holds it whole.
          keep_text_start(p, i);
          stop_ = "scenario: a text of more than " + size_text(kLongestText) + " at byte " +
                  std::to_string(token_at_ + 1) + " (it starts " + in_quotes(text_start_) +
                  "...); no field holds one so long";
          usable = i;
          break;
        }
        if (escape_) {
          escape_ = false;
        } else if (c == '\\') {
          escape_ = true;
        } else if (c == '"') {
          in_string_ = false;
        }
        continue;
      }
      if (c == '"') {
        in_string_ = true;
        text_bytes_ = 0;
        text_start_.clear();
        text_from_ = i + 1;
        token_at_ = at + i;
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        flush(i);
        in_token_ = true;
        token_.assign(1, c);
        token_at_ = at + i;
      }
    }
    if (stop_) bytes_ = at + usable;
    if (!in_token_) flush(usable);
    if (in_string_) keep_text_start(p, usable);
    text_from_ = 0;
  }

  // Keeps the first bytes of the text being read, for a message: those of
  // the bytes at P before END that are its own.
  void keep_text_start(const char* p, std::size_t end) {
    if (text_start_.size() >= kShownBytes || text_from_ >= end) return;
    text_start_.append(p + text_from_, std::min(kShownBytes - text_start_.size(), end - text_from_));
  }

  // Counts the lines and columns of the N bytes at P, for a NUL's place.
  void count_lines(const char* p, std::size_t n) {
    const char* last = nullptr;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(p + n - q))));
         ++q) {
      ++line_;
      last = q;
    }
    column_ = last ? static_cast<std::uint64_t>(p + n - last) : column_ + n;
  }

  void end_token() {
    if (!in_token_) return;
    in_token_ = false;
    const std::size_t ordinal = numbers_++;
    // Only an exponent or some 309 digits make a number too large for a double.
    const bool may_be_huge = token_.size() > 300 || token_.find_first_of("eE") != std::string::npos;
    if (may_be_huge && std::isinf(std::strtod(token_.c_str(), nullptr))) {
      out_ += '0';
      out_.append(token_.size() - 1, ' ');
      huge_.emplace(ordinal, std::move(token_));
    } else {
      out_ += token_;
    }
    token_.clear();
  }

  // BYTES as a reader counts them: "1 GiB", "4096 bytes".
  static std::string size_text(std::uint64_t bytes) {
    if (bytes % (std::uint64_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    return std::to_string(bytes) + " bytes";
  }

  // The longest number token read: far more digits than a double holds.
  static constexpr std::size_t kLongestNumber = 1024;
  // The longest text token read: the texts with a room hold far fewer
  // bytes, and a concept variable's key and value, which have none, no
  // more than this.
  static constexpr std::size_t kLongestText = std::size_t{1} << 20;
  // The bytes of a refused token a message shows.
  static constexpr std::size_t kShownBytes = 32;
  std::function<std::size_t(char*, std::size_t)> read_;
  std::uint64_t max_bytes_;
  char raw_[1 << 16];
  std::string out_;
  std::string token_;
  bool in_token_ = false, in_string_ = false, escape_ = false, ended_ = false;
  std::size_t text_bytes_ = 0;  // of the text token being read
  std::string text_start_;      // its first bytes, for a message, once its block is done
  std::size_t text_from_ = 0;   // where its bytes start in the block being taken
  std::uint64_t token_at_ = 0;  // where the token being read starts
  std::size_t numbers_ = 0;
  std::uint64_t bytes_ = 0, line_ = 1, column_ = 1;
  std::map<std::size_t, std::string> huge_;
  std::optional<std::string> stop_;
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

// A field's place and value (null when the field is left out), and the row
// and field it is.
struct Field {
  const Json* value;
  const PlaceOf* place_of;  // names the place, only when a problem needs it
  std::string_view table;
  std::size_t row = 0;
  std::string_view name;

  std::string place() const { return (*place_of)(table, row, name); }
};

// The checks of each field by its form, the same for every way rows come in;
// each problem is noted as "place: why", and with its row and field in
// DETAILS when given.
class Checker {
 public:
  explicit Checker(std::vector<std::string>& problems, std::vector<ImportProblem>* details = nullptr)
      : problems_(problems), details_(details) {}

  // Notes PROBLEM, its place and why.
  void note(ImportProblem problem) {
    problems_.push_back(problem.place + ": " + problem.what);
    if (details_) details_->push_back(std::move(problem));
  }

  // Notes WHAT at PLACE, a place outside the rows.
  void problem(const std::string& place, const std::string& what) { note({0, {}, place, what, {}, {}}); }
  // Notes WHAT of the field F.
  void problem(const Field& f, const std::string& what) { note({f.row, std::string(f.name), f.place(), what, {}, {}}); }
  // Notes WHAT of FIELD (empty: the whole row) of row ROW, at PLACE.
  void problem(std::size_t row, std::string_view field, const std::string& place, const std::string& what) {
    note({row, std::string(field), place, what, {}, {}});
  }
  std::size_t count() const { return problems_.size(); }

  // Puts LATE, problems found after the rows were read, each where it would
  // have been noted had it been found with its row: before the problem
  // noted at its position (the problems noted before it). LATE is in the
  // order of its positions.
  void merge(std::vector<std::pair<std::size_t, ImportProblem>> late) {
    if (late.empty()) return;
    std::vector<std::string> problems;
    std::vector<ImportProblem> details;
    problems.reserve(problems_.size() + late.size());
    auto next = late.begin();
    for (std::size_t at = 0; at <= problems_.size(); ++at) {
      for (; next != late.end() && next->first == at; ++next) {
        problems.push_back(next->second.place + ": " + next->second.what);
        if (details_) details.push_back(std::move(next->second));
      }
      if (at == problems_.size()) break;
      problems.push_back(std::move(problems_[at]));
      if (details_) details.push_back(std::move((*details_)[at]));
    }
    problems_ = std::move(problems);
    if (details_) *details_ = std::move(details);
  }

  // The text of FIELD: "" when left out; nothing, with a problem noted, when
  // it is no text, holds a NUL or does not fit ROOM (0: any length).
  std::optional<std::string> text(const Field& f, std::size_t room) {
    const auto t = text_of(f, room);
    if (!t) return std::nullopt;
    return std::string(*t);
  }

  // The same, the text as the field holds it.
  std::optional<std::string_view> text_of(const Field& f, std::size_t room) {
    if (!f.value) return std::string_view();
    if (f.value->is_discarded()) return std::nullopt;
    if (!f.value->is_string()) return wrong(f, "a text");
    const std::string_view t = f.value->get_ref<const std::string&>();
    if (t.find('\0') != std::string::npos) {
      problem(f, "holds a NUL character, which no host text can hold");
      return std::nullopt;
    }
    if (room && t.size() > room) {
      const bool ascii = display_width(t) == t.size();
      problem(f, std::to_string(t.size()) + (ascii ? " characters" : " bytes of UTF-8") + ", at most " +
                     std::to_string(room) + " fit");
      return std::nullopt;
    }
    return t;
  }

  // The same, for an id that must not be empty.
  std::optional<std::string> id(const Field& f, std::size_t room, const char* row) {
    const auto t = id_of(f, room, row);
    if (!t) return std::nullopt;
    return std::string(*t);
  }
  std::optional<std::string_view> id_of(const Field& f, std::size_t room, const char* row) {
    auto t = text_of(f, room);
    if (t && t->empty()) {
      problem(f, std::string(f.value ? "empty" : "missing") + "; every " + row + " needs one");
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
    if (f.value->is_number_unsigned()) {
      if (f.value->get<std::uint64_t>() > static_cast<std::uint64_t>(kMax)) return out_of_range(f, f.value->dump());
      return static_cast<std::int32_t>(f.value->get<std::uint64_t>());
    }
    if (f.value->is_number_integer()) {
      const auto v = f.value->get<std::int64_t>();
      if (v < kMin || v > kMax) return out_of_range(f, f.value->dump());
      return static_cast<std::int32_t>(v);
    }
    const double v = f.value->get<double>();
    if (v != std::trunc(v)) {
      problem(f, f.value->dump() + " is no whole number");
      return std::nullopt;
    }
    if (v < kMin || v > kMax) return out_of_range(f, f.value->dump());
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
      problem(f, in_quotes(t) + " is no date");
      return std::nullopt;
    }
    return *day;
  }

 private:
  std::nullopt_t wrong(const Field& f, const char* expected) {
    problem(f, std::string("expected ") + expected + ", found " + kind_of(*f.value));
    return std::nullopt;
  }
  std::nullopt_t out_of_range(const Field& f, const std::string& shown) {
    problem(f, shown + " is out of the whole-number range (-2147483648 to 2147483647)");
    return std::nullopt;
  }

  std::vector<std::string>& problems_;
  std::vector<ImportProblem>* details_;
};

// The fields of one row: each known field looked up by name; unknown ones
// are problems.
class Row {
 public:
  Row(const Json& object, std::string_view table, std::size_t index, const std::vector<std::string_view>& names,
      Checker& check, const PlaceOf& place_of)
      : names_(names), table_(table), index_(index), place_of_(place_of) {
    if (names.size() > kMostFields) bad_input("a table of more fields than a row holds");
    for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
      const std::size_t at = find(key);
      if (at == names.size()) {
        check.problem(index, key, place_of(table, index, key), "unknown field");
      } else {
        values_[at] = &value;
      }
    }
  }
  // The field NAME: its value (null when left out) and its place.
  Field operator[](std::string_view name) const {
    const std::size_t at = find(name);
    return {at == names_.size() ? nullptr : values_[at], &place_of_, table_, index_, name};
  }

 private:
  static constexpr std::size_t kMostFields = 32;

  // The index of NAME among the names, or their number: looked for from
  // the one after the last found, as rows give their fields in order.
  std::size_t find(std::string_view name) const {
    const std::size_t n = names_.size();
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t at = next_ + k < n ? next_ + k : next_ + k - n;
      if (names_[at] == name) {
        next_ = at + 1 < n ? at + 1 : 0;
        return at;
      }
    }
    return n;
  }

  const std::vector<std::string_view>& names_;
  std::array<const Json*, kMostFields> values_{};
  mutable std::size_t next_ = 0;
  std::string_view table_;
  std::size_t index_;
  const PlaceOf& place_of_;
};

// Checks each row of the scenario as it comes and adds it to the book
// (inside the import's one transaction), noting every problem. Ids used
// twice are found against the rows before and against the book: those of
// the small sections in memory as each row comes, the loans' once all of
// them wait in a temporary table, by one query each (the engine takes them
// in bulk, with no look-up per row), or, into a file without loans, by the
// book's own unique index as they go straight in. The classes the loans
// name are checked at the end too, when every class of the scenario is
// known.
class RowSink {
 public:
  RowSink(Book& book, Checker& check, ImportReport& report, PlaceOf place_of, bool update = false)
      : book_(book), check_(check), report_(report), place_of_(std::move(place_of)), update_(update) {
    // The loans wait in a temporary table (on disk, not in memory) until the
    // whole scenario is known to be sound, unless they go straight in
    // (below); either way nothing is stored before the transaction commits.
    // With updates, a loan's `present` holds the fields it gives
    // (",VALOR,balance,"), and one already in the book has those of them
    // that change in `given` ("" when none does); a new one NULL. Nothing
    // is looked up as the rows come: the ids are checked, and the changes
    // found, once they are all in.
    std::string declared = "place INTEGER PRIMARY KEY, given TEXT, present TEXT", marks = "?, ?";
    for (const Column<Loan>& c : kLoanColumns) {
      if (c.role == Role::kRowid) continue;
      declared += ", " + std::string(c.name);
      marks += ", ?";
    }
    exec_sql(book_, ("CREATE TEMP TABLE import_loans (" + declared + ")").c_str());
    note_.emplace(book_, "INSERT INTO temp.import_loans (place, present, " + column_list(book_table("loans")) +
                             ") VALUES (" + marks + ")");
    // A book that holds no loan yet (the import into a new book) has none
    // any row could repeat or change: its loans are not looked up one by one.
    Statement any(book_, "SELECT 1 FROM main.loans LIMIT 1");
    book_has_loans_ = any.step();
    // Into a book that holds no loan, without updates, the loans go straight
    // in while the scenario stays sound, and the book's own unique index
    // finds a PRESTAMO given twice. The transaction takes them back if the
    // scenario is refused, which leaves the files as they were only when no
    // log lay beside the book (one there would keep the pages written). At
    // the first problem the loans written so far are staged after all, and
    // the checks go on as for any other import.
    if (!update_ && !book_has_loans_ && book_.rollback_leaves_files_alone())
      direct_.emplace(book_, insert_sql(book_table("loans")));
  }

  // How a problem names the place of FIELD of the row at INDEX of TABLE.
  std::string place(std::string_view table, std::size_t index, std::string_view field) const {
    return place_of_(table, index, field);
  }

  // Checks the row at INDEX of SECTION, O, and stages it.
  void row(std::string_view section, std::size_t index, const Json& o) {
    if (section == "loans") return loan(index, o);
    const std::string place = place_of_(section, index, {});
    if (section == "periods") return period(index, o, place);
    if (section == "payroll_types") return payroll_type(index, o, place);
    if (section == "loan_classes") return loan_class(index, o, place);
    if (section == "concept_variables") return concept_variable(index, o, place);
    if (section == "period_states") return period_state_row(index, o, place);
    loan(index, o);
  }

  // The loans whose PRESTAMO an earlier loan has, and (without updates)
  // those whose PRESTAMO is in the book already; with updates, the fields
  // that change each loan already in the book. Each problem goes where it
  // would be had it been found as its row came.
  void check_loan_ids() {
    if (direct_) return;  // every PRESTAMO went into the book's unique index, which holds no other
    std::vector<std::pair<std::size_t, ImportProblem>> late;
    std::set<std::size_t> repeated;
    // A file's engine sorts the ids into a unique index (the updates then
    // find the loans by it) far faster than it groups them: only when one
    // repeats are the repeats looked for. A server groups them by a hash.
    if (!book_on_server(book_.path())) {
      Statement unique(book_, "CREATE UNIQUE INDEX temp.import_loans_id ON import_loans (PRESTAMO)");
      indexed_ = unique.step_unless_duplicate();
    }
    // The first place of each PRESTAMO given more than once, and the later ones.
    Statement again(book_,
                    "SELECT s.place, s.PRESTAMO, r.first FROM temp.import_loans s JOIN (SELECT PRESTAMO, min(place) "
                    "AS first FROM temp.import_loans WHERE PRESTAMO IS NOT NULL GROUP BY PRESTAMO HAVING count(*) > 1) "
                    "r ON r.PRESTAMO = s.PRESTAMO WHERE s.place > r.first ORDER BY s.place");
    while (!indexed_ && again.step()) {
      const auto index = static_cast<std::size_t>(again.whole(0));
      const std::string id(again.text(1));
      repeated.insert(index);
      late.emplace_back(index, loan_id_problem(index, id,
                                               " is already used by " +
                                                   place_of_("loans", static_cast<std::size_t>(again.whole(2)), {})));
    }
    if (book_has_loans_ && update_) {
      find_loan_changes();
    } else if (book_has_loans_) {
      Statement in_book(book_,
                        "SELECT place, PRESTAMO FROM temp.import_loans WHERE PRESTAMO IN "
                        "(SELECT PRESTAMO FROM main.loans) ORDER BY place");
      while (in_book.step()) {
        const auto index = static_cast<std::size_t>(in_book.whole(0));
        if (!repeated.count(index))
          late.emplace_back(index, loan_id_problem(index, std::string(in_book.text(1)), " is already in the book"));
      }
    }
    std::stable_sort(late.begin(), late.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [index, problem] : late) index = position_of(index);
    check_.merge(std::move(late));
  }

  // The loans naming a class that neither the scenario nor the book holds
  // (a loan already in the book only when it gives its class).
  void check_classes() {
    Statement s(book_, direct_ ? "SELECT id, CODIGO FROM main.loans WHERE CODIGO NOT IN "
                                 "(SELECT CODIGO FROM main.loan_classes) ORDER BY id"
                               : "SELECT place, CODIGO FROM temp.import_loans WHERE CODIGO IS NOT NULL AND (given IS "
                                 "NULL OR instr(present, ',CODIGO,') > 0) AND CODIGO NOT IN (SELECT CODIGO FROM "
                                 "main.loan_classes) ORDER BY place");
    while (s.step()) {
      const std::string codigo(s.text(1));
      if (class_places_.count(codigo)) continue;
      const std::size_t index = direct_ ? index_of(s.whole(0)) : static_cast<std::size_t>(s.whole(0));
      check_.note({index,
                   "CODIGO",
                   place_of_("loans", index, "CODIGO"),
                   "no loan class " + in_quotes(codigo),
                   codigo.substr(0, 40),
                   {}});
    }
  }

  // The period states naming a period or payroll type that neither the
  // scenario nor the book holds.
  void check_state_names() {
    for (const StateRow& s : states_) {
      if (!period_places_.count(s.period) && !book_.find_period(s.period))
        check_.problem(s.place + ".period", "no period " + in_quotes(s.period));
      if (!type_places_.count(s.type) && !book_.find_payroll_type(s.type))
        check_.problem(s.place + ".type", "no payroll type " + in_quotes(s.type));
    }
  }

  // Adds every row to the book, in scenario order (classes before the loans
  // that name them), and drops the import's own table.
  void write() {
    for (const auto& r : periods_) book_.insert(r);
    for (const auto& r : payroll_types_) book_.insert(r);
    for (const auto& r : loan_classes_) book_.insert(r);
    for (const auto& r : concept_variables_) book_.insert(r);
    for (const auto& update : updates_) update();
    report_.loans = staged_ - loans_in_book_;
    const std::string columns = column_list(book_table("loans"));
    if (!direct_) {
      exec_sql(book_, ("INSERT INTO main.loans (" + columns + ") SELECT " + columns +
                       " FROM temp.import_loans WHERE given IS NULL ORDER BY place")
                          .c_str());
    }
    // Each changed field of the loans already in the book, a column at a time,
    // each found in the staged loans by its PRESTAMO.
    if (loans_in_book_ > 0 && !indexed_) exec_sql(book_, "CREATE INDEX import_loans_id ON import_loans (PRESTAMO)");
    for (const Column<Loan>& c : kLoanColumns) {
      const std::string name(c.name);
      if (c.role == Role::kRowid || !report_.changed_fields.count(name)) continue;
      // The name comes from the column table; the marked field is bound.
      std::string sql = "UPDATE main.loans SET ";
      sql.append(name).append(" = (SELECT s.").append(name);
      sql += " FROM temp.import_loans s WHERE s.PRESTAMO = main.loans.PRESTAMO) WHERE PRESTAMO IN ";
      sql += "(SELECT PRESTAMO FROM temp.import_loans WHERE instr(given, ?) > 0)";
      Statement update(book_, sql);
      std::string marked = ",";
      marked.append(name).append(",");
      update.bind(1, std::string_view(marked));
      update.step();
    }
    note_.reset();
    exec_sql(book_, "DROP TABLE temp.import_loans");
    // With updates, a state the book holds already is replaced.
    Statement state(book_, "INSERT OR REPLACE" + insert_sql(book_table("period_states")).substr(6));
    for (const StateRow& r : states_) {
      state.reset();
      state.bind(1, std::string_view(r.period)).bind(2, std::string_view(r.type)).bind(3, std::string_view(r.state));
      state.bind(4, std::string_view(r.since)).bind(5, std::string_view(r.reason)).run();
    }
    report_.period_states = states_.size();
    report_.periods = periods_.size();
    report_.payroll_types = payroll_types_.size();
    report_.loan_classes = loan_classes_.size();
    report_.concept_variables = concept_variables_.size();
  }

 private:
  // Notes ID of a row at PLACE used before in the scenario (FIRST, id ->
  // place) or already in the book; true when it is new.
  template <class Key, class Show>
  bool unique(std::map<Key, std::string>& first, const Key& id, std::string_view table, std::size_t index,
              const std::string& place, const char* field, bool in_book, Show show) {
    const std::string at = field ? place_of_(table, index, field) : place;
    const std::string_view name = field ? field : "";
    const auto [found, fresh] = first.emplace(id, place);
    if (!fresh) {
      check_.problem(index, name, at, show(id) + " is already used by " + found->second);
      return false;
    }
    if (in_book && !update_) {
      check_.problem(index, name, at, show(id) + " is already in the book");
      return false;
    }
    return true;
  }
  static std::string quoted(const std::string& id) { return in_quotes(id); }

  // The scenario keys of a row of a table of the book: its column names but
  // the row id.
  static std::vector<std::string_view> keys(const std::vector<SchemaColumn>& columns) {
    std::vector<std::string_view> out;
    for (const auto& c : columns) {
      if (!c.rowid) out.push_back(c.name);
    }
    return out;
  }

  // What read() found: every value sound; the id (the key or the unique
  // column) sound and given; the loan's class sound.
  struct Read {
    bool sound = true;
    bool id = false;
    bool class_code = false;
  };

  // Reads the values of COLUMNS from R into ROW, each checked against its
  // form and room (an id must not be empty: KIND names its row), in column
  // order; a bad value reads as 0, no date or the empty text. What it found.
  template <class T, std::size_t N>
  Read read(const Row& r, const std::array<Column<T>, N>& columns, const char* kind, T& row) {
    Read found;
    for (const Column<T>& c : columns) {
      if (c.role == Role::kRowid) continue;
      const Field f = r[c.name];
      bool ok = true;
      switch (c.form) {
        case Form::kText:
        case Form::kFixed: {
          const bool id = c.role == Role::kKey || c.role == Role::kUnique;
          const auto v = id ? check_.id_of(f, c.max_chars, kind) : check_.text_of(f, c.max_chars);
          ok = v.has_value();
          (row.*c.text).assign(ok ? *v : std::string_view());
          if (id) found.id = ok;
          if (c.role == Role::kClass) found.class_code = ok;
          break;
        }
        case Form::kReal: {
          const auto v = check_.real(f);
          ok = v.has_value();
          row.*c.real = v.value_or(0);
          break;
        }
        case Form::kWhole:
        case Form::kDate: {
          const auto v = c.form == Form::kWhole ? check_.whole(f) : check_.date(f);
          ok = v.has_value();
          row.*c.whole = v.value_or(0);
          break;
        }
      }
      found.sound = found.sound && ok;
    }
    return found;
  }

  void period(std::size_t index, const Json& o, const std::string& place) {
    static const auto names = keys(book_table("periods").columns);
    Row r(o, "periods", index, names, check_, place_of_);
    Period row;
    const Read got = read(r, kPeriodColumns, "period", row);
    const auto old = got.id ? book_.find_period(row.id) : std::nullopt;
    const bool fresh = got.id && unique(period_places_, row.id, "periods", index, place, "id", old.has_value(), quoted);
    if (fresh && got.sound && old) return change(o, kPeriodColumns, row, *old, "periods", "id", row.id);
    if (fresh && got.sound) periods_.push_back(std::move(row));
  }

  void payroll_type(std::size_t index, const Json& o, const std::string& place) {
    static const auto names = keys(book_table("payroll_types").columns);
    Row r(o, "payroll_types", index, names, check_, place_of_);
    PayrollType row;
    const Read got = read(r, kPayrollTypeColumns, "payroll type", row);
    const auto old = got.id ? book_.find_payroll_type(row.id) : std::nullopt;
    const bool fresh =
        got.id && unique(type_places_, row.id, "payroll_types", index, place, "id", old.has_value(), quoted);
    if (fresh && got.sound && old) return change(o, kPayrollTypeColumns, row, *old, "payroll_types", "id", row.id);
    if (fresh && got.sound) payroll_types_.push_back(std::move(row));
  }

  void loan_class(std::size_t index, const Json& o, const std::string& place) {
    static const auto names = keys(book_table("loan_classes").columns);
    Row r(o, "loan_classes", index, names, check_, place_of_);
    LoanClass row;
    const Read got = read(r, kClassColumns, "loan class", row);
    const auto old = got.id ? book_.find_loan_class(row.CODIGO) : std::nullopt;
    const bool fresh =
        got.id && unique(class_places_, row.CODIGO, "loan_classes", index, place, "CODIGO", old.has_value(), quoted);
    if (fresh && got.sound && old) return change(o, kClassColumns, row, *old, "loan_classes", "CODIGO", row.CODIGO);
    if (fresh && got.sound) loan_classes_.push_back(std::move(row));
  }

  void concept_variable(std::size_t index, const Json& o, const std::string& place) {
    const auto& columns = book_table("concept_variables").columns;  // concept, key, value
    static const auto names = keys(columns);
    Row r(o, "concept_variables", index, names, check_, place_of_);
    auto concept_code = check_.id(r[names[0]], columns[0].room, "concept variable");
    auto key = check_.id(r[names[1]], columns[1].room, "concept variable");
    auto value = check_.text(r[names[2]], columns[2].room);
    if (!(concept_code && key)) return;
    // A concept variable is named by its concept and key together.
    const auto id = std::make_pair(*concept_code, *key);
    const bool in_book = book_.has_concept_variable(*concept_code, *key);
    const bool fresh = unique(variable_places_, id, "concept_variables", index, place, nullptr, in_book,
                              [](const std::pair<std::string, std::string>& v) {
                                return "concept " + in_quotes(v.first) + " with key " + in_quotes(v.second);
                              });
    if (fresh && value && in_book) return change_variable(o, *concept_code, *key, *value);
    if (fresh && value) concept_variables_.push_back({*concept_code, *key, *value});
  }

  // A period and payroll type closed, or reopened for a reason, since a time
  // in UTC. The period and type it names are checked once all are known.
  void period_state_row(std::size_t index, const Json& o, const std::string& place) {
    static const auto names = keys(book_table("period_states").columns);  // period, type, state, since, reason
    Row r(o, "period_states", index, names, check_, place_of_);
    auto period = check_.id(r["period"], 0, "period state");
    auto type = check_.id(r["type"], 0, "period state");
    auto state = check_.id(r["state"], 0, "period state");
    auto since = check_.id(r["since"], 0, "period state");
    auto reason = check_.text(r["reason"], 0);
    bool sound = since && reason;
    if (state && *state != "closed" && *state != "open") {
      check_.problem(r["state"], in_quotes(*state) + R"( is neither "closed" nor "open")");
      sound = false;
    }
    if (since && !is_utc_time(*since)) {
      check_.problem(r["since"], in_quotes(*since) + " is no time in UTC (YYYY-MM-DDTHH:MM:SSZ)");
      sound = false;
    }
    // Only a reopened period has a reason, and it must have one.
    if (state && reason && *state == "open" && is_blank(*reason)) {
      check_.problem(r["reason"], "empty; a reopened period keeps the reason it was reopened");
      sound = false;
    }
    if (state && reason && *state == "closed" && !reason->empty()) {
      check_.problem(r["reason"], "a closed period has none; only a reopened one keeps a reason");
      sound = false;
    }
    if (!(period && type && state)) return;
    const auto id = std::make_pair(*period, *type);
    const bool fresh =
        unique(state_places_, id, "period_states", index, place, nullptr,
               period_state(book_, *period, *type).has_value(), [](const std::pair<std::string, std::string>& v) {
                 return "the state of period " + in_quotes(v.first) + ", payroll type " + in_quotes(v.second);
               });
    if (fresh && sound) states_.push_back({place, *period, *type, *state, *since, *reason});
  }

  void loan(std::size_t index, const Json& o) {
    static const auto names = keys(book_table("loans").columns);
    Row r(o, "loans", index, names, check_, place_of_);
    // Staged whatever the rest of the row, each bad field as NULL: a row
    // with one is never written to the book.
    const Read got = read(r, kLoanColumns, "loan", loan_);
    std::optional<std::string> present;
    if (update_) present = given_fields(o);
    if (direct_ && (check_.count() > 0 || !got.id || !got.class_code)) stage_written_loans();
    if (!direct_ || !write_loan(index)) note(index, got.id, got.class_code, present);
    ++staged_;
    // Where the problems of the checks across the loans go among the others.
    if (check_.count() != marked_count_) {
      marked_count_ = check_.count();
      marks_.emplace_back(index, marked_count_);
    }
  }

  // The position in the problems at which a problem of the loan at INDEX
  // found later goes: after those noted up to its row's end.
  std::size_t position_of(std::size_t index) const {
    const auto after = std::upper_bound(marks_.begin(), marks_.end(), index,
                                        [](std::size_t i, const auto& mark) { return i < mark.first; });
    return after == marks_.begin() ? 0 : std::prev(after)->second;
  }

  // A problem of the PRESTAMO ID of the loan at INDEX: WHAT after the id.
  ImportProblem loan_id_problem(std::size_t index, const std::string& id, const std::string& what) const {
    return {index, "PRESTAMO", place_of_("loans", index, "PRESTAMO"), in_quotes(id) + what, id.substr(0, 40), {}};
  }

  // The loan fields O gives, as the staging table holds them: ",VALOR,balance,".
  static std::string given_fields(const Json& o) {
    std::string out;
    for (const Column<Loan>& c : kLoanColumns) {
      if (c.role == Role::kRowid || !o.contains(c.name)) continue;
      out += ',';
      out.append(c.name);
      out += ',';
    }
    return out;
  }

  // Marks each staged loan already in the book with the fields it gives
  // whose value differs from the book's, and counts them in the report.
  void find_loan_changes() {
    std::string changes = "''";
    std::vector<std::string> marks;
    for (const Column<Loan>& c : kLoanColumns) {
      if (c.role == Role::kRowid) continue;
      const std::string name(c.name);
      const bool text = c.form == Form::kText || c.form == Form::kFixed || c.form == Form::kDate;
      const std::string none = text ? "''" : "0";
      changes.append(" || CASE WHEN instr(s.present, ?) > 0 AND COALESCE(s.").append(name).append(", ").append(none);
      changes.append(") <> COALESCE(l.").append(name).append(", ").append(none).append(") THEN ? ELSE '' END");
      marks.push_back("," + name + ",");
    }
    Statement mark(book_, "UPDATE temp.import_loans AS s SET given = (SELECT " + changes +
                              " FROM main.loans l WHERE l.PRESTAMO = s.PRESTAMO) WHERE PRESTAMO IN "
                              "(SELECT PRESTAMO FROM main.loans)");
    int i = 1;
    for (const std::string& m : marks) {
      mark.bind(i++, std::string_view(m));
      mark.bind(i++, std::string_view(m));
    }
    mark.run();
    std::string counts =
        "SELECT sum(CASE WHEN given = '' THEN 1 ELSE 0 END), sum(CASE WHEN given <> '' THEN 1 ELSE 0 END)";
    for (std::size_t k = 0; k < marks.size(); ++k) counts += ", sum(CASE WHEN instr(given, ?) > 0 THEN 1 ELSE 0 END)";
    Statement count(book_, counts + " FROM temp.import_loans WHERE given IS NOT NULL");
    for (std::size_t k = 0; k < marks.size(); ++k) count.bind(static_cast<int>(k) + 1, std::string_view(marks[k]));
    if (!count.step()) return;
    const auto unchanged = static_cast<std::size_t>(count.whole(0));
    const auto changed = static_cast<std::size_t>(count.whole(1));
    report_.unchanged += unchanged;
    report_.changed += changed;
    loans_in_book_ = unchanged + changed;
    for (std::size_t k = 0; k < marks.size(); ++k) {
      if (const auto n = static_cast<std::size_t>(count.whole(static_cast<int>(k) + 2)))
        report_.changed_fields[marks[k].substr(1, marks[k].size() - 2)] += n;
    }
  }

  // Whether the value of column C is the same in rows A and B.
  template <class T>
  static bool same(const Column<T>& c, const T& a, const T& b) {
    switch (c.form) {
      case Form::kText:
      case Form::kFixed: return a.*c.text == b.*c.text;
      case Form::kReal: return a.*c.real == b.*c.real;
      case Form::kWhole:
      case Form::kDate: return a.*c.whole == b.*c.whole;
    }
    return true;
  }

  // The columns of COLUMNS that O gives and whose value in ROW differs from
  // OLD's, counted in the report (a row none of whose values changes as
  // unchanged).
  template <class T, std::size_t N>
  std::vector<const Column<T>*> changed(const Json& o, const std::array<Column<T>, N>& columns, const T& row,
                                        const T& old) {
    std::vector<const Column<T>*> out;
    for (const Column<T>& c : columns) {
      if (c.role == Role::kRowid || !o.contains(c.name) || same(c, row, old)) continue;
      out.push_back(&c);
      ++report_.changed_fields[std::string(c.name)];
    }
    ++(out.empty() ? report_.unchanged : report_.changed);
    return out;
  }

  // Notes the change of ROW, already in the book as OLD, in TABLE, keyed by
  // KEY_COLUMN = KEY: the fields O gives that differ.
  template <class T, std::size_t N>
  void change(const Json& o, const std::array<Column<T>, N>& columns, const T& row, const T& old,
              std::string_view table, std::string_view key_column, const std::string& key) {
    const auto fields = changed(o, columns, row, old);
    if (fields.empty()) return;
    std::string sql = "UPDATE main." + std::string(table) + " SET ";
    for (std::size_t i = 0; i < fields.size(); ++i) sql += (i ? ", " : "") + std::string(fields[i]->name) + " = ?";
    sql += " WHERE " + std::string(key_column) + " = ?";
    updates_.emplace_back([this, sql, fields, row, key] {
      Statement s(book_, sql);
      int i = 1;
      for (const Column<T>* c : fields) {
        switch (c->form) {
          case Form::kText:
          case Form::kFixed: s.bind(i++, std::string_view(row.*c->text)); break;
          case Form::kReal: s.bind(i++, row.*c->real); break;
          case Form::kWhole: s.bind(i++, row.*c->whole); break;
          case Form::kDate: s.bind_date(i++, row.*c->whole); break;
        }
      }
      s.bind(i, std::string_view(key));
      s.step();
    });
  }

  // Notes the change of the concept variable CONCEPT_CODE with KEY, in the
  // book, to VALUE when O gives a value that differs.
  void change_variable(const Json& o, const std::string& concept_code, const std::string& key,
                       const std::string& value) {
    Statement now(book_, "SELECT value FROM main.concept_variables WHERE concept = ? AND key = ?");
    now.bind(1, std::string_view(concept_code)).bind(2, std::string_view(key));
    const bool differs = o.contains("value") && now.step() && now.text(0) != value;
    if (!differs) {
      ++report_.unchanged;
      return;
    }
    ++report_.changed;
    ++report_.changed_fields["value"];
    updates_.emplace_back([this, concept_code, key, value] {
      Statement s(book_, "UPDATE main.concept_variables SET value = ? WHERE concept = ? AND key = ?");
      s.bind(1, std::string_view(value)).bind(2, std::string_view(concept_code)).bind(3, std::string_view(key));
      s.step();
    });
  }

  // Stages the loan at INDEX held in loan_ (its PRESTAMO when
  // WITH_PRESTAMO, its CODIGO when WITH_CODIGO, else NULL; PRESENT, with
  // updates, the fields it gives).
  void note(std::size_t index, bool with_prestamo, bool with_codigo, const std::optional<std::string>& present) {
    Statement& s = *note_;
    s.reset();
    s.bind(1, static_cast<std::int64_t>(index));
    if (present) {
      s.bind(2, std::string_view(*present));
    } else {
      s.bind_null(2);
    }
    bind_loan(s, 3, with_prestamo, with_codigo);
    s.run();
  }

  // Writes the loan at INDEX held in loan_, whole and sound, into the book:
  // false, writing nothing, when the book holds its PRESTAMO already.
  bool write_loan(std::size_t index) {
    Statement& s = *direct_;
    s.reset();
    bind_loan(s, 1, true, true);
    if (!s.step_unless_duplicate()) {
      stage_written_loans();
      return false;
    }
    // The book numbers its loans 1, 2, ... as they go in.
    const auto id = static_cast<std::int64_t>(++written_);
    if (written_runs_.empty() ||
        index != written_runs_.back().second + static_cast<std::size_t>(id - written_runs_.back().first))
      written_runs_.emplace_back(id, index);
    return true;
  }

  // The index of the loan the book numbered ID as it went in.
  std::size_t index_of(std::int64_t id) const {
    const auto run = std::prev(std::upper_bound(written_runs_.begin(), written_runs_.end(), id,
                                                [](std::int64_t i, const auto& r) { return i < r.first; }));
    return run->second + static_cast<std::size_t>(id - run->first);
  }

  // Moves the loans written into the book so far into the staging table,
  // each at its index, and stages every loan from here on.
  void stage_written_loans() {
    const std::string columns = column_list(book_table("loans"));
    Statement move(book_, "INSERT INTO temp.import_loans (place, present, " + columns + ") SELECT id - ? + ?, NULL, " +
                              columns + " FROM main.loans WHERE id >= ? AND id < ? ORDER BY id");
    for (std::size_t k = 0; k < written_runs_.size(); ++k) {
      const std::int64_t first = written_runs_[k].first;
      const auto end =
          k + 1 < written_runs_.size() ? written_runs_[k + 1].first : static_cast<std::int64_t>(written_) + 1;
      move.reset();
      move.bind(1, first).bind(2, static_cast<std::int64_t>(written_runs_[k].second)).bind(3, first).bind(4, end);
      move.run();
    }
    exec_sql(book_, "DELETE FROM main.loans");
    direct_.reset();
  }

  // Binds the fields of loan_ to S from its parameter FIRST on, in the
  // column table's order: its PRESTAMO NULL unless WITH_PRESTAMO, its CODIGO
  // unless WITH_CODIGO.
  void bind_loan(Statement& s, int first, bool with_prestamo, bool with_codigo) {
    int i = first;
    for (const Column<Loan>& c : kLoanColumns) {
      if (c.role == Role::kRowid) continue;
      const bool absent = (c.role == Role::kUnique && !with_prestamo) || (c.role == Role::kClass && !with_codigo);
      if (absent) {
        s.bind_null(i++);
        continue;
      }
      switch (c.form) {
        case Form::kText:
        case Form::kFixed: s.bind_static(i++, loan_.*c.text); break;
        case Form::kReal: s.bind(i++, loan_.*c.real); break;
        case Form::kWhole: s.bind(i++, loan_.*c.whole); break;
        case Form::kDate: s.bind_date(i++, loan_.*c.whole); break;
      }
    }
  }

  Book& book_;
  Checker& check_;
  ImportReport& report_;
  PlaceOf place_of_;
  bool update_;
  // The changes of rows already in the book but loans, made when writing.
  std::vector<std::function<void()>> updates_;
  std::map<std::string, std::string> period_places_, type_places_, class_places_;
  std::map<std::pair<std::string, std::string>, std::string> variable_places_;
  std::vector<Period> periods_;
  std::vector<PayrollType> payroll_types_;
  std::vector<LoanClass> loan_classes_;
  std::vector<ConceptVariable> concept_variables_;
  // A period state as read, with its place for the checks at the end.
  struct StateRow {
    std::string place, period, type, state, since, reason;
  };
  std::map<std::pair<std::string, std::string>, std::string> state_places_;
  std::vector<StateRow> states_;
  std::optional<Statement> note_;
  // While the loans go straight into the book: the statement writing one,
  // how many it wrote, and where each run of them with consecutive indexes
  // begins (its first id, its first index).
  std::optional<Statement> direct_;
  std::size_t written_ = 0;
  std::vector<std::pair<std::int64_t, std::size_t>> written_runs_;
  bool book_has_loans_ = false;
  bool indexed_ = false;           // the staged loans hold a unique index of their PRESTAMO
  std::size_t staged_ = 0;         // loans staged
  std::size_t loans_in_book_ = 0;  // of them, with updates, those already in the book
  // (index, problems): the number of problems noted by the end of the loan
  // at index, each time it grew.
  std::vector<std::pair<std::size_t, std::size_t>> marks_;
  std::size_t marked_count_ = 0;
  Loan loan_;
};

// Reads the scenario's events as the parser gives them: the sections of the
// top object, and in each the rows, every row built whole (it is small) and
// handed on when it closes, with each problem found, to the thread that
// checks and stores the rows. Places are named as the problems name
// them ("loans[3].PRESTAMO"); keys given twice and numbers too large for a
// double are noted where they are. Containers deeper than kMaxDepth end the
// parse.
class ScenarioReader final : public JsonEvents {
 public:
  // The longest name of a section or field a problem shows whole.
  static constexpr std::size_t kLongestName = 64;

  ScenarioReader(ScenarioSource& source, RowPipe& out) : source_(source), out_(out) {}

  const std::string& syntax_error() const { return syntax_error_; }
  bool too_deep() const { return too_deep_; }

  bool null() override { return scalar(Json(nullptr), "null"); }
  bool boolean(bool value) override { return scalar(Json(value), "true or false"); }
  bool number_integer(std::int64_t value) override { return number(Json(value)); }
  bool number_unsigned(std::uint64_t value) override { return number(Json(value)); }
  bool number_float(double value, const std::string& /*token*/) override { return number(Json(value)); }
  bool string(std::string& value) override { return scalar(Json(std::move(value)), "a text"); }
  bool start_object(std::size_t /*elements*/) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t /*elements*/) override { return open(false); }
  bool end_array() override { return close(); }
  bool key(std::string& key) override {
    if (skip_) return true;
    // No name of a section or field is this long: the problems show a
    // short start of it, never the whole.
    if (key.size() > kLongestName) {
      std::size_t cut = kLongestName;
      while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
      key.resize(cut);
      key += "...";
    }
    if (depth_ == 1) {
      section_ = key;
      section_ok_ = true;
      if (!sections_.insert(key).second) {
        out_.problem(key, "given twice");
        section_ok_ = false;
      } else if (!is_section(key)) {
        out_.problem(key, "unknown section");
        section_ok_ = false;
      }
      return true;
    }
    Frame& top = frames_.back();
    // The row so far holds every key given before this one.
    // A key is looked for among those before only when one of them has its
    // length and first byte.
    const std::uint64_t bit = std::uint64_t{1} << ((key.size() * 7 + (key.empty() ? 0 : key[0])) & 63);
    const auto& object = top.node->get_ref<const Json::object_t&>();
    top.twice = (top.keys & bit) != 0 &&
                std::any_of(object.begin(), object.end(), [&key](const auto& field) { return field.first == key; });
    top.keys |= bit;
    if (top.twice) out_.problem(child_place(place_of(top), key), "given twice");
    top.key = std::move(key);
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) override {
    std::string message = error.what();
    if (message.rfind("[json.exception.", 0) == 0) message.erase(0, message.find("] ") + 2);
    syntax_error_ = message;
    return false;
  }

 private:
  // An open container of a row, or the row itself (its place then made
  // only when a problem names it).
  struct Frame {
    Json* node;
    std::string place;
    std::string key;
    bool row = false;
    bool twice = false;      // the key was given before in the object
    std::uint64_t keys = 0;  // a bit for the length and first byte of each key given
  };

  std::string place_of(const Frame& frame) const { return frame.row ? row_place() : frame.place; }

  static std::string child_place(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
  }

  // The place of the value about to come, within a row.
  std::string next_place() const {
    const Frame& top = frames_.back();
    if (top.node->is_array()) return place_of(top) + "[" + std::to_string(top.node->size()) + "]";
    return child_place(place_of(top), top.key);
  }
  // The place of the row about to come.
  std::string row_place() const { return section_ + "[" + std::to_string(index_) + "]"; }

  // Adds VALUE where the row is now; returns where it went.
  Json* put(Json value) {
    Frame& top = frames_.back();
    if (top.node->is_array()) {
      top.node->push_back(std::move(value));
      return &top.node->back();
    }
    auto& object = top.node->get_ref<Json::object_t&>();
    if (!top.twice) {
      // A key not given before: the field goes last, as it came.
      object.emplace_back(std::move(top.key), std::move(value));
      return &object.back().second;
    }
    Json& slot = object[top.key];
    slot = std::move(value);
    return &slot;
  }

  // A value where the rows are not yet: the top, a section or a row.
  // KIND names it; a discarded value (a number too large) is no problem here.
  void misplaced(const char* kind, bool discarded, std::size_t level) {
    if (level == 0) {
      if (!discarded) out_.problem("scenario", std::string("expected an object, found ") + kind);
    } else if (level == 1) {
      if (section_ok_ && !discarded) out_.problem(section_, std::string("expected an array, found ") + kind);
    } else if (section_ok_ && !discarded) {
      out_.problem(row_place(), std::string("expected an object, found ") + kind);
    }
    if (level == 2) ++index_;
  }

  bool scalar(Json value, const char* kind) {
    if (skip_) return true;
    if (!frames_.empty()) {
      put(std::move(value));
      return true;
    }
    misplaced(kind, value.is_discarded(), depth_);
    return true;
  }

  bool number(Json value) {
    if (auto token = source_.huge(numbers_++)) {
      if (skip_) return true;
      const std::string place = frames_.empty() ? (depth_ == 0   ? std::string("scenario")
                                                   : depth_ == 1 ? section_
                                                                 : row_place())
                                                : next_place();
      out_.problem(place, *token + " is no finite number");
      return scalar(Json(Json::value_t::discarded), "a number");
    }
    return scalar(std::move(value), "a number");
  }

  bool open(bool object) {
    if (++depth_ > kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    if (skip_) return true;
    if (!frames_.empty()) {
      // Order matters: the place is taken before the container goes in.
      std::string place = next_place();
      Json* node = put(object ? Json::object() : Json::array());
      frames_.push_back({node, std::move(place), {}, false, false, 0});
      return true;
    }
    const std::size_t at = depth_ - 1;   // where the container opens
    if (at == 0 && object) return true;  // the top object
    if (at == 1 && !object && section_ok_) {
      index_ = 0;
      return true;  // a section's rows
    }
    if (at == 2 && object && section_ok_) {
      // The row before keeps its room for this one.
      if (row_.is_object()) {
        row_.get_ref<Json::object_t&>().clear();
      } else {
        row_ = Json::object();
      }
      frames_.push_back({&row_, {}, {}, true, false, 0});
      return true;
    }
    // Anything else is skipped, having been named.
    misplaced(object ? "an object" : "an array", false, at);
    skip_ = depth_;
    return true;
  }

  bool close() {
    if (skip_) {
      if (depth_-- == skip_) skip_ = 0;
      return true;
    }
    --depth_;
    if (frames_.empty()) return true;
    frames_.pop_back();
    if (frames_.empty()) {
      out_.row(section_, index_++, row_);
    }
    return true;
  }

  ScenarioSource& source_;
  RowPipe& out_;  // the rows, and the problems in their places among them
  std::size_t depth_ = 0;
  std::size_t skip_ = 0;  // the depth of the container being skipped, or 0
  std::size_t numbers_ = 0;
  std::set<std::string> sections_;
  std::string section_;
  bool section_ok_ = false;
  std::size_t index_ = 0;
  Json row_;
  std::vector<Frame> frames_;
  std::string syntax_error_;
  bool too_deep_ = false;
};

// The rank of a problem's place: its section in scenario order (the
// scenario's own problems first), then its row.
std::pair<int, std::size_t> place_rank(const std::string& problem) {
  const std::size_t name_end = problem.find_first_of("[.:");
  const std::string name = problem.substr(0, name_end);
  int section = name == "scenario" ? 0 : 99;
  int rank = 0;
  for (const SchemaTable& t : book_tables()) {
    if (!t.input) continue;
    ++rank;
    if (name == t.name) section = rank;
  }
  std::size_t row = 0;
  if (name_end != std::string::npos && problem[name_end] == '[')
    row = std::strtoull(problem.c_str() + name_end + 1, nullptr, 10);
  return {section, row};
}

// How a scenario names a row's place: "loans[3]", "loans[3].PRESTAMO".
std::string scenario_place(std::string_view table, std::size_t index, std::string_view field) {
  std::string out = std::string(table) + "[" + std::to_string(index) + "]";
  if (!field.empty()) out.append(".").append(field);
  return out;
}

}  // namespace

// How the rows of TABLE go in. Every value of a row is held to its column's
// rule by the checks above (its form, its room, an id not empty, a date the
// book writes itself, a whole number in 32 bits), and a loan's class is
// checked before the loans go in: the engine looks up and tests none of
// them again, a bulk write. Another table's references the engine checks.
Writes writes_of(std::string_view table) { return table == "loans" ? Writes::kBulk : Writes::kChecked; }

struct TableImport::State {
  State(Book& book, std::string_view table_name, PlaceOf place_of, bool update)
      : table(table_name), check(report.problems, &report.details), transaction(book, writes_of(table_name)),
        sink(book, check, report, std::move(place_of), update) {}
  std::string table;
  ImportReport report;
  Checker check;
  WriteTransaction transaction;
  RowSink sink;
};

TableImport::TableImport(Book& book, std::string_view table, PlaceOf place_of, bool update) {
  if (table != "loans" && !is_section(table)) bad_input("no input table " + in_quotes(table) + " in a loan book");
  state_ = std::make_unique<State>(book, table, std::move(place_of), update);
}

TableImport::~TableImport() = default;

void TableImport::problem(ImportProblem problem) {
  if (problem.place.empty()) problem.place = state_->sink.place(state_->table, problem.row, problem.field);
  state_->check.note(std::move(problem));
}

std::vector<ImportProblem>& TableImport::details() { return state_->report.details; }

void TableImport::add(std::size_t index, const nlohmann::ordered_json& row) {
  state_->sink.row(state_->table, index, row);
}

ImportReport TableImport::finish(const std::function<void(const ImportReport&)>& before_commit) {
  State& s = *state_;
  if (s.table == "loans") {
    s.sink.check_loan_ids();
    s.sink.check_classes();
  }
  if (!s.report.problems.empty()) {
    ImportReport failed;
    failed.problems = std::move(s.report.problems);
    failed.details = std::move(s.report.details);
    return failed;  // the transaction rolls back, writing nothing
  }
  s.sink.write();
  if (before_commit) before_commit(s.report);
  s.transaction.commit();
  return std::move(s.report);
}

ImportReport import_scenario(Book& book, const std::function<std::size_t(char*, std::size_t)>& read,
                             std::uint64_t max_bytes, const std::function<void(const ImportReport&)>& before_commit) {
  ImportReport report;
  Checker check(report.problems);
  Progress progress(0, stderr_is_terminal(), "MB read");
  ScenarioSource source(counting_megabytes(read, progress), max_bytes);
  // Every value of a scenario's rows is held to its rule by the checks, and
  // every reference they hold is checked before they go in (the loans'
  // classes, the period states' periods and types): a bulk write.
  WriteTransaction transaction(book, Writes::kBulk);
  RowSink sink(book, check, report, scenario_place);
  // The text is read and parsed on a thread of its own while this one
  // checks and stores the rows as they come.
  RowPipe pipe;
  ScenarioReader reader(source, pipe);
  bool parsed = false;
  std::thread reading([&] {
    std::exception_ptr failure;
    try {
      parsed = read_json(source, reader);
    } catch (...) {
      failure = std::current_exception();
    }
    pipe.finish(failure);
  });
  try {
    pipe.drain([&](ScenarioEvent& e) {
      if (e.row) {
        sink.row(e.where, e.index, e.value);
      } else {
        check.problem(e.where, e.what);
      }
    });
  } catch (...) {
    pipe.cancel();
    reading.join();
    throw;
  }
  reading.join();
  // A problem that ends the input early is the only one told: what came
  // before it was read as a document cut short.
  if (source.stop()) {
    report.problems.assign(1, *source.stop());
  } else if (reader.too_deep()) {
    report.problems.assign(
        1, "scenario: nested deeper than " + std::to_string(kMaxDepth) + " levels, the most a scenario may be");
  } else if (!parsed) {
    report.problems.assign(1, "scenario: not valid JSON: " + reader.syntax_error());
  } else {
    sink.check_loan_ids();
    sink.check_classes();
    sink.check_state_names();
  }
  if (!report.problems.empty()) {
    // In the order of the scenario; the transaction rolls back, writing nothing.
    std::stable_sort(report.problems.begin(), report.problems.end(),
                     [](const std::string& a, const std::string& b) { return place_rank(a) < place_rank(b); });
    const std::vector<std::string> problems = std::move(report.problems);
    report = ImportReport{};
    report.problems = problems;
    return report;
  }
  sink.write();
  if (before_commit) before_commit(report);
  transaction.commit();
  return report;
}

ImportReport import_scenario(Book& book, std::string_view text) {
  return import_scenario(book, [&text](char* into, std::size_t room) {
    const std::size_t n = std::min(room, text.size());
    if (n) std::memcpy(into, text.data(), n);
    text.remove_prefix(n);
    return n;
  });
}

namespace {

// TEXT as a JSON string, as nlohmann writes one: bytes that are no UTF-8
// each become U+FFFD, so the export is always JSON.
std::string json_string(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// VALUE as a JSON number, all its digits; null for NaN or an infinity, which
// JSON cannot hold.
std::string json_number(double value) { return std::isfinite(value) ? exact_real(value) : std::string("null"); }

// A day number as a JSON date "YYYY-MM-DD"; null for no date.
std::string json_date(std::int32_t day_number) {
  return day_number > 0 ? json_string(iso_date(day_number)) : std::string("null");
}

// ROW as a JSON object of its COLUMNS but the row id, in column order.
template <class T, std::size_t N>
std::string json_row(const std::array<Column<T>, N>& columns, const T& row) {
  std::string out = "{";
  for (const Column<T>& c : columns) {
    if (c.role == Role::kRowid) continue;
    if (out.size() > 1) out += ", ";
    out += '"';
    out += c.name;
    out += "\": ";
    switch (c.form) {
      case Form::kText:
      case Form::kFixed: out += json_string(row.*c.text); break;
      case Form::kReal: out += json_number(row.*c.real); break;
      case Form::kWhole: out += std::to_string(row.*c.whole); break;
      case Form::kDate: out += json_date(row.*c.whole); break;
    }
  }
  return out + "}";
}

// A concept variable as a JSON object of its columns, in column order.
std::string json_variable(const ConceptVariable& r) {
  const auto& columns = book_table("concept_variables").columns;  // concept, key, value
  const std::string* values[] = {&r.concept_code, &r.key, &r.value};
  std::string out = "{";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) out += ", ";
    out += json_string(columns[i].name) + ": " + json_string(*values[i]);
  }
  return out + "}";
}

// A period state as a JSON object of its columns, in column order.
std::string json_state(const StoredPeriodState& r) {
  const auto& columns = book_table("period_states").columns;  // period, type, state, since, reason
  const std::string* values[] = {&r.period, &r.type, &r.state, &r.since, &r.reason};
  std::string out = "{";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) out += ", ";
    out += json_string(columns[i].name) + ": " + json_string(*values[i]);
  }
  return out + "}";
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
  section(out, "periods", false, book.periods(), [](const Period& r) { return json_row(kPeriodColumns, r); });
  section(out, "payroll_types", false, book.payroll_types(),
          [](const PayrollType& r) { return json_row(kPayrollTypeColumns, r); });
  section(out, "loan_classes", false, book.loan_classes(),
          [](const LoanClass& r) { return json_row(kClassColumns, r); });
  section(out, "concept_variables", false, book.concept_variables(), json_variable);
  // Loans stream: the book is never held in memory.
  std::fputs("  \"loans\": [", out);
  LoanReader reader(book);
  Loan r;
  bool first = true;
  Progress progress(progress_beside(out) ? book.loan_count() : 0, progress_beside(out));
  for (std::int64_t done = 1; reader.next(r); progress.update(done++)) {
    std::fprintf(out, "%s\n    ", first ? "" : ",");
    std::fputs(json_row(kLoanColumns, r).c_str(), out);
    first = false;
  }
  std::fputs(first ? "],\n" : "\n  ],\n", out);
  section(out, "period_states", true, period_states(book), json_state);
  std::fputs("}\n", out);
  snapshot.finish();
}

}  // namespace zendra::workbench
