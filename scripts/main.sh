#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and runs the main job: the demo loan book
# demo.book in the current folder, its period run and its table printed. A
# demo.book that is already there is run as it is, never overwritten. Ends
# with the commands to go on with the book.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh
scripts/build.sh
cd "$here"
# The program as the user would type it from here (quoted for the shell when
# its path needs it).
zendra=$root/build/zendra
[ "$here" != "$root" ] || zendra=build/zendra
printf -v shown %q "$zendra"
if [ -e demo.book ]; then
  echo "main: demo.book is already here: running it as it is (remove it for a fresh demo)"
else
  "$zendra" init demo.book --demo
fi
"$zendra" run demo.book
cat <<NEXT

Next, on the same book:
  $shown explain demo.book --loan P-0000006   # one loan, step by step
  $shown check demo.book                      # data that is likely wrong (exit 1 when any)
  $shown report demo.book --format csv        # the stored run again, as CSV
NEXT
