// SPDX-License-Identifier: Apache-2.0
// Scenario import and export on real books: the round trip, texts and
// numbers kept exactly, and every problem named with its place while the
// book stays byte for byte as it was.
#include "workbench/book/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>

#include "workbench/tests/support.h"

namespace zendra::workbench {
namespace {

using testing::BookTest;
using testing::file_bytes;
using Json = nlohmann::ordered_json;

// Opens the book read-only for just this call and returns what export_scenario prints, so a test
// that wrote to the book closes its own handle first. The tests compare two books through this
// text, which carries the inputs but no stored runs.
std::string exported(const std::string& book_path) {
  Book book(book_path, Access::kRead);
  return testing::printed([&](std::FILE* out) { export_scenario(book, out); });
}

// Texts with spaces at either end, quotes, UTF-8 and rooms filled to the
// last character; reals that only an exact form keeps.
constexpr const char* kTricky = R"json({
  "periods": [{"id": " 2026 02 ", "F_Ini": "2024-02-29", "F_Fin": null}, {"id": "P2"}],
  "payroll_types": [{"id": "Q\"1", "Dias_P": 15.5, "Fac_Seg_N": 0.1, "Fac_Seg_D": 3}],
  "loan_classes": [{"CODIGO": "K 1      ", "Cpt_Int": "I\u00f1T", "Vlr_I_Exc": 0.30000000000000004,
                    "Cpt_Seg": "SEG         ", "Vlr_Min_Seg": -2.5}],
  "concept_variables": [{"concept": "I\u00f1T", "key": "MSP:TpCalcInt", "value": " n "}],
  "loans": [{"EMPLEADO": "  E 1  ", "PRESTAMO": "L\t1", "CODIGO": "K 1      ", "F_Ini_Int": "0001-01-01",
             "VALOR": 1e-300, "Pag_Interes": " ", "I": 24.000000000000004, "Per_I": -2147483648,
             "F_Ult_Int": "9999-12-31", "Tasa_Seg": 1.7976931348623157e308, "Calendar": "J  ", "balance": 5e-324},
            {"PRESTAMO": "L2", "CODIGO": "K 1      "}],
  "period_states": [{"period": "P2", "type": "Q\"1", "state": "closed", "since": "2026-03-01T00:00:00Z"},
                    {"period": " 2026 02 ", "type": "Q\"1", "state": "open", "since": "2026-02-28T23:59:59Z",
                     "reason": " a \"late\" loan "}]
})json";

