#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Prints what the workbench shows for the demo book, command by command: the
# golden outputs that a change to the workbench's shape must leave as they are.
#
#   tests/golden/demo_outputs.sh ZENDRA [--loans N]          print them
#   tests/golden/demo_outputs.sh ZENDRA [--loans N] GOLDEN   compare them with GOLDEN
#
# With --loans N the demo book is N loans large and each command's standard
# output and standard error are printed as their line count and SHA-256 (a
# large book's outputs run to megabytes); explain is asked for every 499th
# loan. The HTML pages' nonce and the times their runs were stored are the
# same in every page (N and T), so that two pages compare.
#
# After a deliberate change of what the workbench prints, make the file anew
# (tests/golden/demo_outputs.sh build/zendra > tests/golden/demo_outputs.txt,
# and with --loans 20000 > tests/golden/demo20000_outputs.txt) and read its
# diff before committing it.
#
# Every command's standard output, standard error and exit status go under a
# header line of its own, so a difference names the command.
#
# ZENDRA_DEMO_BOOK names the book (default demo.book), for a book on a server.
set -uo pipefail
zendra=$(realpath "$1")
shift
loans=
if [ "${1:-}" = --loans ]; then
  loans=$2
  shift 2
fi
golden=${1:+$(realpath "$1")}
book=${ZENDRA_DEMO_BOOK:-demo.book}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

# The bytes of file $1, or with --loans their line count and SHA-256.
content() {
  if [ -z "$loans" ]; then
    cat "$1"
  else
    printf '%s lines, sha256 %s\n' "$(wc -l <"$1")" "$(sha256sum <"$1" | cut -d' ' -f1)"
  fi
}

show() {
  local status
  printf '=== zendra %s\n' "$*"
  "$zendra" "$@" >out.txt 2>err.txt
  status=$?
  sed -i -E -e 's/nonce-[0-9a-f]{32}/nonce-N/g' -e 's/nonce="[0-9a-f]{32}"/nonce="N"/g' \
    -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z/T/g' out.txt
  content out.txt
  [ -s err.txt ] && { printf -- '--- stderr\n'; content err.txt; }
  printf -- '--- status %d\n' "$status"
}

outputs() {
  local explained
  if [ -z "$loans" ]; then
    show init "$book" --demo
    explained=$(seq -f 'P-%07g' 1 15)
  else
    show init "$book" --loans "$loans"
    explained=$(seq -f 'P-%07g' 1 499 "$loans")
  fi
  show check "$book"
  show run "$book" --dry-run --format csv
  show run "$book" --period 2026-01
  show run "$book"
  show report "$book" --period 2026-01 --format csv
  show report "$book" --format csv
  show report "$book" --format json
  show report "$book" --trace
  show report "$book" --period 2026-01 --format html
  for loan in $explained; do show explain "$book" --loan "$loan"; done
  show export "$book"
  show run "$book" --format json
  show run "$book" --loan P-0000013 --loan P-0000006 --trace
  show compare "$book" --from 2026-01 --to 2026-02
  show compare "$book" --from 2026-01 --to 2026-02 --format csv
  show compare "$book" --from 2026-01 --to 2026-02 --format json --changed-only
  show compare "$book" --from 2026-01 --to 2026-02 --format html
  show run "$book" --dry-run --format html
  show report "$book" --period nope
  show explain "$book" --loan nope
}

if [ -z "$golden" ]; then
  outputs
else
  outputs >now.txt
  diff -u "$golden" now.txt && echo "golden: the demo book's outputs are as recorded"
fi
