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

