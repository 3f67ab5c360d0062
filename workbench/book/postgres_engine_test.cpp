// SPDX-License-Identifier: Apache-2.0
// The PostgreSQL engine's words: the book's SQL in its dialect, a name's
// password masked, and the names a book on a server takes. (A book on a
// real server is tested end to end by tests/postgres/.)
#include "workbench/book/postgres_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "workbench/book/book.h"

namespace zendra::workbench {
namespace {

// Checks text functions by comparing strings, so no case opens a connection. Dialect and masking
// cases sit in tables of input and expected text, which GoogleTest feeds one by one to a
// parameterized test; a new case is one more row. Where the full output is long, as with the
// schema and the storage classes, the tests search it for telling fragments instead. The name
// tests read an empty message as acceptance and a non-empty one as refusal.
struct DialectCase {
  const char* sqlite;
  const char* postgres;
};

class Dialect : public ::testing::TestWithParam<DialectCase> {};

// The whole text is compared, so a change of spacing or letter case in what pg_sql() writes fails
// here even when PostgreSQL would read it alike.
TEST_P(Dialect, ReadsTheBooksSqlInPostgresWords) { EXPECT_EQ(pg_sql(GetParam().sqlite), GetParam().postgres); }

// After ?1 a plain ? takes the next number, hence $2. SQLite reads a negative LIMIT as no limit
// while PostgreSQL refuses one, so the CASE turns it into NULL. The conflict columns (period,
// type) are not marked in the INSERT OR REPLACE itself, and the remaining columns are those
// updated. For the date, translate() makes every digit a 9: 2024-01-31 becomes 9999-99-99, and a
// text of another shape does not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dialect,
    ::testing::Values(
        // Placeholders count on; one named twice is one parameter; a ? in a
        // quoted text is no placeholder.
        DialectCase{"SELECT a FROM t WHERE b = ? AND c = ?", "SELECT a FROM t WHERE b = $1 AND c = $2"},
        DialectCase{"SELECT 1 WHERE x = ?1 OR y = ?1 AND z = ?", "SELECT 1 WHERE x = $1 OR y = $1 AND z = $2"},
        DialectCase{"SELECT '?', \"a?\" FROM t WHERE b = ?", "SELECT '?', \"a?\" FROM t WHERE b = $1"},
        DialectCase{"SELECT last_insert_rowid()", "SELECT lastval()"},
        // A text's bytes, and a LIMIT that may be negative (none).
        DialectCase{"SELECT a FROM t WHERE substr(CAST(a AS BLOB), 1, 2) = CAST(?1 AS BLOB) LIMIT ?2",
                    "SELECT a FROM t WHERE substr(convert_to(a, 'UTF8'), 1, 2) = convert_to($1, 'UTF8') LIMIT (CASE "
                    "WHEN $2 < 0 THEN NULL ELSE $2 END)"},
        // The book's reserved column name, quoted; a word that only holds it is not.
        DialectCase{"INSERT INTO journal (user, users) VALUES (?, ?)",
                    "INSERT INTO journal (\"user\", users) VALUES ($1, $2)"},
        DialectCase{"SELECT 1 FROM main.loans WHERE PRESTAMO = (SELECT p FROM temp.x WHERE instr(g, ?) > 0)",
                    "SELECT 1 FROM loans WHERE PRESTAMO = (SELECT p FROM pg_temp.x WHERE strpos(g, $1) > 0)"},
        DialectCase{"INSERT OR REPLACE INTO period_states (period, type, state, since, reason) VALUES (?, ?, ?, ?, ?)",
                    "INSERT INTO period_states (period, type, state, since, reason) VALUES ($1, $2, $3, $4, $5) ON "
                    "CONFLICT (period, type) DO UPDATE SET state = EXCLUDED.state, since = EXCLUDED.since, reason = "
                    "EXCLUDED.reason"},
        // A date's rule that check holds rather than the table: its GLOB too.
        DialectCase{"SELECT rowid, F_Ult_Int FROM run_inputs WHERE NOT (F_Ult_Int IS NULL OR F_Ult_Int GLOB "
                    "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]')",
                    "SELECT rowid, F_Ult_Int FROM run_inputs WHERE NOT (F_Ult_Int IS NULL OR translate(F_Ult_Int, "
                    "'0123456789', '9999999999') = '9999-99-99')"}));

TEST(PostgresDialect, StorageClassesAreSqlitesNames) {
  const std::string sql = pg_sql("SELECT 1 FROM t WHERE typeof(Valor) <> 'real'");
  // The leading space matters: without it the search would also hit the typeof( inside pg_typeof(.
  EXPECT_EQ(sql.find(" typeof("), std::string::npos) << sql;
  EXPECT_NE(sql.find("pg_typeof(Valor)"), std::string::npos) << sql;
  // PostgreSQL names its types in its own way, so the result has to be mapped back to the word the
  // book's SQL compares with.
  EXPECT_NE(sql.find("THEN 'real'"), std::string::npos) << sql;
}

TEST(PostgresSchema, EveryTableHasARowIdAndDatesAreCheckedWithoutAPattern) {
  const std::string sql = pg_schema_sql();
  // The column is computed from id, so the two cannot differ and no statement can write rowid
  // itself.
  EXPECT_NE(sql.find("rowid bigint GENERATED ALWAYS AS (id) STORED"), std::string::npos);
  EXPECT_NE(sql.find("translate(F_Ult_Int, '0123456789', '9999999999') = '9999-99-99'"), std::string::npos);
  EXPECT_EQ(sql.find("GLOB"), std::string::npos);
  EXPECT_EQ(sql.find(" typeof("), std::string::npos);
  // user is a reserved word in PostgreSQL; unquoted it would be a syntax error as a column name.
  EXPECT_NE(sql.find("\"user\" text"), std::string::npos);
}

struct MaskCase {
  const char* name;
  const char* shown;
};

class Masked : public ::testing::TestWithParam<MaskCase> {};

TEST_P(Masked, NeverShowsAPassword) { EXPECT_EQ(masked_name(GetParam().name), GetParam().shown); }

// A password may itself hold an @: in clerk:p@ss@db:5433 it runs to the last @ before the host, so
// p@ss is masked whole. A password given as a query parameter is masked up to the next &, and
// names without one come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Masked,
    ::testing::Values(MaskCase{"postgresql://clerk:s3cret@db/payroll", "postgresql://clerk:***@db/payroll"},
                      MaskCase{"postgres://clerk:p@ss@db:5433/payroll?x=1", "postgres://clerk:***@db:5433/payroll?x=1"},
                      MaskCase{"postgresql://db/payroll?user=a&password=s3cret&sslmode=require",
                               "postgresql://db/payroll?user=a&password=***&sslmode=require"},
                      MaskCase{"postgresql://clerk@db/payroll?host=/run/x",
                               "postgresql://clerk@db/payroll?host=/run/x"},
                      MaskCase{"demo.book", "demo.book"}));

