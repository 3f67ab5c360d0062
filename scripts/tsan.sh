#!/usr/bin/env bash
# Builds the threads test with ThreadSanitizer into build-tsan/ (or
# $BUILD_DIR) and runs it alone: several host threads calling the module with
# the calls serialised by the host. Any report fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${BUILD_DIR:-build-tsan}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS=-fsanitize=thread" "-DCMAKE_CXX_FLAGS=-fsanitize=thread" >/dev/null
cmake --build "$build_dir" --target zendra_threads_test
export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1
"$build_dir/zendra_threads_test"
echo "tsan: the threads test passed under ThreadSanitizer"
