#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Measures everything BENCHMARKS.md shows and writes it again from its
# template (bench/report/BENCHMARKS.md.in) with this run's figures; prints the
# performance targets side by side (operation, figure, target, met or not).
#
#   bench/report.sh            full sizes; writes BENCHMARKS.md (about 15 minutes)
#   bench/report.sh --quick    small sizes; writes nothing unless --output is given (about 3 minutes)
#   bench/report.sh --output FILE
#
# What it runs, after a Release build in build/ (or $BUILD_DIR):
#   build/bench/zendra_bench          the module (Google Benchmark; --quick: the traced call and its copy only)
#   bench/instructions.sh             instructions per call, module, stand-ins and the C version (callgrind)
#   bench/workbench.sh SIZES          `zendra run` against its baseline and SQLite's floor script
#   bench/workbench.sh --postgres     `zendra run`, `init` and `import` on SQLite and on a throwaway PostgreSQL server
# and the workbench's own targets, on demo books (`zendra init --demo --loans N`):
#   callgrind over `zendra run` and over `zendra compare` (instructions per loan, all threads)
#   `zendra report` (table, csv, json) against bench/report/plain_read.sql in the sqlite3 shell
#   `zendra export` against bench/report/scan_json.sql (a scan plus the JSON text, sqlite3 shell)
#   `zendra import` of the export, and of the loans as a CSV sheet, against `zendra run` of as many loans
#   bench/storage_floor over the callgrind book: what SQLite itself needs to
#     store and read a loan's run, in the book's tables and in leaner ones
#   the peak memory (/usr/bin/time) of every command at a small and a large book
# Sizes (full / --quick): callgrind books 100,000 / 10,000 loans; timed books
# 1,000,000 / 50,000; memory 100,000 and 3,000,000 / 10,000 and 100,000.
# Times are medians of REPEAT runs (default 3, --quick 1), each on a fresh copy; the
# ratios of report, export and import are the medians of PAIRS pairs run in turn
# (default 7, --quick 1).
# Needs valgrind, the sqlite3 shell and /usr/bin/time (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
quick=0
output=
while (($#)); do
  case $1 in
    --quick) quick=1 ;;
    --output) output=$2; shift ;;
    *) echo "report.sh: unknown argument $1 (--quick, --output FILE)" >&2; exit 2 ;;
  esac
  shift
done
if ((quick)); then
  count_n=10000 timed_n=50000 small_n=10000 large_n=100000 repeat=${REPEAT:-1} pairs=${PAIRS:-1}
  pg_sizes=(10000 50000)
else
  count_n=100000 timed_n=1000000 small_n=100000 large_n=3000000 repeat=${REPEAT:-3} pairs=${PAIRS:-7}
  pg_sizes=(100000 1000000)
  output=${output:-BENCHMARKS.md}
fi
zendra=$build_dir/zendra
for tool in valgrind callgrind_annotate sqlite3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "report.sh: $tool is missing (scripts/setup.sh)" >&2; exit 2; }
done
started=$SECONDS
BUILD_DIR=$build_dir BUILD_TYPE=Release scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
note() { echo "report.sh: $*" >&2; }

# Runs "$@" with its output to /dev/null and sets TAKEN (wall seconds) and PEAK (peak resident memory, KiB).
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
    { echo "report.sh: failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
  read -r TAKEN PEAK <"$work/time"
}

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# One run of "$@" on a fresh copy of book $1 (named @BOOK@); sets TAKEN and PEAK.
timed_once() {
  local pristine=$1 args
  shift
  rm -f "$work"/copy.book*
  cp "$pristine" "$work/copy.book"
  args=("${@//@BOOK@/$work/copy.book}")
  measure "${args[@]}"
}

# A ratio's two sides: the command in the array named $2 on copies of book $1, and the one in the
# array named $4 on copies of book $3, run in turn PAIRS times, so that the machine's speed, which
# drifts over minutes on a shared machine, weighs on both alike. Sets TAKEN and BASE, their median
# wall times, and RATIO, the median of the pairs' ratios: a busy moment moves one pair, not the figure.
timed_pair() {
  local -n first=$2 second=$4
  local a=() b=() ratios=()
  for ((r = 0; r < pairs; ++r)); do
    timed_once "$1" "${first[@]}"
    a+=("$TAKEN")
    timed_once "$3" "${second[@]}"
    b+=("$TAKEN")
    ratios+=("$(ratio "${a[-1]}" "${b[-1]}")")
  done
  TAKEN=$(median "${a[@]}") BASE=$(median "${b[@]}") RATIO=$(median "${ratios[@]}")
  RATIO=$(awk -v x="$RATIO" 'BEGIN { printf "%.2f", x }')
}

