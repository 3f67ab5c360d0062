#!/usr/bin/env bash
# Prints what the workbench shows for the demo book, command by command: the
# golden outputs that a change to the workbench's shape must leave as they are.
#
#   tests/golden/demo_outputs.sh ZENDRA          print them
#   tests/golden/demo_outputs.sh ZENDRA GOLDEN   compare them with GOLDEN
#
# After a deliberate change of what the workbench prints, make the file anew
# (tests/golden/demo_outputs.sh build/zendra > tests/golden/demo_outputs.txt)
# and read its diff before committing it.
#
# Every command's standard output, standard error and exit status go under a
# header line of its own, so a difference names the command.
set -uo pipefail
zendra=$(realpath "$1")
golden=${2:+$(realpath "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

show() {
  local status
  printf '=== zendra %s\n' "$*"
  "$zendra" "$@" >out.txt 2>err.txt
  status=$?
  cat out.txt
  [ -s err.txt ] && { printf -- '--- stderr\n'; cat err.txt; }
  printf -- '--- status %d\n' "$status"
}

outputs() {
  show init demo.book --demo
  show check demo.book
  show run demo.book --dry-run --format csv
  show run demo.book --period 2026-01
  show run demo.book
  show report demo.book --period 2026-01 --format csv
  show report demo.book --format csv
  show report demo.book --format json
  show report demo.book --trace
  for n in $(seq -w 1 15); do show explain demo.book --loan "P-00000$n"; done
  show export demo.book
  show run demo.book --format json
  show run demo.book --loan P-0000013 --loan P-0000006 --trace
  show compare demo.book --from 2026-01 --to 2026-02
  show compare demo.book --from 2026-01 --to 2026-02 --format csv
  show compare demo.book --from 2026-01 --to 2026-02 --format json --changed-only
  show report demo.book --period nope
  show explain demo.book --loan nope
}

if [ -z "$golden" ]; then
  outputs
else
  outputs >now.txt
  diff -u "$golden" now.txt && echo "golden: the demo book's outputs are as recorded"
fi
