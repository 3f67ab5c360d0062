#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The workbench's end-to-end outputs on both engines: the demo book's golden
# outputs (tests/golden/demo_outputs.sh), made on a book on a throwaway
# PostgreSQL server, are byte for byte the ones recorded for a SQLite book,
# the book's name aside.
#
#   tests/postgres/same_outputs.sh ZENDRA GOLDEN [LOANS]
#
# LOANS (default 3000): the size of the second book.
set -uo pipefail
zendra=$(realpath "$1")
golden=$(realpath "$2")
LOANS=${3:-3000}
here=$(dirname "$(realpath "$0")")
. "$here/server.sh"
pg_start
export PGPASSFILE=$PG_PASSFILE
ZENDRA_DEMO_BOOK=$PG_URI "$here/../golden/demo_outputs.sh" "$zendra" >"$PG_DIR/outputs.txt"
# The book's name as a SQLite book's, as it is and as HTML writes it.
named() {
  PG_URI=$PG_URI perl -pe 's/\Q$ENV{PG_URI}\E/demo.book/g; my $h = $ENV{PG_URI} =~ s|&|&amp;|gr; s/\Q$h\E/demo.book/g' "$1"
}
named "$PG_DIR/outputs.txt" >"$PG_DIR/named.txt"
diff -u "$golden" "$PG_DIR/named.txt" || exit 1
echo "postgres: the demo book's outputs on PostgreSQL are those recorded for SQLite"

# A larger book, the same scenario imported into a SQLite book and into a
# PostgreSQL book (another schema), every byte of report, compare, export
# and check the same.
cd "$PG_DIR" || exit 1
"$zendra" init big.book --loans "$LOANS" >/dev/null 2>&1 || exit 1
"$zendra" export big.book scenario.json || exit 1
book2=$PG_URI
both() {
  local engine=$1 book=$2
  shift 2
  {
    "$zendra" init "$book" --schema big >/dev/null 2>&1
    "$zendra" import "$book" scenario.json --schema big 2>&1
    "$zendra" run "$book" --period 2026-01 --schema big --format csv 2>&1
    "$zendra" run "$book" --period 2026-02 --schema big --format csv 2>&1
    "$zendra" report "$book" --period 2026-01 --schema big --format json 2>&1
    "$zendra" report "$book" --schema big --trace 2>&1
    "$zendra" compare "$book" --from 2026-01 --to 2026-02 --schema big 2>&1
    "$zendra" compare "$book" --from 2026-01 --to 2026-02 --schema big --format csv 2>&1
    "$zendra" export "$book" --schema big 2>&1
    "$zendra" check "$book" --schema big 2>&1
    echo "check status $?"
  } | sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z/T/g' >"$engine.txt"
}
both sqlite copy.book
both postgres "$book2"
PG_URI=$book2 perl -pi -e 's/\Q$ENV{PG_URI}\E/copy.book/g' postgres.txt
diff -u sqlite.txt postgres.txt || exit 1
echo "postgres: $LOANS loans imported into both engines report, compare, export and check alike"

# Import's problems on both engines: loans whose PRESTAMO an earlier row or
# the book holds, among problems of their own rows, as a scenario and as a
# sheet (with its file of problems), then a sheet of updates; each line and
# the book after them the same.
cat >repeats.json <<'JSON'
{"loans": [
  {"EMPLEADO": "E1", "PRESTAMO": "N-1", "CODIGO": "PER", "VALOR": 100},
  {"EMPLEADO": "E1", "PRESTAMO": "P-0000001", "CODIGO": "NOPE", "VALOR": "x"},
  {"EMPLEADO": "E1", "PRESTAMO": "N-1", "CODIGO": "NOPE2", "VALOR": 1, "VALOR": 2},
  {"EMPLEADO": "E1", "PRESTAMO": "N-1", "CODIGO": "PER"},
  {"EMPLEADO": "E1", "PRESTAMO": "P-0000002", "CODIGO": "PER", "zzz": 1}
], "periods": [{"id": "2026-01"}], "loans": []}
JSON
printf 'PRESTAMO,CODIGO,VALOR,EMPLEADO\nN-1,PER,1,E\nP-0000003,PER,x,E\nN-1,NOPE,2,E\nN-2,PER,3,E\nN-1,PER,,E\n' \
  >repeats.csv
