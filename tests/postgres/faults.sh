#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A book on a throwaway PostgreSQL server when things go wrong: two clerks
# on one run, a connection that drops mid-run, a wrong or missing password,
# an unknown host, a server too old, a schema that is no loan book, init
# over a schema that holds something, a hostile --schema and a password in
# the URI. Each is one line with its exit status, and nothing is
# half-written.
#
#   tests/postgres/faults.sh ZENDRA
set -uo pipefail
zendra=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/server.sh"
pg_start
export PGPASSFILE=$PG_PASSFILE
unset PGPASSWORD
cd "$PG_DIR" || exit 1
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect NAME STATUS TEXT COMMAND...: COMMAND exits with STATUS and says
# exactly one line on stderr, holding TEXT.
expect() {
  local name=$1 status=$2 text=$3 got
  shift 3
  "$@" >out.txt 2>err.txt
  got=$?
  [ "$got" -eq "$status" ] || fail "$name: status $got, not $status: $(cat err.txt)"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$name: not one line: $(cat err.txt)"
  grep -qF -- "$text" err.txt || fail "$name: no \"$text\" in: $(cat err.txt)"
}

# The number of runs the book's journal holds.
logged_runs() { "$zendra" log "$1" --format csv | grep -c ',zendra run ' || true; }

"$zendra" init "$PG_URI" --loans 20000 >/dev/null 2>&1 || { echo "init failed" >&2; exit 1; }
"$zendra" init "$PG_URI" --schema second --loans 20000 >/dev/null 2>&1 || { echo "init failed" >&2; exit 1; }

# A session of the server's superuser that holds a lock for as long as the
# test wants: hold SQL takes it (in a transaction), release ends it.
hold() {
  rm -f held
  mkfifo holder.sql
  PGPASSFILE="$PG_PASSFILE" "$PG_BIN/psql" -X -q -h "$PG_DIR" -p "$PG_PORT" -U admin -d zendra_test <holder.sql \
    >/dev/null 2>&1 &
  holder=$!
  exec 4>holder.sql
  printf 'BEGIN;\n%s;\n\\! touch held\n' "$1" >&4
  until [ -e held ]; do sleep 0.05; done
}
release() {
  printf 'COMMIT;\n' >&4
  exec 4>&-
  wait "$holder"
  rm -f holder.sql
}

# Waits until a zendra command waits for a lock on the server.
until_waiting() {
  until [ "$(pg_sql "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'zendra' AND
                     wait_event_type = 'Lock'" -t -A 2>/dev/null)" -ge 1 ]; do sleep 0.05; done
}

# ---- two clerks on one run --------------------------------------------------
# Each period stored once; then the first clerk's run of 2026-01 stops
# mid-transaction (it holds its run's lock and waits for the row of its
# stored run, which another session holds).
"$zendra" run "$PG_URI" --period 2026-01 >/dev/null 2>&1 || fail "the first run failed"
"$zendra" run "$PG_URI" --period 2026-02 >/dev/null 2>&1 || fail "the first run failed"
before=$("$zendra" report "$PG_URI" --period 2026-01 --format csv)
hold "SELECT 1 FROM zendra.runs WHERE period = '2026-01' FOR UPDATE"
"$zendra" run "$PG_URI" --period 2026-01 --busy-timeout 60000 >clerk1.out 2>clerk1.err &
first=$!
until_waiting
expect "second clerk, same run" 1 "is locked by another process (waited 300 ms); nothing was changed" \
  "$zendra" run "$PG_URI" --period 2026-01 --busy-timeout 300
echo "second clerk: $(cat err.txt)"
# Another period of the same book, and another employer's book: side by side.
"$zendra" run "$PG_URI" --period 2026-02 --busy-timeout 300 >/dev/null 2>err.txt ||
  fail "another period waited for the first clerk: $(cat err.txt)"
"$zendra" run "$PG_URI" --schema second --period 2026-01 --busy-timeout 300 >/dev/null 2>err.txt ||
  fail "another schema waited for the first clerk: $(cat err.txt)"
