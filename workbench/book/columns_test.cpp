// SPDX-License-Identifier: Apache-2.0
// The book's columns made from the field tables: the schema they make is the
// one docs/schema.md shows and the one books of version 1 hold, and a book made
// by that text reads back column by column.
#include "workbench/book/columns.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "workbench/book/book.h"
#include "workbench/book/schema.h"
#include "workbench/tests/support.h"
#include "workbench/text/values.h"

namespace zendra::workbench {
namespace {

using testing::BookTest;
using testing::file_bytes;

// The ```sql block of the "Loan book schema" page.
std::string documented_schema() {
  const std::string doc = file_bytes(ZENDRA_SCHEMA_DOC);
  const auto section = doc.find("# Loan book schema");
  const auto start = doc.find("```sql\n", section);
  const auto end = doc.find("```\n", start + 7);
  if (section == std::string::npos || start == std::string::npos || end == std::string::npos) return "no sql block";
  return doc.substr(start + 7, end - start - 7);
}

// The documented schema is the one the book code makes, to the byte. Books of
// this version hold this text; the book is refused on open unless its schema is
// the one this code makes, so a difference here would refuse every existing
// book.
TEST(Columns, MakeTheSchemaTheDocsShow) { EXPECT_EQ(book_schema(), documented_schema()); }

// Every field of the input tables says what it means, and the fields page is
// the one the table of tables makes, to the byte. ZENDRA_WRITE_DOCS=1 writes
// it anew instead (then read its diff).
TEST(Columns, MakeTheFieldsPageTheDocsShow) {
  for (const SchemaTable& t : book_tables()) {
    if (!t.input) continue;
    for (const SchemaColumn& c : t.columns) {
      EXPECT_FALSE(c.meaning.empty()) << t.name << "." << c.name << " says nothing of what it means";
    }
  }
  std::string doc = ZENDRA_SCHEMA_DOC;
  doc.replace(doc.rfind("schema.md"), 9, "fields.md");
  if (const char* write = std::getenv("ZENDRA_WRITE_DOCS"); write && std::string_view(write) == "1") {
    std::FILE* f = std::fopen(doc.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(fields_page().c_str(), f);
    std::fclose(f);
  }
  EXPECT_EQ(file_bytes(doc), fields_page()) << "regenerate with ZENDRA_WRITE_DOCS=1 and read the diff";
}

// A book made from the documented text by hand, a row of each
// input table put in with plain SQL: every value reads back in its member.
TEST_F(BookTest, ABookMadeFromTheDocsReadsBackByColumnName) {
  const std::string p = path("v1.book");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
  const std::string sql = "PRAGMA journal_mode = WAL; " + documented_schema() +
                          "PRAGMA application_id = " + std::to_string(kApplicationId) +
                          "; PRAGMA user_version = " + std::to_string(kSchemaVersion) +
                          ";"
                          "INSERT INTO periods (F_Fin, id, F_Ini) VALUES ('2026-01-31', 'P1', '2026-01-01');"
                          "INSERT INTO payroll_types (Fac_Seg_D, id, Dias_P, Fac_Seg_N) VALUES (2, 'M', 30, 1);"
                          "INSERT INTO loan_classes (Vlr_Min_Seg, Cpt_Seg, CODIGO, Vlr_I_Exc, Cpt_Int) "
                          "VALUES (5000, 'SEGS', 'PEREX', 1000, 'INTP');"
                          "INSERT INTO loans (balance, Calendar, Tasa_Seg, F_Ult_Int, Per_I, I, Pag_Interes, VALOR, "
                          "F_Ini_Int, CODIGO, PRESTAMO, EMPLEADO) VALUES (15000, 'J', 0.5, '2025-12-31', 30, 24, 'A', "
                          "20000, '2025-03-01', 'PEREX', 'P-1', 'E1');";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  Book book(p, Access::kRead);
  const Period period = book.select_period("").period;
  EXPECT_EQ(period.id, "P1");
  EXPECT_EQ(iso_date(period.F_Ini), "2026-01-01");
  EXPECT_EQ(iso_date(period.F_Fin), "2026-01-31");
  const PayrollType type = book.select_payroll_type("");
  EXPECT_EQ(type.id, "M");
  EXPECT_EQ(type.Dias_P, 30);
  EXPECT_EQ(type.Fac_Seg_N, 1);
  EXPECT_EQ(type.Fac_Seg_D, 2);
  const auto loan_class = book.find_loan_class("PEREX");
  ASSERT_TRUE(loan_class);
  EXPECT_EQ(loan_class->Cpt_Int, "INTP");
  EXPECT_EQ(loan_class->Vlr_I_Exc, 1000);
  EXPECT_EQ(loan_class->Cpt_Seg, "SEGS");
  EXPECT_EQ(loan_class->Vlr_Min_Seg, 5000);
  const auto loan = book.find_loan("P-1");
  ASSERT_TRUE(loan);
  EXPECT_EQ(loan->id, 1);
  EXPECT_EQ(loan->EMPLEADO, "E1");
  EXPECT_EQ(loan->CODIGO, "PEREX");
  EXPECT_EQ(iso_date(loan->F_Ini_Int), "2025-03-01");
  EXPECT_EQ(loan->VALOR, 20000);
  EXPECT_EQ(loan->Pag_Interes, "A");
  EXPECT_EQ(loan->I, 24);
  EXPECT_EQ(loan->Per_I, 30);
  EXPECT_EQ(iso_date(loan->F_Ult_Int), "2025-12-31");
  EXPECT_EQ(loan->Tasa_Seg, 0.5);
  EXPECT_EQ(loan->Calendar, "J");
  EXPECT_EQ(loan->balance, 15000);
}

}  // namespace
}  // namespace zendra::workbench
