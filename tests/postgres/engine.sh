#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The PostgreSQL engine's own tests on a throwaway server: the writes it
# holds back inside a transaction end as the same writes one at a time would.
#
#   tests/postgres/engine.sh ENGINE_TESTS
set -uo pipefail
tests=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/server.sh"
pg_start
export PGPASSFILE=$PG_PASSFILE ZENDRA_TEST_PG_URI=$PG_URI
unset PGPASSWORD
"$tests"