[ "$("$zendra" report "$PG_URI" --period 2026-01 --format csv)" = "$before" ] ||
  fail "the stored run changed while the first clerk held it"
release
wait "$first" || fail "the first clerk failed: $(cat clerk1.err)"
# The journal: the two first runs, the other period's and the first clerk's;
# nothing of the second clerk.
[ "$(logged_runs "$PG_URI")" -eq 4 ] || fail "the journal holds $(logged_runs "$PG_URI") runs, not 4"

# ---- the connection drops while init fills a new book ---------------------
# The schema is made first; when what goes in it fails, the schema, empty,
# is taken back, so that init can be run again.
"$zendra" init "$PG_URI" --schema third --loans 500000 >/dev/null 2>init.err &
initer=$!
until [ "$(pg_sql "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'zendra' AND
                   query LIKE 'COPY%'" -t -A 2>/dev/null)" -ge 1 ]; do sleep 0.05; done
pg_sql "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'zendra'" >/dev/null
wait "$initer"
status=$?
[ "$status" -eq 1 ] || fail "init cut off: status $status: $(cat init.err)"
grep -qF "lost the connection to the server" init.err || fail "init cut off: $(cat init.err)"
[ "$(pg_sql "SELECT count(*) FROM pg_namespace WHERE nspname = 'third'" -t -A)" -eq 0 ] ||
  fail "init cut off left its schema behind"
"$zendra" init "$PG_URI" --schema third >/dev/null 2>err.txt || fail "init again after a cut-off one: $(cat err.txt)"

# ---- the connection drops mid-run ---------------------------------------------
# The run has written its rows and waits to append to the journal (another
# session holds it) when the server stops.
hold "LOCK TABLE second.journal IN ACCESS EXCLUSIVE MODE"
"$zendra" run "$PG_URI" --schema second --period 2026-02 --busy-timeout 60000 >/dev/null 2>dropped.err &
runner=$!
until_waiting
pg_kill
wait "$runner"
status=$?
exec 4>&-
wait "$holder"
rm -f holder.sql
[ "$status" -eq 1 ] || fail "dropped connection: status $status: $(cat dropped.err)"
[ "$(wc -l <dropped.err)" -eq 1 ] || fail "dropped connection: not one line: $(cat dropped.err)"
grep -qF "lost the connection to the server" dropped.err || fail "dropped connection: $(cat dropped.err)"
echo "dropped connection: $(cat dropped.err)"
pg_restart || exit 1
expect "nothing of the dropped run" 2 "no stored run of period \"2026-02\"" \
  "$zendra" report "$PG_URI" --schema second --period 2026-02
[ "$(pg_sql "SELECT count(*) FROM second.deductions d JOIN second.runs r ON r.id = d.run
             WHERE r.period = '2026-02'" -t -A)" -eq 0 ] || fail "the dropped run left deductions"

# ---- the server refuses rows part-way ---------------------------------------
# The run's rows go in batches while it works on; a batch the server refuses
# (a rule of its own added behind zendra's back: loans from 5,000 on; then
# only the last few, in the batch sent at the end) fails the run in one line,
# and nothing of it is stored.
for from in 5000 19990; do
  pg_sql "ALTER TABLE second.deductions ADD CONSTRAINT refused CHECK (loan < $from) NOT VALID" || exit 1
  expect "rows refused from loan $from on" 1 "violates check constraint \"refused\"" \
    "$zendra" run "$PG_URI" --schema second --period 2026-02
  pg_sql "ALTER TABLE second.deductions DROP CONSTRAINT refused" || exit 1
  expect "nothing of the refused run ($from)" 2 "no stored run of period \"2026-02\"" \
    "$zendra" report "$PG_URI" --schema second --period 2026-02
done

# A run's rows name their loans without the server holding each reference
# (check does): a loan taken away behind zendra's back is a finding.
pg_sql "DELETE FROM second.loans WHERE PRESTAMO = 'P-0000001'" || exit 1
"$zendra" check "$PG_URI" --schema second >out.txt 2>err.txt
status=$?
[ "$status" -eq 1 ] || fail "check of a broken reference: status $status: $(cat err.txt)"
grep -q "its loan 1 is not in loans" out.txt || fail "check did not find the broken reference: $(head -5 out.txt)"

