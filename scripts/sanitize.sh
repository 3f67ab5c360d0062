#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# (the asan preset, into build-asan/) and runs every test there. No report is
# recovered from: the first one fails the test that made it.
#
# GCC's -fsanitize=undefined leaves out float-cast-overflow (a real converted
# to a whole number out of its range), so the preset names it on its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)"
echo "sanitize: every test passed under AddressSanitizer and UndefinedBehaviorSanitizer"