TEST(PostgresNames, AUriThatHoldsAPasswordIsRefusedWithoutShowingIt) {
  for (const char* name : {"postgresql://clerk:s3cret@db/payroll", "postgresql://db/payroll?password=s3cret"}) {
    const std::string problem = book_name_problem(name);
    EXPECT_NE(problem.find("holds a password"), std::string::npos) << name;
    // The message is meant to be shown, so it must not repeat the password it complains about.
    EXPECT_EQ(problem.find("s3cret"), std::string::npos) << problem;
  }
  EXPECT_EQ(book_name_problem("postgresql://clerk@db/payroll"), "");
  EXPECT_EQ(book_name_problem("demo.book"), "");
  EXPECT_TRUE(book_on_server("postgres://db/x"));
  // Starting with the same letters is not enough: without the :// this is a file's name.
  EXPECT_FALSE(book_on_server("postgresql.book"));
}

TEST(PostgresNames, ASchemaIsAPlainLowerCaseName) {
  // The last name is 63 characters long, the most PostgreSQL keeps of an identifier by default.
  for (const char* good :
       {"zendra", "acme_2026", "_x", "a23456789012345678901234567890123456789012345678901234567890123"}) {
    EXPECT_EQ(schema_name_problem(good), "") << good;
  }
  // The last name has 64 characters, which PostgreSQL would cut to 63 and so take for another
  // schema. Names beginning with pg_ are reserved for the system, and public and
  // information_schema exist in a database from the start.
  for (const char* bad : {"", "Acme", "a b", "1acme", "x\"; DROP SCHEMA zendra CASCADE; --", "pg_catalog", "public",
                          "information_schema", "a234567890123456789012345678901234567890123456789012345678901234"}) {
    EXPECT_NE(schema_name_problem(bad), "") << bad;
  }
}

}  // namespace
}  // namespace zendra::workbench
