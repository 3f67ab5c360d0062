#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the arithmetic that explain and compare state on a large random
# book: every loan explained and every compared row and total, each
# equation worked out again from the printed numbers. The test suite runs
# the same checks on a book of 300 loans; this runs them on a larger one.
#
#   scripts/check_arithmetic.sh [LOANS]    (default 20000; BUILD_DIR, default build-test)
#
# Prints how many equations and numbers were checked and how many differed;
# exits non-zero when one did.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build-test}
tests="$build_dir/workbench/workbench_tests"
[ -x "$tests" ] || { echo "check_arithmetic: no $tests; build with -DZENDRA_BUILD_TESTS=ON first" >&2; exit 2; }
ZENDRA_CHECK_LOANS=${1:-20000} "$tests" \
  --gtest_filter='ExplainTest.EveryEquationHoldsOnARandomBook:CompareKindsTest.TheStatedArithmeticHoldsOnARandomBook'
