#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds everything with the tests into build-test/
# (or $BUILD_DIR), warnings as errors, and runs every test, then checks the
# libraries' interfaces against abi/ (scripts/abi.sh). Fails when a test
# fails, when no test ran at all, and when an interface differs. While no
# test has finished for 5 s it names the tests still running (a few take over
# 10 s). Run as root, it then runs the workbench's tests (the ones that touch
# files, modes and books) once more as a user who is not root
# ($ZENDRA_TEST_USER, by default zendra-test, made when missing), so that a
# pass only root gets cannot hide; they run sharded over the cores, so the
# second pass costs about a third of the first.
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

# Runs the workbench's tests as the user $1, in $(nproc) shards at once, each
# shard's output kept and shown when it fails.
run_as_user() {
  local user=$1 shards logs i status=0
  local -a pids=()
  shards=$(nproc)
  logs=$(mktemp -d)
  chmod 755 "$logs"
  for ((i = 0; i < shards; i++)); do
    # A job started with & has SIGINT and SIGQUIT ignored; the tests send them.
    runuser -u "$user" -- env --default-signal GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$i" \
      "$BUILD_DIR/workbench/workbench_tests" --gtest_brief=1 >"$logs/$i" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < shards; i++)); do
    if ! wait "${pids[i]}"; then
      status=1
      cat "$logs/$i"
    fi
  done
  rm -rf "$logs"
  return "$status"
}

# Lets the user $1 reach the tree: each folder above it that others may not
# enter (a private temporary folder, a home) is opened for entering only
# (o+x) while the tests run and closed again on exit; when the tree itself
# (this checkout, ours) is still out of reach, it is made readable to all.
opened=()
close_opened() {
  local dir
  for dir in "${opened[@]}"; do chmod o-x "$dir" || true; done
}
open_tree_to() {
  local user=$1 dir
  dir=$(pwd -P)
  while [ "$dir" != / ]; do
    dir=$(dirname "$dir")
    if (($(stat -c '%a' "$dir" | sed 's/.*\(.\)$/\1/') % 2 == 0)); then
      chmod o+x "$dir"
      opened+=("$dir")
    fi
  done
  runuser -u "$user" -- test -x "$BUILD_DIR/workbench/workbench_tests" || chmod -R o+rX .
}

if [ "$(id -u)" -eq 0 ]; then
  user=${ZENDRA_TEST_USER:-zendra-test}
  id -u "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  trap close_opened EXIT
  open_tree_to "$user"
  if ! runuser -u "$user" -- test -x "$BUILD_DIR/workbench/workbench_tests"; then
    echo "test.sh: $user cannot run $BUILD_DIR/workbench/workbench_tests: the tree must be readable by it" >&2
    exit 1
  fi
  echo "test.sh: the workbench's tests once more as $user"
  run_as_user "$user" || {
    echo "test.sh: the workbench's tests fail as $user" >&2
    exit 1
  }
fi
# The libraries' interfaces against their baselines in abi/ (a build of its own).
scripts/abi.sh check
