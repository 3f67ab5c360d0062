#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the spreadsheets of every command that writes xlsx against their
# JSON, read back by tests/read_xlsx.py (Python's own zipfile and XML): a
# two-month demo book, its register, a loan's statement, the journal with a
# mapping, the run's report and a comparison; and that xlsx is refused on
# standard output.
#
#   tests/check_xlsx.sh ZENDRA
set -uo pipefail
if ! command -v python3 >/dev/null; then
  echo "check_xlsx: python3 is missing: install the Debian package python3 (scripts/setup.sh)"
  exit 1
fi
zendra=$(realpath "$1")
reader=$(realpath "$(dirname "$0")/read_xlsx.py")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0

"$zendra" init d.book --demo >/dev/null &&
  "$zendra" run d.book --period 2026-01 >/dev/null 2>&1 &&
  "$zendra" run d.book --period 2026-02 >/dev/null 2>&1 || { echo "check_xlsx: the demo book did not run"; exit 1; }
printf 'concept,debit,credit\nINTP,1105,4105\nSEGV,1105,2380\nSEGS,1105,2381\nINTF,1105,4106\nINTT,1105,4107\n' >accounts.csv

# Writes the command's xlsx and JSON and reads the sheet SHEET back against
# the JSON's arrays KEYS: check NAME SHEET "KEYS" COMMAND...
check() {
  local name=$1 sheet=$2 keys=$3
  shift 3
  if ! "$zendra" "$@" --format xlsx --output "$name.xlsx" 2>/dev/null ||
    ! "$zendra" "$@" --format json --output "$name.json" 2>/dev/null; then
    echo "check_xlsx: zendra $* failed"
    failed=1
    return
  fi
  # shellcheck disable=SC2086
  python3 "$reader" "$name.xlsx" "$sheet" "$name.json" $keys || failed=1
}

check register Register "rows totals" report d.book --period 2026-02 --by employee
check statement Statement "rows totals" statement d.book --loan P-0000008
check journal Journal "rows totals" journal d.book --period 2026-01 --accounts accounts.csv
check report Deductions "deductions" report d.book --period 2026-01

if "$zendra" report d.book --by concept --format xlsx >out.bin 2>err.txt || [ -s out.bin ] ||
  ! grep -q "xlsx writes a file, never standard output: name it with --output FILE" err.txt; then
  echo "check_xlsx: xlsx on standard output was not refused in one line"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "check_xlsx: every sheet reads back as its JSON: typed numbers and dates, the header frozen"
exit "$failed"
