#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times the workbench end to end against its SQLite baseline.
#
#   bench/workbench.sh [N ...]              loan counts; 10000 100000 1000000 when none
#   bench/workbench.sh --postgres [N ...]   the same run on both engines; 100000 1000000 when none
#
# With --postgres: for each N, REPEAT times (default 1), a fresh demo book of
# N loans as a SQLite file and in a fresh schema of a throwaway PostgreSQL
# server on this machine (tests/postgres/server.sh, with fsync on as on any
# real server; it needs the postgresql package); times `zendra run` on each
# in turn, `zendra init` making each (the loans going in), and `zendra
# import` of the book's loans into a new book of each engine, as its export
# (JSON) and as a clerk's sheet (CSV, into a book holding their classes).
# Prints the medians and the ratio PostgreSQL / SQLite, target at most 2x
# for the run.
#
# For each N: creates a demo book of N loans (zendra init BOOK --demo --loans N)
# and a copy of it; times `zendra run` on the book (its printed table goes to
# /dev/null); counts the deduction, trace and filled-in rows the run stored
# and the trace lines' mean length; times baseline_book writing as many rows
# of that length into the copy. Then SQLite's own floor: the sqlite3 shell, on
# another fresh copy, writes the same rows itself in one transaction (the
# run's row; as many deductions, trace lines of the same mean length and
# filled-in loans, the UPDATE and the filled_fields row, each by one
# INSERT ... SELECT or UPDATE over a counting CTE), WAL, foreign keys on; and
# the same floor writing, as a run does, each loan's row of what it ran with
# (run_inputs, by one INSERT ... SELECT from the loans): the "same rows" one.
# The four are timed in turn, REPEAT times (default 3), each time on a fresh
# copy of the book, so that a busy moment of the machine falls on all four
# alike; each figure is the median of its REPEAT times, and each peak memory
# the largest of its REPEAT runs (from /usr/bin/time, or else sampled from
# /proc while the program runs). Prints loans per second, the ratio to the
# baseline (target at most 1.5), `zendra run` / floor (target at most 1.25)
# and `zendra run` / the same-rows floor.
# Needs a build in build/ (or $BUILD_DIR) and the sqlite3 command-line shell.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
repeat=${REPEAT:-3}
zendra=$build_dir/zendra
baseline=$build_dir/bench/baseline_book
engines=sqlite
if [ "${1:-}" = --postgres ]; then
  engines=both
  repeat=${REPEAT:-1}
  shift
