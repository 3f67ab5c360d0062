#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds everything with the tests into build-test/
# (or $BUILD_DIR), warnings as errors, and runs every test, then checks the
# libraries' interfaces against abi/ (scripts/abi.sh). Fails when a test
# fails, when no test ran at all, and when an interface differs. While no
# test has finished for 5 s it names the tests still running (a few take over
# 10 s).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export BUILD_DIR=${BUILD_DIR:-build-test}
scripts/build.sh -DZENDRA_WERROR=ON -DZENDRA_BUILD_TESTS=ON

# Copies ctest's lines through and tracks its "Start N: NAME" and
# "M/T Test #N: NAME ..." lines; after 5 s without a line it says which tests
# are still running.
show_waits() {
  local line pending="" status
  local -A running=()
  while true; do
    if IFS= read -r -t 5 line; then
      line=$pending$line pending=""
      printf '%s\n' "$line"
      if [[ "$line" =~ ^\ *Start\ +([0-9]+):\ ([^ ]+) ]]; then
        running[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
      elif [[ "$line" =~ Test\ +#([0-9]+): ]]; then
        unset "running[${BASH_REMATCH[1]}]"
      fi
    else
      status=$?
      ((status > 128)) || break # the end of ctest's output
      pending+=$line            # a timeout keeps what came of the line
      ((${#running[@]} == 0)) || echo "test.sh: still running: ${running[*]}"
    fi
  done
}
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error --parallel "$(nproc)" | show_waits
# The libraries' interfaces against their baselines in abi/ (a build of its own).
scripts/abi.sh check