// The two exports are compared with each other and not with kTricky, because an export fills in
// fields left out and writes the period states by period and type: P2 comes first in kTricky but
// second here, as a space sorts before "P". Equal exports alone would not show a value lost on the
// first import, so the checks below hold the parsed values to what kTricky says.
TEST_F(BookTest, ExportThenImportGivesTheSameBook) {
  const std::string first = exported(book_with(kTricky, "a.book"));
  const std::string second = exported(book_with(first, "b.book"));
  EXPECT_EQ(second, first);

  // The values went through as they were written.
  const Json j = Json::parse(first);
  // Json is ordered_json, whose objects compare with their keys in order, so this also fixes the
  // order in which a period's fields are exported.
  EXPECT_EQ(j["periods"][0], Json::parse(R"({"id": " 2026 02 ", "F_Ini": "2024-02-29", "F_Fin": null})"));
  EXPECT_EQ(j["payroll_types"][0]["id"], "Q\"1");
  EXPECT_EQ(j["loan_classes"][0]["CODIGO"], "K 1      ");
  EXPECT_EQ(j["loan_classes"][0]["Cpt_Int"], "I\xC3\xB1T");
  // This is the double just above the one for 0.3. Printed with 16 significant digits it would
  // come back as 0.3, so the exact comparison fails unless the export writes enough digits.
  EXPECT_EQ(j["loan_classes"][0]["Vlr_I_Exc"].get<double>(), 0.30000000000000004);
  EXPECT_EQ(j["concept_variables"][0]["value"], " n ");
  const Json& loan = j["loans"][0];
  EXPECT_EQ(loan["EMPLEADO"], "  E 1  ");
  EXPECT_EQ(loan["PRESTAMO"], "L\t1");
  EXPECT_EQ(loan["Pag_Interes"], " ");
  EXPECT_EQ(loan["Calendar"], "J  ");
  EXPECT_EQ(loan["VALOR"].get<double>(), 1e-300);
  EXPECT_EQ(loan["I"].get<double>(), 24.000000000000004);
  // The largest finite double and, for balance, the smallest one above zero: the two ends of the
  // range that must neither overflow nor become 0 on the way through text.
  EXPECT_EQ(loan["Tasa_Seg"].get<double>(), std::numeric_limits<double>::max());
  EXPECT_EQ(loan["balance"].get<double>(), std::numeric_limits<double>::denorm_min());
  // The lowest whole number a 32-bit field takes. The WholeOutOfRange case below tries 2147483648,
  // one past the highest.
  EXPECT_EQ(loan["Per_I"], -2147483648);
  EXPECT_EQ(loan["F_Ini_Int"], "0001-01-01");
  EXPECT_EQ(loan["F_Ult_Int"], "9999-12-31");
  // The period states, closed and reopened, by period and type.
  EXPECT_EQ(j["period_states"], Json::parse(R"([
      {"period": " 2026 02 ", "type": "Q\"1", "state": "open", "since": "2026-02-28T23:59:59Z",
       "reason": " a \"late\" loan "},
      {"period": "P2", "type": "Q\"1", "state": "closed", "since": "2026-03-01T00:00:00Z", "reason": ""}])"));
  // A field left out is empty, 0 or no date.
  EXPECT_EQ(j["loans"][1], Json::parse(R"({"EMPLEADO": "", "PRESTAMO": "L2", "CODIGO": "K 1      ",
      "F_Ini_Int": null, "VALOR": 0, "Pag_Interes": "", "I": 0, "Per_I": 0, "F_Ult_Int": null, "Tasa_Seg": 0,
      "Calendar": "", "balance": 0, "name": "", "closed": null})"));
}

// One wrong scenario and the problem line it must give.
struct Wrong {
  // Also the last part of the test's name, so it must be unique in the list and hold only letters,
  // digits or underscores, as GoogleTest requires.
  const char* name;
  // Imported into a book that already holds class K1 and loan OLD, so it may name K1 without
  // bringing it.
  const char* scenario;
  // Compared with the first problem reported, character for character; further problems would not
  // fail the test.
  const char* problem;
};

// Shown by name in test listings.
void PrintTo(const Wrong& w, std::ostream* os) { *os << w.name; }

class ImportProblem : public BookTest, public ::testing::WithParamInterface<Wrong> {};

// Seeds a book with K1 and OLD, tries the wrong scenario on it, and then checks the first problem
// and the file. The seed is what lets DuplicateInBook and ClassInBook clash with rows the scenario
// itself doesn't hold.
TEST_P(ImportProblem, IsNamedWithItsPlaceAndNothingIsWritten) {
  const std::string p =
      book_with(R"({"loan_classes": [{"CODIGO": "K1"}], "loans": [{"PRESTAMO": "OLD", "CODIGO": "K1"}]})");
  const std::string before = file_bytes(p);
  ImportReport report;
  {
    // The inner scope closes the book before the file is read again, so the bytes compared are
    // those left after closing. The report is declared outside to outlive it.
    Book book(p, Access::kWrite);
    report = import_scenario(book, GetParam().scenario);
  }
  // An ASSERT, because front() of an empty vector is undefined: the test has to stop here when
  // nothing was reported.
  ASSERT_FALSE(report.problems.empty());
  EXPECT_EQ(report.problems.front(), GetParam().problem);
  // Stricter than comparing exports, as it would also show a change that an export leaves out.
  EXPECT_EQ(file_bytes(p), before);
}

// A loan row around FIELDS, at loans[1] after a good one.
#define LOANS(fields)                                                                                                                \
  R"({"loan_classes": [{"CODIGO": "K2"}], "loans": [{"PRESTAMO": "L0", "CODIGO": "K1"}, {"PRESTAMO": "L1", "CODIGO": "K2", )" fields \
  "}]}"