fi
sizes=("$@")
if ((${#sizes[@]} == 0)); then
  [ "$engines" = both ] && sizes=(100000 1000000) || sizes=(10000 100000 1000000)
fi

for tool in "$zendra" "$baseline"; do
  [ -x "$tool" ] || { echo "workbench.sh: $tool is missing (build first: scripts/build.sh)" >&2; exit 2; }
done
command -v sqlite3 >/dev/null || { echo "workbench.sh: the sqlite3 shell is missing (scripts/setup.sh)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Reports the failed command "$@" with what it wrote to stderr, and stops.
fail() {
  echo "workbench.sh: failed: $*" >&2
  cat "$work/stderr" >&2
  exit 1
}

# Runs the command "$@" (its output kept out of the way) and sets SECONDS_TAKEN (wall time) and PEAK_KIB
# (peak resident memory in KiB; 0 when it could not be read).
measure() {
  local start end
  if [ -x /usr/bin/time ]; then
    start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>"$work/stderr" || fail "$@"
    end=$EPOCHREALTIME
    PEAK_KIB=$(tail -n 1 "$work/rss")
  else
    local pid hwm peak=0
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>"$work/stderr" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
      hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
      [ -n "$hwm" ] && ((hwm > peak)) && peak=$hwm
      sleep 0.02
    done
    wait "$pid" || fail "$@"
    end=$EPOCHREALTIME
    PEAK_KIB=$peak
  fi
  SECONDS_TAKEN=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
}

# One timed run of "$@" on a fresh copy of $work/pristine.book in
# $work/run.book: appends its time to the array named $1 and keeps in the
# variable named $2 the largest peak memory so far.
timed() {
  local -n times=$1 peak=$2
  shift 2
  rm -f "$work"/run.book*
  cp "$work/pristine.book" "$work/run.book"
  measure "$@"
  times+=("$SECONDS_TAKEN")
  ((PEAK_KIB > peak)) && peak=$PEAK_KIB
  return 0
}

# The median of the times given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# The SQL by which the sqlite3 shell writes the rows of a run itself: $1
# deductions, $2 trace lines of $3 characters, $4 filled-in loans, spread in
# book order over the $5 loans; and with $6 (the loan fields a run's inputs
# keep, comma-separated) what each loan ran with too, one run_inputs row a
# loan as a run writes, its fields copied from the loan.
floor_sql() {
  cat <<SQL
PRAGMA journal_mode = WAL;
PRAGMA foreign_keys = ON;
BEGIN;
INSERT INTO runs (period, type, ran_at)
  VALUES ((SELECT min(id) FROM periods), (SELECT min(id) FROM payroll_types), '2026-01-01T00:00:00Z');
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $1)
  INSERT INTO deductions (run, loan, Concepto, Valor, kind)
  SELECT (SELECT max(id) FROM runs), (SELECT min(id) FROM loans) + i * $5 / $1, 'INTP', 100.5, 'interest' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $2)
  INSERT INTO trace_lines (run, loan, Texto)
  SELECT (SELECT max(id) FROM runs), (SELECT min(id) FROM loans) + i * $5 / $2, printf('%.*c', $3, 'x') FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $4)
  INSERT INTO filled_fields (run, loan, F_Ult_Int, Per_I)
  SELECT (SELECT max(id) FROM runs), (SELECT min(id) FROM loans) + i * $5 / $4, '2026-01-01', 30 FROM n;
SQL
  if [ -n "${6:-}" ]; then
    cat <<SQL
INSERT INTO run_inputs (run, loan, $6, interest_end, TpCalcInt, DebugInt, Seguro)
  SELECT (SELECT max(id) FROM runs), id, $6, CASE WHEN id % 3 = 0 THEN '2026-01-31' END, 'F', NULL, 'N' FROM loans;
SQL
  fi
  cat <<SQL
UPDATE loans SET F_Ult_Int = '2026-01-01', Per_I = 30
  WHERE id IN (SELECT loan FROM filled_fields WHERE run = (SELECT max(id) FROM runs));
COMMIT;
SQL
}

rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }'; }

# A / B to two places; 0 when B is.
over() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# Times `zendra import` of the loans of the demo book run.book (N loans, repeat R) into a new book of
# each engine: as its export (JSON), then as a clerk's sheet (CSV) into a book that holds their classes
# already. Adds the times to file_json, pg_json, file_csv and pg_csv.
import_both() {
  local n=$1 r=$2 loan_columns class_columns
  "$zendra" export "$work/run.book" "$work/scenario.json" 2>"$work/stderr" || fail "$zendra" export
  loan_columns=$(sqlite3 "$work/run.book" "SELECT group_concat(name, ',') FROM pragma_table_info('loans') WHERE pk = 0")
  class_columns=$(sqlite3 "$work/run.book" "SELECT group_concat(name, ',') FROM pragma_table_info('loan_classes')")
  sqlite3 -csv -header "$work/run.book" "SELECT $loan_columns FROM loans ORDER BY id" >"$work/loans.csv"
  sqlite3 -csv -header "$work/run.book" "SELECT $class_columns FROM loan_classes" >"$work/classes.csv"
  rm -f "$work"/imported.book*
  "$zendra" init "$work/imported.book" >/dev/null 2>"$work/stderr" || fail "$zendra" init
  measure "$zendra" import "$work/imported.book" "$work/scenario.json"
  file_json+=("$SECONDS_TAKEN")
  "$zendra" init "$PG_URI" --schema "bench_${n}_${r}_json" >/dev/null 2>"$work/stderr" || fail "$zendra" init
  measure "$zendra" import "$PG_URI" --schema "bench_${n}_${r}_json" "$work/scenario.json"
  pg_json+=("$SECONDS_TAKEN")
  rm -f "$work"/imported.book*
  "$zendra" init "$work/imported.book" >/dev/null 2>"$work/stderr" || fail "$zendra" init
  "$zendra" import "$work/imported.book" "$work/classes.csv" --table loan_classes >/dev/null 2>"$work/stderr" ||
    fail "$zendra" import classes
  measure "$zendra" import "$work/imported.book" "$work/loans.csv"
  file_csv+=("$SECONDS_TAKEN")
  "$zendra" init "$PG_URI" --schema "bench_${n}_${r}_csv" >/dev/null 2>"$work/stderr" || fail "$zendra" init
  "$zendra" import "$PG_URI" --schema "bench_${n}_${r}_csv" "$work/classes.csv" --table loan_classes >/dev/null \
    2>"$work/stderr" || fail "$zendra" import classes
  measure "$zendra" import "$PG_URI" --schema "bench_${n}_${r}_csv" "$work/loans.csv"
  pg_csv+=("$SECONDS_TAKEN")
  rm -f "$work"/imported.book* "$work/scenario.json" "$work/loans.csv" "$work/classes.csv"
}