printf 'PRESTAMO,VALOR,name,CODIGO\nP-0000001,999,,\nP-0000002,,Ann,PEREX\nN-9,5,Bob,PER\nP-0000002,1,,\n' \
  >updates_repeated.csv
printf 'PRESTAMO,VALOR,name,CODIGO\nP-0000001,999,,\nP-0000002,,Ann,PEREX\nN-9,5,Bob,PER\nP-0000004,,,\nP-0000005,20000,,\n' \
  >updates.csv
# Texts with the characters a bulk copy to the server escapes: a backslash
# in ids, and a name of a demo loan with a backslash, tab, newline and
# carriage return, which its run then stores among its inputs.
printf '{"loans": [{"EMPLEADO": "E\\\\1", "PRESTAMO": "N-\\\\x", "CODIGO": "PER", "VALOR": 100}]}\n' >specials.json
printf 'PRESTAMO,name\nP-0000001,"back\\slash\ttab\nline\rcr"\n' >specials.csv
problems() {
  local book=$1 errors=$2
  "$zendra" init "$book" --schema problems --demo >/dev/null 2>&1
  for command in "repeats.json" "repeats.csv --errors $errors" "updates_repeated.csv --update" "updates.csv --update" \
    specials.json "specials.csv --update"; do
    echo "=== import $command"
    # shellcheck disable=SC2086 # each command's words
    "$zendra" import "$book" $command --schema problems 2>&1
    echo "--- status $?"
  done
  cat "$errors"
  "$zendra" export "$book" --schema problems 2>&1
  "$zendra" run "$book" --schema problems --period 2026-01 >/dev/null 2>&1
  "$zendra" report "$book" --schema problems --period 2026-01 --format csv 2>&1
}
problems problems.book errors_sqlite.csv >problems_sqlite.txt
problems "$PG_URI" errors_postgres.csv >problems_postgres.txt
PG_URI=$PG_URI perl -pi -e 's/\Q$ENV{PG_URI}\E/problems.book/g; s/errors_postgres/errors_sqlite/g' problems_postgres.txt
diff -u problems_sqlite.txt problems_postgres.txt || exit 1
grep -q 'is already used by' problems_sqlite.txt && grep -q 'is already in the book' problems_sqlite.txt &&
  grep -q 'changed 3' problems_sqlite.txt && [ "$(grep -cF 'back\slash' problems_sqlite.txt)" -eq 2 ] ||
  { echo "postgres: the import cases did not run as meant" >&2; exit 1; }
echo "postgres: import's problems and updates alike"

# The round's other commands, on a demo book of each engine: close, reopen, runs again,
# statement, the accountant's journal, the register, explain, template,
# upgrade and log say the same of both.
printf 'concept,debit,credit\nINTP,1000,2000\nSEGV,1100,2100\nINTV,1200,2200\nSEGP,1300,2300\n' >accounts.csv
others() {
  local book=$1
  "$zendra" init "$book" --schema others --demo >/dev/null 2>&1
  for command in "run --period 2026-01" "close --period 2026-01" "run --period 2026-01" \
    "reopen --period 2026-01 --reason fix" "run --period 2026-01 --trace --format csv" "run --period 2026-01 --format csv" \
    "statement --loan P-0000001" "statement --employee E000002" \
    "journal --period 2026-01 --accounts accounts.csv" "report --period 2026-01 --by class" \
    "explain --loan P-0000002 --period 2026-01" "template --table loans" upgrade "log --format csv" check; do
    echo "=== $command"
    # shellcheck disable=SC2086 # each command's words
    set -- $command
    local sub=$1
    shift
    "$zendra" "$sub" "$book" "$@" --schema others 2>&1
    echo "--- status $?"
  done | sed -E -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z/T/g' -e 's/,[0-9a-f]{64}/,H/g'
}
others others.book >others_sqlite.txt
others "$PG_URI" >others_postgres.txt
# The journal's command lines quote the URI as a shell would.
PG_URI=$PG_URI perl -pi -e 's/\x27?\Q$ENV{PG_URI}\E\x27?/others.book/g' others_postgres.txt
diff -u others_sqlite.txt others_postgres.txt || exit 1
echo "postgres: close, reopen, statement, journal, the register, explain, template, upgrade and log alike"