// LOANS pastes its argument inside the still open object of loans[1] and then closes everything
// with "}]}". An argument holding "}, {" therefore ends that loan and starts loans[2], which is
// how UnknownClass and the two duplicate cases get their third row. Rooms count bytes, not
// letters: in Utf8TooLong one accented letter takes 2 bytes where 1 fits. In NotJson the text is
// 11 characters long, so the error lies at column 12. The lambda at the end names each test after
// its case.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ImportProblem,
    ::testing::Values(
        Wrong{"TextTooLong", LOANS(R"("EMPLEADO": "123456789012345678901")"),
              "loans[1].EMPLEADO: 21 characters, at most 20 fit"},
        Wrong{"PrestamoTooLong",
              R"({"loans": [{"PRESTAMO": "0123456789012345678901234567890123456789012345678901234567890"}]})",
              "loans[0].PRESTAMO: 61 characters, at most 56 fit"},
        Wrong{"Utf8TooLong", LOANS(R"("Pag_Interes": "\u00e1")"),
              "loans[1].Pag_Interes: 2 bytes of UTF-8, at most 1 fit"},
        Wrong{"NoDate", LOANS(R"("F_Ult_Int": "2026-02-30")"), "loans[1].F_Ult_Int: \"2026-02-30\" is no date"},
        Wrong{"DateOfWrongType", LOANS(R"("F_Ini_Int": 20260201)"),
              "loans[1].F_Ini_Int: expected a date \"YYYY-MM-DD\" or null, found a number"},
        Wrong{"UnknownClass", LOANS(R"("Per_I": 1}, {"PRESTAMO": "L2", "CODIGO": "K9")"),
              "loans[2].CODIGO: no loan class \"K9\""},
        Wrong{"DuplicateInFile", LOANS(R"("Per_I": 1}, {"PRESTAMO": "L0", "CODIGO": "K2")"),
              "loans[2].PRESTAMO: \"L0\" is already used by loans[0]"},
        Wrong{"DuplicateInBook", LOANS(R"("Per_I": 1}, {"PRESTAMO": "OLD", "CODIGO": "K2")"),
              "loans[2].PRESTAMO: \"OLD\" is already in the book"},
        Wrong{"TextOfWrongType", LOANS(R"("Calendar": 1)"), "loans[1].Calendar: expected a text, found a number"},
        Wrong{"NumberAsText", LOANS(R"("VALOR": "1000")"), "loans[1].VALOR: expected a number, found a text"},
        Wrong{"NumberTooLarge", LOANS(R"("balance": -1e999)"), "loans[1].balance: -1e999 is no finite number"},
        Wrong{"WholeOutOfRange", LOANS(R"("Per_I": 2147483648)"),
              "loans[1].Per_I: 2147483648 is out of the whole-number range (-2147483648 to 2147483647)"},
        Wrong{"WholeWithFraction", LOANS(R"("Per_I": 30.5)"), "loans[1].Per_I: 30.5 is no whole number"},
        Wrong{"NulInText", LOANS(R"("EMPLEADO": "E\u00001")"),
              "loans[1].EMPLEADO: holds a NUL character, which no host text can hold"},
        Wrong{"UnknownField", LOANS(R"("VALUE": 1)"), "loans[1].VALUE: unknown field"},
        Wrong{"KeyTwice", LOANS(R"("VALOR": 1, "VALOR": 2)"), "loans[1].VALOR: given twice"},
        Wrong{"MissingPrestamo", R"({"loans": [{"CODIGO": "K1"}]})",
              "loans[0].PRESTAMO: missing; every loan needs one"},
        Wrong{"RowNotObject", R"({"periods": [["2026-02"]]})", "periods[0]: expected an object, found an array"},
        Wrong{"SectionNotArray", R"({"payroll_types": {"id": "M"}})",
              "payroll_types: expected an array, found an object"},
        Wrong{"UnknownSection", R"({"loan": []})", "loan: unknown section"},
        Wrong{"NotAnObject", R"([1, 2])", "scenario: expected an object, found an array"},
        Wrong{"ConceptTwice", R"({"concept_variables": [{"concept": "I", "key": "k", "value": "1"},
                                                         {"concept": "I", "key": "k", "value": "2"}]})",
              "concept_variables[1]: concept \"I\" with key \"k\" is already used by concept_variables[0]"},
        Wrong{"ClassInBook", R"({"loan_classes": [{"CODIGO": "K1"}]})",
              "loan_classes[0].CODIGO: \"K1\" is already in the book"},
        Wrong{"StateNamesNoPeriod",
              R"({"period_states": [{"period": "P9", "type": "M", "state": "closed", "since": "2026-03-01T00:00:00Z"}],
                  "payroll_types": [{"id": "M"}]})",
              "period_states[0].period: no period \"P9\""},
        Wrong{"StateNeitherClosedNorOpen",
              R"({"periods": [{"id": "P"}], "payroll_types": [{"id": "M"}], "period_states": [{"period": "P",
                  "type": "M", "state": "paid", "since": "2026-03-01T00:00:00Z"}]})",
              "period_states[0].state: \"paid\" is neither \"closed\" nor \"open\""},
        Wrong{"StateSinceNoTime",
              R"({"periods": [{"id": "P"}], "payroll_types": [{"id": "M"}], "period_states": [{"period": "P",
                  "type": "M", "state": "closed", "since": "2026-03-01 00:00:00"}]})",
              "period_states[0].since: \"2026-03-01 00:00:00\" is no time in UTC (YYYY-MM-DDTHH:MM:SSZ)"},
        Wrong{"ReopenedWithoutReason",
              R"({"periods": [{"id": "P"}], "payroll_types": [{"id": "M"}], "period_states": [{"period": "P",
                  "type": "M", "state": "open", "since": "2026-03-01T00:00:00Z", "reason": " "}]})",
              "period_states[0].reason: empty; a reopened period keeps the reason it was reopened"},
        Wrong{"ClosedWithReason",
              R"({"periods": [{"id": "P"}], "payroll_types": [{"id": "M"}], "period_states": [{"period": "P",
                  "type": "M", "state": "closed", "since": "2026-03-01T00:00:00Z", "reason": "why"}]})",
              "period_states[0].reason: a closed period has none; only a reopened one keeps a reason"},
        Wrong{"StateTwice",
              R"({"periods": [{"id": "P"}], "payroll_types": [{"id": "M"}], "period_states": [
                  {"period": "P", "type": "M", "state": "closed", "since": "2026-03-01T00:00:00Z"},
                  {"period": "P", "type": "M", "state": "closed", "since": "2026-03-02T00:00:00Z"}]})",
              "period_states[1]: the state of period \"P\", payroll type \"M\" is already used by period_states[0]"},
        Wrong{"NotJson", R"({"loans": [)",
              "scenario: not valid JSON: parse error at line 1, column 12: syntax error while parsing value - "
              "unexpected end of input; expected '[', '{', or a literal"}),
    [](const auto& p) { return std::string(p.param.name); });