# The run on a SQLite book and on a PostgreSQL book of the same loans.
both_engines() {
  PG_FSYNC=on
  . tests/postgres/server.sh
  pg_start
  trap 'pg_stop; rm -rf "$work"' EXIT
  export PGPASSFILE=$PG_PASSFILE
  printf '%9s %12s %12s %8s %13s %13s %8s %10s %12s %12s %8s %12s %12s %8s\n' loans "sqlite run s" "pg run s" ratio \
    "sqlite init s" "pg init s" ratio deductions "sqlite json" "pg json" ratio "sqlite csv" "pg csv" ratio
  local n r schema
  for n in "${sizes[@]}"; do
    local file_runs=() pg_runs=() file_inits=() pg_inits=() kib=0
    local file_json=() pg_json=() file_csv=() pg_csv=()
    for ((r = 0; r < repeat; ++r)); do
      rm -f "$work"/run.book*
      schema=bench_${n}_$r
      measure "$zendra" init "$work/run.book" --demo --loans "$n"
      file_inits+=("$SECONDS_TAKEN")
      measure "$zendra" init "$PG_URI" --schema "$schema" --demo --loans "$n"
      pg_inits+=("$SECONDS_TAKEN")
      measure "$zendra" run "$work/run.book" --period 2026-01
      file_runs+=("$SECONDS_TAKEN")
      measure "$zendra" run "$PG_URI" --schema "$schema" --period 2026-01
      pg_runs+=("$SECONDS_TAKEN")
      # The imports after the runs: the server's writing-out of two more books
      # would otherwise fall inside the run on it.
      import_both "$n" "$r"
      pg_sql "DROP SCHEMA $schema CASCADE" >/dev/null 2>&1
      pg_sql "DROP SCHEMA ${schema}_json CASCADE; DROP SCHEMA ${schema}_csv CASCADE" >/dev/null 2>&1
    done
    local deductions
    deductions=$(sqlite3 "$work/run.book" "SELECT count(*) FROM deductions")
    local fr pr fi pi
    fr=$(median "${file_runs[@]}") pr=$(median "${pg_runs[@]}") fi=$(median "${file_inits[@]}") pi=$(median "${pg_inits[@]}")
    local fj pj fc pc
    fj=$(median "${file_json[@]}") pj=$(median "${pg_json[@]}") fc=$(median "${file_csv[@]}") pc=$(median "${pg_csv[@]}")
    printf '%9d %12s %12s %7sx %13s %13s %7sx %10d %12s %12s %7sx %12s %12s %7sx\n' "$n" "$fr" "$pr" \
      "$(over "$pr" "$fr")" "$fi" "$pi" "$(over "$pi" "$fi")" "$deductions" "$fj" "$pj" "$(over "$pj" "$fj")" \
      "$fc" "$pc" "$(over "$pc" "$fc")"
  done
  echo "medians of $repeat runs, each on a fresh book; ratio: PostgreSQL / SQLite, target at most 2x for the run"
}
if [ "$engines" = both ]; then
  both_engines
  exit 0
