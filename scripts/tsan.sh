#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the threads test and the workbench with ThreadSanitizer into
# build-tsan/ (or $BUILD_DIR) and runs them: several host threads calling the
# module with the calls serialised by the host, then the workbench storing a
# run, whose loans are read and run on a thread of their own while the main
# thread writes, in a SQLite book and in a book on a throwaway PostgreSQL
# server, and importing a scenario, whose text is read and parsed on a
# thread of its own while the main thread checks and stores its rows, and
# reporting a stored run, whose rows are read on the main thread while the
# writer makes them into text on its own. Any report fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${BUILD_DIR:-build-tsan}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS=-fsanitize=thread" "-DCMAKE_CXX_FLAGS=-fsanitize=thread" >/dev/null
cmake --build "$build_dir" --target zendra_threads_test zendra_workbench
export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1
"$build_dir/zendra_threads_test"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build_dir/zendra" init "$work/t.book" --loans 3000 >/dev/null
"$build_dir/zendra" run "$work/t.book" --period 2026-01 --trace --format csv >/dev/null
"$build_dir/zendra" run "$work/t.book" --period 2026-01 --format json >/dev/null
"$build_dir/zendra" run "$work/t.book" --period 2026-02 --dry-run >/dev/null
"$build_dir/zendra" export "$work/t.book" "$work/t.json" >/dev/null
for format in table csv json; do
  "$build_dir/zendra" report "$work/t.book" --period 2026-01 --trace --format "$format" >/dev/null
done
"$build_dir/zendra" report "$work/t.book" --period 2026-01 --format html --output "$work/t.html"
"$build_dir/zendra" init "$work/u.book" >/dev/null
"$build_dir/zendra" import "$work/u.book" "$work/t.json" >/dev/null
# A scenario with problems found by both threads, and one cut short.
printf '{"loans": [{"PRESTAMO": "L1", "PRESTAMO": "L2"}, {"PRESTAMO": "L1"}], "x": 1}' >"$work/bad.json"
head -c 100000 "$work/t.json" >"$work/cut.json"
for bad in bad cut; do
  status=0
  "$build_dir/zendra" import "$work/u.book" "$work/$bad.json" >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || { echo "tsan: the import of $bad.json ended with status $status, not 2" >&2; exit 1; }
done
# A report refused part way, its writer's thread then stopped: a stored
# amount that is no number, far into the run's rows.
cp "$work/t.book" "$work/d.book"
sqlite3 "$work/d.book" "UPDATE deductions SET Valor = 'x' WHERE rowid = (SELECT max(rowid) - 10 FROM deductions)"
status=0
"$build_dir/zendra" report "$work/d.book" --period 2026-01 >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || { echo "tsan: the report of a damaged book ended with status $status, not 2" >&2; exit 1; }
# A book on PostgreSQL (a throwaway server): the run's reader and writer,
# each on a connection of its own.
. tests/postgres/server.sh
pg_start
trap 'pg_stop; rm -rf "$work"' EXIT
export PGPASSFILE=$PG_PASSFILE
"$build_dir/zendra" init "$PG_URI" --loans 3000 >/dev/null
"$build_dir/zendra" run "$PG_URI" --period 2026-01 --trace --format csv >/dev/null
"$build_dir/zendra" run "$PG_URI" --period 2026-01 --format json >/dev/null
echo "tsan: the threads test and the workbench's runs, imports and reports passed under ThreadSanitizer"