#undef LOANS

TEST_F(BookTest, ImportListsEveryProblemInScenarioOrder) {
  // An empty scenario gives a book with no classes, so K1 is unknown here, unlike in
  // ImportProblem's book.
  const std::string p = book_with("{}");
  const std::string before = file_bytes(p);
  ImportReport report;
  {
    Book book(p, Access::kWrite);
    report = import_scenario(book, R"({
      "loans": [{"PRESTAMO": "0123456789012345678901234567890123456789012345678901234567890", "CODIGO": "K1"},
                {"PRESTAMO": "L", "CODIGO": "K9", "F_Ult_Int": "2026-02-30", "I": 1e999}],
      "periods": [{"id": "P", "F_Ini": "2026-13-01"}]})");
  }
  EXPECT_EQ(report.problems, (std::vector<std::string>{
                                 "periods[0].F_Ini: \"2026-13-01\" is no date",
                                 "loans[0].PRESTAMO: 61 characters, at most 56 fit",
                                 "loans[0].CODIGO: no loan class \"K1\"",
                                 "loans[1].I: 1e999 is no finite number",
                                 "loans[1].F_Ult_Int: \"2026-02-30\" is no date",
                                 "loans[1].CODIGO: no loan class \"K9\"",
                             }));
  EXPECT_EQ(file_bytes(p), before);
}

