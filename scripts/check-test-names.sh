#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the test names that ctest -N lists in each build directory given
# (default build-test/): none holds the bytes of an object ("-byte object"),
# none is longer than 110 characters, no name is there twice, and with two or
# more build directories every one lists the same names (so that
# `ctest -R NAME` means the same test in every build).
#
#   scripts/check-test-names.sh [BUILD_DIR...]
set -euo pipefail
cd "$(dirname "$0")/.."
(($#)) || set -- build-test
max=110
failed=0
first=""
for dir in "$@"; do
  names=$(ctest --test-dir "$dir" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort)
  total=$(grep -c . <<<"$names" || true)
  bytes=$(grep -c -- '-byte object' <<<"$names" || true)
  long=$(awk -v max="$max" 'length($0) > max' <<<"$names" | grep -c . || true)
  twice=$(uniq -d <<<"$names" | grep -c . || true)
  echo "test names in $dir: $total, $bytes with object bytes, $long longer than $max characters, $twice twice"
  if ((total == 0 || bytes || long || twice)); then
    failed=1
    { grep -- '-byte object' <<<"$names" || true; awk -v max="$max" 'length($0) > max' <<<"$names"; uniq -d <<<"$names"; } |
      sort -u | head -n 20 | sed 's/^/  /'
  fi
  if [ -z "$first" ]; then
    first=$dir first_names=$names
  elif [ "$names" != "$first_names" ]; then
    echo "the names in $dir differ from those in $first:"
    diff <(printf '%s\n' "$first_names") <(printf '%s\n' "$names") | head -n 20 | sed 's/^/  /' || true
    failed=1
  fi
done
exit "$failed"