# Runs "$@" under callgrind (every thread; valgrind's own options first, up
# to "--"), its standard output to $work/callgrind.stdout; prints the
# instructions it counted.
callgrind_total() {
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  valgrind --tool=callgrind "${options[@]}" --callgrind-out-file="$work/cg.out" "$@" >"$work/callgrind.stdout" \
    2>"$work/stderr" || { echo "report.sh: failed under callgrind: $*" >&2; cat "$work/stderr" >&2; exit 1; }
  callgrind_annotate "$work/cg.out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}

# The instructions callgrind counts for "$@" (every thread), divided by $1.
instructions_per() {
  local n=$1 total
  shift
  total=$(callgrind_total -- "$@") || exit 1
  awk -v t="$total" -v n="$n" 'BEGIN { printf "%.0f\n", t / n }'
}

# A demo book of $2 loans at $1, with January's run stored (and February's too when $3 is "both").
book_of() {
  quiet "$zendra" init "$1" --demo --loans "$2"
  quiet "$zendra" run "$1" --period 2026-01
  if [ "${3:-}" = both ]; then quiet "$zendra" run "$1" --period 2026-02; fi
}

# Runs "$@" with its output out of the way; shows what it wrote to stderr and stops when it fails.
quiet() { "$@" >/dev/null 2>"$work/stderr" || { echo "report.sh: failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

targets=()
# Adds a row to the target table: operation, figure, target, and whether it is met (awk condition on x).
target() {
  local met
  met=$(awk -v x="$4" "BEGIN { print ($5) ? \"met\" : \"missed\" }")
  targets+=("| $1 | $2 | $3 | $met |")
}

# --- The module -------------------------------------------------------------
note "the module (zendra_bench)"
if ((quick)); then
  "$build_dir/bench/zendra_bench" --benchmark_filter='TraceOn|TraceCopy' >"$work/module.txt" 2>&1
else
  "$build_dir/bench/zendra_bench" >"$work/module.txt" 2>&1
fi
trace_ratio=$(awk '/trace on \/ plain trace copy/ { sub(/x$/, "", $7); print $7 }' "$work/module.txt")
target "traced call against the record copy (\`BM_Zendra_TraceOn\` / \`BM_Baseline_TraceCopy\`)" "${trace_ratio}x" \
  "≤ 3x" "$trace_ratio" "x <= 3"

note "instructions per call (bench/instructions.sh)"
BUILD_DIR=$build_dir bench/instructions.sh >"$work/instructions.txt" 2>&1
for loan in by-dates by-period traced; do
  read -r own host < <(awk -v l="$loan" '$1 == l { print $2, $7 }' "$work/instructions.txt")
  target "stand-ins' instructions against the module's own, $loan" "$host vs $own" "≤ own" "$host" "x <= $own"
  if [ "$loan" = by-dates ]; then module_call=$((own + host)); fi
done

# --- The workbench ----------------------------------------------------------
note "zendra run against its baseline and floor (bench/workbench.sh $timed_n)"
REPEAT=$repeat BUILD_DIR=$build_dir bench/workbench.sh "$timed_n" >"$work/workbench.txt" 2>&1
floor_ratio=$(awk -v n="$timed_n" '$1 == n { sub(/x$/, "", $12); print $12 }' "$work/workbench.txt")
target "\`run\` $(printf "%'d" "$timed_n"), wall against the floor script, same run" "${floor_ratio}x" "≤ 0.6x" \
  "$floor_ratio" "x <= 0.6"
same_ratio=$(awk -v n="$timed_n" '$1 == n { sub(/x$/, "", $15); print $15 }' "$work/workbench.txt")
target "\`run\` $(printf "%'d" "$timed_n"), wall against the floor that writes every row a run writes (\`run_inputs\` too)" \
  "${same_ratio}x" "≤ 0.6x" "$same_ratio" "x <= 0.6"

note "the run and import on both engines (bench/workbench.sh --postgres ${pg_sizes[*]})"
REPEAT=$repeat BUILD_DIR=$build_dir bench/workbench.sh --postgres "${pg_sizes[@]}" >"$work/postgres.txt" 2>&1 ||
  { echo "report.sh: bench/workbench.sh --postgres failed" >&2; cat "$work/postgres.txt" >&2; exit 1; }
# Its lines of figures as a table: loans, then for run, init, import of the export and import of the
# sheet the SQLite time, the PostgreSQL time and their ratio.
while read -r n fr pr rr fn pn rn _ fj pj rj fc pc rc; do
  [[ $n =~ ^[0-9]+$ ]] || continue
  printf '| %s | %s s | %s s | %s | %s s | %s s | %s | %s s | %s s | %s | %s s | %s s | %s |\n' "$(printf "%'d" "$n")" \
    "$fr" "$pr" "$rr" "$fn" "$pn" "$rn" "$fj" "$pj" "$rj" "$fc" "$pc" "$rc"
done <"$work/postgres.txt" >"$work/postgres-rows.md"
# The target is the larger book's (1,000,000 loans in full mode); the smaller
# one's ratio is in the table of both engines.
n=${pg_sizes[-1]}
r=$(awk -v n="$n" '$1 == n { sub(/x$/, "", $4); print $4 }' "$work/postgres.txt")
target "\`run\` $(printf "%'d" "$n") on PostgreSQL against the same run on SQLite" "${r}x" "≤ 2x" "$r" "x <= 2"

note "instructions per loan, run and compare ($count_n loans, callgrind)"
book_of "$work/count.book" "$count_n"
cp "$work/count.book" "$work/count-run.book"
run_ir=$(instructions_per "$count_n" "$zendra" run "$work/count-run.book" --period 2026-01)
target "\`run\`, instructions per loan ($(printf "%'d" "$count_n") book)" "$(printf "%'d" "$run_ir")" "≤ 12,000" \
  "$run_ir" "x <= 12000"
quiet "$zendra" run "$work/count.book" --period 2026-02
compare_ir=$(instructions_per "$count_n" "$zendra" compare "$work/count.book" --from 2026-01 --to 2026-02 --format csv)
target "\`compare\`, instructions per loan ($(printf "%'d" "$count_n") book)" "$(printf "%'d" "$compare_ir")" \
  "≤ 20,000" "$compare_ir" "x <= 20000"

note "what SQLite itself needs a loan (bench/storage_floor over the same book, callgrind)"
# The instructions of storage_floor "$@" inside its measured part, divided by the count it prints.
floor_of() {
  local total
  total=$(callgrind_total --toggle-collect=measured -- "$build_dir/bench/storage_floor" "$@") || exit 1
  awk -v t="$total" -v n="$(cat "$work/callgrind.stdout")" 'BEGIN { printf "%.0f\n", t / n }'
}
store_book=$(floor_of store "$work/count.book" book "$work/floor-book.db")
store_row=$(floor_of store "$work/count.book" row "$work/floor-row.db")
store_packed=$(floor_of store "$work/count.book" packed "$work/floor-packed.db")
read_loans=$(floor_of read-loans "$work/count.book")
read_runs=$(floor_of read-runs "$work/count.book")
read_rows=$(floor_of read-rows "$work/floor-row.db")
rm -f "$work"/floor*.db*
thousands() { printf "%'d" "$1"; }
{
  echo "| what SQLite needs, nothing else done | the book's tables | one row a loan and run | one packed value |"
  echo "|---|---:|---:|---:|"
  echo "| storing a loan's run (its inputs, deductions, trace lines, fields filled in) | $(thousands "$store_book") | $(thousands "$store_row") | $(thousands "$store_packed") |"
  echo "| reading a loan's columns | $(thousands "$read_loans") | | |"
  echo "| reading a loan's two runs (what \`compare\` reads: inputs and deductions) | $(thousands "$read_runs") | $(thousands "$read_rows") | |"
  echo "| the module and its stand-ins, a call (by-dates, above) | $(thousands "$module_call") | | |"
  echo "| **a run's floor**: reading a loan, the call, storing its run (target ≤ 12,000; \`run\` $(thousands "$run_ir")) | $(thousands $((read_loans + module_call + store_book))) | $(thousands $((read_loans + module_call + store_row))) | $(thousands $((read_loans + module_call + store_packed))) |"
  echo "| **compare's floor**: reading a loan's two runs (target ≤ 20,000; \`compare\` $(thousands "$compare_ir")) | $(thousands "$read_runs") | $(thousands "$read_rows") | |"
} >"$work/floors.md"

note "report, export and import against their plain forms ($timed_n loans)"
book_of "$work/timed.book" "$timed_n"
plain_read=(sqlite3 @BOOK@ ".read bench/report/plain_read.sql")
for format in csv table json; do
  report_run=("$zendra" report @BOOK@ --period 2026-01 --format "$format")
  timed_pair "$work/timed.book" report_run "$work/timed.book" plain_read
  r=$RATIO
  case $format in json) limit=2 ;; *) limit=1.3 ;; esac
  target "\`report --format $format\` against a plain read of the same rows" "${r}x ($TAKEN s / $BASE s)" \
    "≤ ${limit}x" "$r" "x <= $limit"
done
export_run=("$zendra" export @BOOK@ "$work/scenario.json")
scan_json=(sqlite3 @BOOK@ ".read bench/report/scan_json.sql")
timed_pair "$work/timed.book" export_run "$work/timed.book" scan_json
r=$RATIO
target "\`export\` against a scan plus the JSON text" "${r}x ($TAKEN s / $BASE s)" "≤ 2x" "$r" "x <= 2"
# Each import against a run of the same loans: a run of the book the export makes.
quiet "$zendra" init "$work/empty.book"
rm -f "$work"/imported.book*
quiet "$zendra" init "$work/imported.book"
quiet "$zendra" import "$work/imported.book" "$work/scenario.json"
run_imported=("$zendra" run @BOOK@ --period 2026-01)
import_json=("$zendra" import @BOOK@ "$work/scenario.json")
timed_pair "$work/empty.book" import_json "$work/imported.book" run_imported
r=$RATIO
target "\`import\` $(printf "%'d" "$timed_n") (JSON) against \`run\` $(printf "%'d" "$timed_n")" \
  "${r}x ($TAKEN s / $BASE s)" "≤ 1.2x" "$r" "x <= 1.2"
# The same loans as a clerk's sheet: the book's loan columns as the sqlite3 shell writes them, imported
# into a book that holds their classes (imported from a sheet of their own first).
loan_columns=$(sqlite3 "$work/timed.book" "SELECT group_concat(name, ',') FROM pragma_table_info('loans') WHERE pk = 0")
class_columns=$(sqlite3 "$work/timed.book" "SELECT group_concat(name, ',') FROM pragma_table_info('loan_classes')")
sqlite3 -csv -header "$work/timed.book" "SELECT $loan_columns FROM loans ORDER BY id" >"$work/loans.csv"
sqlite3 -csv -header "$work/timed.book" "SELECT $class_columns FROM loan_classes" >"$work/classes.csv"
rm -f "$work"/classes.book*
quiet "$zendra" init "$work/classes.book"
quiet "$zendra" import "$work/classes.book" "$work/classes.csv" --table loan_classes
import_csv=("$zendra" import @BOOK@ "$work/loans.csv")
timed_pair "$work/classes.book" import_csv "$work/imported.book" run_imported
r=$RATIO
target "\`import\` $(printf "%'d" "$timed_n") (CSV) against \`run\` $(printf "%'d" "$timed_n")" \
  "${r}x ($TAKEN s / $BASE s)" "≤ 1.2x" "$r" "x <= 1.2"
rm -f "$work"/timed.book* "$work"/imported.book* "$work"/scenario.json "$work"/copy.book* "$work"/classes.book* \
  "$work"/loans.csv "$work"/classes.csv

note "peak memory of every command ($small_n and $large_n loans)"
# The peak memory (KiB) of "$@" on fresh copies of book $1 (named @BOOK@), the median of REPEAT runs:
# a command with a second thread peaks some half a MiB apart from run to run. Sets KIB.
peak_of() {
  local pristine=$1 kibs=() r status
  shift
  for ((r = 0; r < repeat; ++r)); do
    rm -f "$work"/copy.book* "$work/page.html" "$work/out.json"
    cp "$pristine" "$work/copy.book"
    status=0
    /usr/bin/time -f '%M' -o "$work/time" "${@//@BOOK@/$work/copy.book}" >/dev/null 2>"$work/stderr" || status=$?
    # check exits 1 on findings; anything else is a failure
    ((status <= 1)) || { echo "report.sh: failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
    kibs+=("$(tail -n 1 "$work/time")")
  done
  rm -f "$work"/copy.book* "$work/page.html" "$work/out.json"
  KIB=$(median "${kibs[@]}")
}
memory_rows=()
declare -A peak_small
for n in "$small_n" "$large_n"; do
  note "  book of $n loans"
  rm -f "$work"/mem.book* "$work"/mem-new.book* "$work/mem.json"
  book_of "$work/mem.book" "$n" both
  quiet "$zendra" export "$work/mem.book" "$work/mem.json"
  quiet "$zendra" init "$work/mem-new.book"
  commands=(
    "run|$work/mem.book|$zendra run @BOOK@ --period 2026-01"
    "report table|$work/mem.book|$zendra report @BOOK@ --period 2026-01"
    "report csv|$work/mem.book|$zendra report @BOOK@ --period 2026-01 --format csv"
    "report json|$work/mem.book|$zendra report @BOOK@ --period 2026-01 --format json"
    "report html|$work/mem.book|$zendra report @BOOK@ --period 2026-01 --format html --output $work/page.html"
    "check|$work/mem.book|$zendra check @BOOK@"
    "compare|$work/mem.book|$zendra compare @BOOK@ --from 2026-01 --to 2026-02 --format csv"
    "export|$work/mem.book|$zendra export @BOOK@ $work/out.json"
    "import|$work/mem-new.book|$zendra import @BOOK@ $work/mem.json"
  )
  for entry in "${commands[@]}"; do
    name=${entry%%|*} rest=${entry#*|}
    read -r -a argv <<<"${rest#*|}"
    peak_of "${rest%%|*}" "${argv[@]}"
    if [ "$n" = "$small_n" ]; then peak_small[$name]=$KIB; else
      memory_rows+=("| $name | $(mib "${peak_small[$name]}") MiB | $(mib "$KIB") MiB |")
      d=$(awk -v a="$KIB" -v b="${peak_small[$name]}" 'BEGIN { printf "%+.1f", (a - b) / 1024 }')
      target "peak memory, \`$name\`, $(printf "%'d" "$large_n") against $(printf "%'d" "$small_n") loans" \
        "$(mib "${peak_small[$name]}") -> $(mib "$KIB") MiB ($d)" "within 1 MiB" "$d" "x <= 1"
    fi
  done
  rm -f "$work"/mem.json "$work"/mem-new.book*
done
rm -f "$work"/mem.book*

minutes=$(((SECONDS - started + 59) / 60))
{
  echo "| operation | this run | target | |"
  echo "|---|---|---|---|"
  printf '%s\n' "${targets[@]}"
} >"$work/targets.md"
echo
cat "$work/targets.md"
echo
echo "$( ((quick)) && echo quick || echo full ) mode, $minutes min; instructions from callgrind, times medians of $repeat runs, ratios of $pairs pairs"

[ -n "$output" ] || exit 0
{
  echo "| command | $(printf "%'d" "$small_n") loans | $(printf "%'d" "$large_n") loans |"
  echo "|---|---:|---:|"
  printf '%s\n' "${memory_rows[@]}"
} >"$work/memory.md"
# The benchmark binary's own lines, without the lines about this machine's name and load.
grep -vE '^(Running |Run on|CPU Caches|  L[123] |Load Average|[0-9]{4}-[0-9]{2}-[0-9]{2}T)' "$work/module.txt" \
  >"$work/module-table.txt"
sed -n '1,/^instructions per call/p' "$work/instructions.txt" >"$work/instructions-table.txt"
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
awk -v when="$(date -u '+%Y-%m-%d')" -v mode="$( ((quick)) && echo "--quick" || echo "full")" -v minutes="$minutes" \
  -v cpus="$(nproc)" -v cpu="$cpu" -v memory="$memory" \
  -v targets="$work/targets.md" -v memtable="$work/memory.md" -v module="$work/module-table.txt" -v floors="$work/floors.md" \
  -v instructions="$work/instructions-table.txt" -v workbench="$work/workbench.txt" \
  -v postgres="$work/postgres-rows.md" -v pg_command="REPEAT=$repeat bench/workbench.sh --postgres ${pg_sizes[*]}" '
  function include(file,   line) { while ((getline line < file) > 0) print line; close(file) }
  /^@TARGETS@$/ { include(targets); next }
  /^@MEMORY@$/ { include(memtable); next }
  /^@FLOORS@$/ { include(floors); next }
  /^@MODULE@$/ { include(module); next }
  /^@INSTRUCTIONS@$/ { include(instructions); next }
  /^@WORKBENCH@$/ { include(workbench); next }
  /^@POSTGRES@$/ { include(postgres); next }
  { gsub(/@DATE@/, when); gsub(/@MODE@/, mode); gsub(/@MINUTES@/, minutes); gsub(/@CPUS@/, cpus)
    gsub(/@CPU@/, cpu); gsub(/@MEMORY_TOTAL@/, memory); gsub(/@PG_COMMAND@/, pg_command); print }
' bench/report/BENCHMARKS.md.in >"$output"
note "wrote $output"
