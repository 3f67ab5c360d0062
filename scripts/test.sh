#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests into build-test/
# (or $BUILD_DIR), warnings as errors, and runs every test. Fails when a test
# fails and when no test ran at all.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export BUILD_DIR=${BUILD_DIR:-build-test}
scripts/build.sh -DZENDRA_WERROR=ON -DZENDRA_BUILD_TESTS=ON
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error --parallel "$(nproc)"
