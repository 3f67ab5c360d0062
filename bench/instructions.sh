#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Instructions per call of the module, of the stand-in host libraries, and of
# a hand-written C version of the same loan's path, counted by valgrind's
# callgrind (noise-free: the same binary gives the same counts).
#
#   bench/instructions.sh [N]      N measured calls per case (default 1000)
#
# Three loans (bench/loans.h): by dates and insurance, by period and
# insurance, and the by-period call with its nine trace lines. For each, the
# driver first checks that the C version (bench/hand_written.c) posts the same
# queue entries, writes the same trace records, makes the same service calls
# and leaves the same buffers as ZENDRA; then callgrind counts N calls of each
# after a warm-up of N calls (--toggle-collect on the function that makes the
# measured calls). "Own" is the function's inclusive count less the inclusive
# counts of the stand-ins' entry points (kordat_buffer, kordat_buffer_size,
# kordat_queue_append, kordat_trace_append, O_SLDMSP, VARCPTGEN), which are
# "host". Prints the ratios and the top functions by their own instructions.
# Builds build/ (or $BUILD_DIR) in Release first when the driver is missing or
# older than its sources. Needs valgrind (callgrind_annotate comes with it).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
calls=${1:-1000}
top=${TOP:-12}
driver=$build_dir/bench/instructions_driver

for tool in valgrind callgrind_annotate; do
  command -v "$tool" >/dev/null || { echo "instructions.sh: $tool is missing (apt-get install valgrind)" >&2; exit 2; }
done
if [ ! -x "$driver" ] || [ -n "$(find standin deductions host runtime bench include -newer "$driver" \
  \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print -quit)" ]; then
  BUILD_DIR=$build_dir BUILD_TYPE=Release scripts/build.sh >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$driver" check || { echo "instructions.sh: a C version differs from ZENDRA; nothing counted" >&2; exit 1; }

host_functions='^(kordat_buffer|kordat_buffer_size|kordat_queue_append|kordat_trace_append|O_SLDMSP|VARCPTGEN)$'

# Counts case $1 (entry function $2) under callgrind; sets OWN and HOST (per call) and leaves the profile in
# $work/$1.out.
count() {
  local out=$work/$1.out
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect=zendra_measured_calls \
    --callgrind-out-file="$out" "$driver" run "$1" "$calls" >/dev/null 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; exit 1; }
  read -r OWN HOST < <(callgrind_annotate --inclusive=yes --threshold=100 "$out" | awk -v entry="$2" \
    -v host="$host_functions" -v n="$calls" '
      / \[/ && $1 ~ /^[0-9,]+$/ {
        ir = $1; gsub(",", "", ir)
        name = $0; sub(/ \[.*$/, "", name); sub(/^.*:/, "", name)
        if (name == entry) total = ir
        if (name ~ host) hosted += ir
      }
      END { printf "%.0f %.0f\n", (total - hosted) / n, hosted / n }')
}

# The top functions of case $1 by their own (exclusive) instructions per call.
top_functions() {
  callgrind_annotate --threshold=100 "$work/$1.out" | awk -v n="$calls" -v top="$top" '
    / \[/ && $1 ~ /^[0-9,]+$/ && shown < top {
      ir = $1; gsub(",", "", ir)
      name = $0; sub(/^[^?.]*/, "", name); sub(/^[^:]*:/, "", name)
      object = name; sub(/^.* \[/, "", object); sub(/\]$/, "", object); sub(/^.*\//, "", object)
      sub(/ \[.*$/, "", name)
      if (name == "zendra_measured_calls") next
      if (length(name) > 70) name = substr(name, 1, 67) "..."
      printf "    %8.0f  %-70s %s\n", ir / n, name, object
      shown++
    }'
}

printf '%-10s %11s %9s %10s %8s %12s %9s %8s\n' loan "module own" "C own" "own ratio" "<= 3x" "module host" "C host" "<= own"
summary=()
for loan in by-dates by-period traced; do
  case $loan in
    by-dates) hand=hand_by_dates ;;
    by-period) hand=hand_by_period ;;
    traced) hand=hand_by_period_traced ;;
  esac
  count "module-$loan" ZENDRA
  module_own=$OWN module_host=$HOST
  count "hand-$loan" "$hand"
  hand_own=$OWN hand_host=$HOST
  ratio=$(awk -v a="$module_own" -v b="$hand_own" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  own_met=$(awk -v r="$ratio" 'BEGIN { print (r <= 3 ? "met" : "MISSED") }')
  host_met=$( ((module_host <= module_own)) && echo met || echo MISSED)
  printf '%-10s %11d %9d %9sx %8s %12d %9d %8s\n' "$loan" "$module_own" "$hand_own" "$ratio" "$own_met" "$module_host" \
    "$hand_host" "$host_met"
  summary+=("$loan")
done
echo "instructions per call; own: the function's inclusive count less the stand-ins' entry points (host)"
echo "targets: module own at most 3x the C version's own; the stand-ins' (module host) at most the module's own"
for loan in "${summary[@]}"; do
  echo
  echo "where the instructions go, $loan (exclusive instructions per call, module and host, top $top):"
  echo "  module:"
  top_functions "module-$loan"
  echo "  C version:"
  top_functions "hand-$loan"
done