fi

printf '%9s %10s %12s %10s %12s %7s %11s %11s %9s %9s %9s %8s %10s %8s %8s\n' loans "run s" "loans/s" "base s" "loans/s" \
  ratio "run MiB" "base MiB" deductions "trace" "floor s" "/floor" "floor MiB" "same s" "/same"
for n in "${sizes[@]}"; do
  run_times=() run_kib=0
  rm -f "$work"/pristine.book*
  "$zendra" init "$work/pristine.book" --demo --loans "$n" >/dev/null

  # The run once first, for the rows it stores: the baseline and the floor write as many.
  timed run_times run_kib "$zendra" run "$work/run.book" --period 2026-01  # the figures below are of January
  read -r deductions trace_lines filled text_length < <(sqlite3 -separator ' ' "$work/run.book" \
    "SELECT (SELECT count(*) FROM deductions), (SELECT count(*) FROM trace_lines),
            (SELECT count(*) FROM filled_fields), (SELECT CAST(round(coalesce(avg(length(Texto)), 0)) AS INTEGER) FROM trace_lines)")
  floor_sql "$deductions" "$trace_lines" "$text_length" "$filled" "$n" >"$work/floor.sql"
  input_fields=$(sqlite3 "$work/run.book" "SELECT group_concat(name, ', ') FROM pragma_table_info('run_inputs')
    WHERE name NOT IN ('run', 'loan', 'interest_end', 'TpCalcInt', 'DebugInt', 'Seguro')")
  floor_sql "$deductions" "$trace_lines" "$text_length" "$filled" "$n" "$input_fields" >"$work/same.sql"
  run_times=() base_times=() floor_times=() same_times=() run_kib=0 base_kib=0 floor_kib=0 same_kib=0
  for ((r = 0; r < repeat; ++r)); do
    timed run_times run_kib "$zendra" run "$work/run.book" --period 2026-01
    timed base_times base_kib "$baseline" "$work/run.book" --deductions "$deductions" --trace-lines "$trace_lines" \
      --filled "$filled" --text-length "$text_length"
    timed floor_times floor_kib sqlite3 -bail "$work/run.book" ".read $work/floor.sql"
    timed same_times same_kib sqlite3 -bail "$work/run.book" ".read $work/same.sql"
  done
  run_s=$(median "${run_times[@]}") base_s=$(median "${base_times[@]}") floor_s=$(median "${floor_times[@]}")
  same_s=$(median "${same_times[@]}")

  ratio=$(awk -v a="$run_s" -v b="$base_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  floor_ratio=$(awk -v a="$run_s" -v b="$floor_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  same_ratio=$(awk -v a="$run_s" -v b="$same_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%9d %10s %12s %10s %12s %6sx %11.1f %11.1f %9d %9d %9s %7sx %10.1f %8s %7sx\n' "$n" "$run_s" \
    "$(rate "$n" "$run_s")" "$base_s" "$(rate "$n" "$base_s")" "$ratio" "$(awk -v k="$run_kib" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$base_kib" 'BEGIN { print k / 1024 }')" "$deductions" "$trace_lines" "$floor_s" "$floor_ratio" \
    "$(awk -v k="$floor_kib" 'BEGIN { print k / 1024 }')" "$same_s" "$same_ratio"
done
echo "medians of $repeat interleaved runs; peak memory: the largest of them"
echo "ratio: zendra run time / baseline time, target at most 1.5x; peak memory should not grow with the loans"
echo "/floor: zendra run time / the sqlite3 shell writing the run's deductions, trace lines and fills itself in one"
echo "  transaction, target at most 1.25x; /same: the same, the shell writing each loan's run_inputs row too, as a run does"
