#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer harness with clang into build-fuzz/ (or $BUILD_DIR) and
# fuzzes the module for SECONDS (default 60), starting from the seed corpus
# fuzz/corpus/; new inputs go to build-fuzz/corpus/, which later runs reuse.
# Prints the executions and the findings. A finding fails the run; its input
# is kept in build-fuzz/findings/ and replays with
#   build-fuzz/fuzz/zendra_fuzz build-fuzz/findings/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/setup.sh
build_dir=${BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZENDRA_FUZZ=ON -DZENDRA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target zendra_fuzz

corpus=$build_dir/corpus
findings=$build_dir/findings
log=$build_dir/fuzz.log
rm -rf "$findings"
mkdir -p "$corpus" "$findings"
echo "fuzzing for ${seconds} s (full log: $log)"
set +e
"$build_dir/fuzz/zendra_fuzz" -max_total_time="$seconds" -max_len=1024 -timeout=10 -use_value_profile=1 \
  -dict=fuzz/zendra.dict -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" fuzz/corpus >"$log" 2>&1
status=$?
set -e
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^Done [0-9]+ runs|^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|ERROR:|SUMMARY:|^zendra_fuzz:|^(artifact_prefix|Test unit written)' "$log" || true
found=$(find "$findings" -type f | wc -l)
echo "fuzz: $(grep -oE '^stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?') executions" \
     "in ${seconds} s, $(find "$corpus" -type f | wc -l) inputs in the corpus, ${found} findings"
if ((status != 0 || found != 0)); then
  tail -n 60 "$log"
  echo "fuzz: FAILED (inputs in $findings)" >&2
  exit 1
fi