// A scenario given a few bytes at a time: whatever falls across the ends of
// the reads (a key, a text, a number too large, the start of a text too
// long, a syntax error), the problems are those of the whole text read at
// once, and a sound one goes in alike.
TEST_F(BookTest, AScenarioReadAFewBytesAtATimeReadsAsWhole) {
  // Grows by 36 characters until it passes 1 MiB: 29127 rounds give 1048572, still within 1048576,
  // so one more makes 1048608.
  std::string long_text;
  while (long_text.size() <= (std::size_t{1} << 20)) long_text += "0123456789abcdefghijklmnopqrstuvwxyz";
  // In order: a sound scenario, one with several wrong rows, one with a comma missing on its
  // second line, and one with a text too long. The check after the loop takes the last by its
  // index, 3, so a new text must not shift it.
  const std::string texts[] = {
      kTricky,
      R"({"loans": [{"PRESTAMO": "L1", "CODIGO": "K9", "I": 1e999, "VALOR": "x", "VALOR": 2},
                    {"PRESTAMO": "L1", "Per_I": 2147483648}], "periods": [{"id": "P", "F_Ini": "2026-13-01"}]})",
      "{\"periods\": [{\"id\": \"P\"}],\n \"loans\": [{\"PRESTAMO\": \"L1\" \"CODIGO\": \"K1\"}]}",
      R"({"periods": [{"id": ")" + long_text + R"("}]})",
  };
  int books = 0;
  // Gives every import a fresh, empty book under its own number, so nothing from an earlier
  // reading can clash as a duplicate.
  const auto new_book = [&] {
    std::string name = std::to_string(books++);
    name += ".book";
    return book_with("{}", name);
  };
  for (const std::string& text : texts) {
    // Cut to 60 characters so that a failure doesn't print the text of over a megabyte.
    SCOPED_TRACE(text.substr(0, 60));
    const std::string whole_book = new_book();
    std::vector<std::string> whole;
    {
      Book book(whole_book, Access::kWrite);
      whole = import_scenario(book, text).problems;
    }
    // With 1 byte at a time, every token longer than a byte is split at every place; with 5, the
    // reads end inside some tokens and hold the ends of others.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}}) {
      const std::string p = new_book();
      {
        Book book(p, Access::kWrite);
        std::size_t at = 0;
        const ImportReport report = import_scenario(book, [&](char* into, std::size_t room) {
          // Never more than the importer's room, the chunk or what is left. With chunks of 5, a
          // 12-byte text comes as 5, 5 and 2; then nothing is left and the 0 returned marks the
          // end.
          const std::size_t n = std::min({room, chunk, text.size() - at});
          text.copy(into, n, at);
          at += n;
          return n;
        });
        EXPECT_EQ(report.problems, whole) << "read " << chunk << " bytes at a time";
      }
      // Both books are closed by now. For the sound text they must hold the same rows; for the
      // others both must still be empty.
      EXPECT_EQ(exported(p), exported(whole_book));
    }
  }
  Book book(new_book(), Access::kWrite);
  // The loop shows only that both ways of reading agree; this fixes what they say. The 21 bytes up
  // to and including the opening quote give the place, and the excerpt is the text's first 32
  // characters, 0 to v.
  EXPECT_EQ(import_scenario(book, texts[3]).problems,
            std::vector<std::string>{"scenario: a text of more than 1048576 bytes at byte 21 (it starts "
                                     "\"0123456789abcdefghijklmnopqrstuv\"...); no field holds one so long"});
}

// The class is only in the book and the loan only in the scenario, so the import has to look up
// CODIGO among the rows already stored. The loan is then found through the same open book, without
// opening it again.
TEST_F(BookTest, ImportAddsToWhatTheBookHolds) {
  const std::string p = book_with(R"({"loan_classes": [{"CODIGO": "K1"}]})");
  Book book(p, Access::kWrite);
  const ImportReport report = import_scenario(book, R"({"loans": [{"PRESTAMO": "L1", "CODIGO": "K1"}]})");
  EXPECT_TRUE(report.problems.empty());
  EXPECT_EQ(report.loans, 1u);
  EXPECT_TRUE(book.find_loan("L1").has_value());
}

}  // namespace
}  // namespace zendra::workbench