# ---- connecting ---------------------------------------------------------------
: >empty.pass
chmod 600 empty.pass
expect "wrong password" 1 "the server refused the password" \
  env PGPASSFILE=empty.pass PGPASSWORD=wrong "$zendra" check "$PG_URI"
expect "no password" 1 "the server asks for a password and none is given" \
  env PGPASSFILE=empty.pass "$zendra" check "$PG_URI"
expect "unknown host" 1 "cannot connect to the server" \
  "$zendra" check "postgresql://zendra@no-such-host.invalid/zendra_test?connect_timeout=5"
expect "password in the URI" 2 "holds a password; a password never goes on the command line" \
  "$zendra" check "postgresql://zendra:zendra-secret@/zendra_test?host=$PG_DIR&port=$PG_PORT"
grep -q "zendra-secret" err.txt && fail "the URI's password was shown: $(cat err.txt)"
expect "password as a parameter" 2 "password=***" \
  "$zendra" check "$PG_URI&password=zendra-secret"
grep -q "zendra-secret" err.txt && fail "the URI's password was shown: $(cat err.txt)"
# A server older than a book needs: a stand-in that lets the client in as
# PostgreSQL 12 would (no such server is packaged beside the current one).
command -v python3 >/dev/null || { echo "postgres faults: python3 is missing (scripts/setup.sh installs it)" >&2; exit 1; }
mkdir old_server
coproc old { exec python3 "$here/old_server.py" "$PG_DIR/old_server" 5432 12.22; }
trap 'kill "$old_PID" 2>/dev/null; pg_stop' EXIT
read -r -u "${old[0]}" ready
[ "$ready" = ready ] || fail "the stand-in for an old server did not start"
expect "server too old" 1 "the server is PostgreSQL 12; a loan book needs 13 or later" \
  "$zendra" check "postgresql://zendra@/zendra_test?host=$PG_DIR/old_server&port=5432"
kill "$old_PID"
wait "$old_PID" 2>/dev/null
trap pg_stop EXIT

# ---- schemas ------------------------------------------------------------------
pg_sql "CREATE SCHEMA other_app AUTHORIZATION zendra; CREATE TABLE other_app.accounts (id int);
        CREATE TABLE second.notes (id int); CREATE SCHEMA blank AUTHORIZATION zendra;" || exit 1
expect "not a loan book" 2 "schema \"other_app\" is not a loan book" \
  "$zendra" report "$PG_URI" --schema other_app
expect "a loan book with a table added" 2 "not a loan book of version 2: unexpected table \"notes\"" \
  "$zendra" check "$PG_URI" --schema second
expect "no such schema" 2 "no loan book in schema \"nothing_here\"" "$zendra" check "$PG_URI" --schema nothing_here
expect "init over a schema in use" 2 "schema \"other_app\" already holds something" \
  "$zendra" init "$PG_URI" --schema other_app
expect "init over a book" 2 "schema \"zendra\" already holds something" "$zendra" init "$PG_URI" --demo
pg_sql "SELECT 1 FROM other_app.accounts" >/dev/null || fail "init touched a schema in use"
"$zendra" init "$PG_URI" --schema blank >/dev/null 2>err.txt || fail "init refused an empty schema: $(cat err.txt)"

# A --schema that is no plain name never reaches the server.
while IFS= read -r name; do
  expect "hostile --schema $name" 2 "is no schema name for a book" "$zendra" check "$PG_URI" --schema "$name"
done <<'NAMES'
zendra"; DROP SCHEMA zendra CASCADE; --
Zendra
a b
1book
pg_catalog
public
information_schema
aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
NAMES
"$zendra" check "$PG_URI" >/dev/null 2>err.txt || [ $? -eq 1 ] || fail "the book was touched: $(cat err.txt)"

((failures == 0)) || exit 1
echo "postgres: the faults of a book on a server are each one line, nothing half-written"
