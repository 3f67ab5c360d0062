#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the bash completion of zendra: ZENDRA is the built program, COMPLETION
# the completion script. The completion takes its words from the program
# (zendra --complete); each command's options must be exactly those its
# --help lists, and books, scenarios, --format values and the book's own ids
# must be offered where they go.
#
#   tests/check_completion.sh ZENDRA COMPLETION
set -uo pipefail
zendra=$(realpath "$1")
# shellcheck source=/dev/null
source "$2"
# The completion asks the program it completes for its words: here the built one.
zendra() { "$zendra" "$@"; }
failed=0

# Completes the words given (the last one is the word under the cursor) and
# prints COMPREPLY sorted on one line.
complete_words() {
  COMP_WORDS=(zendra "$@")
  COMP_CWORD=$#
  _zendra
  printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
}

expect() {
  local want=$1 got
  shift
  got=$(complete_words "$@")
  if [ "$got" != "$want" ]; then
    echo "completion of 'zendra $*': got '$got', want '$want'"
    failed=1
  fi
}

# Completes the words given, as complete_words, and checks that COMPREPLY
# holds exactly the names given after --, each whole, in any order.
expect_names() {
  local words=() names=() got
  while [ "$1" != -- ]; do
    words+=("$1")
    shift
  done
  shift
  names=("$@")
  COMP_WORDS=(zendra "${words[@]}")
  COMP_CWORD=${#words[@]}
  _zendra
  got=$(printf '%q\n' "${COMPREPLY[@]}" | sort)
  if [ "$got" != "$(printf '%q\n' "${names[@]}" | sort)" ]; then
    echo "completion of 'zendra ${words[*]}': got $(printf '%q ' "${COMPREPLY[@]}"), want $(printf '%q ' "${names[@]}")"
    failed=1
  fi
}

# The long options of a --help text: the first word of each option line.
help_options() {
  "$zendra" "$@" --help | awk '/^ +-/ { n = split($1, names, ","); for (i = 1; i <= n; i++) if (names[i] ~ /^--/) print names[i] }' |
    sort | xargs
}

want=$(help_options)
expect "$want" -
for command in init import export template run report explain check compare statement journal; do
  want=$(help_options "$command")
  [ -n "$want" ] || { echo "zendra $command --help lists no option"; failed=1; }
  expect "$want" "$command" --
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.book b.book s.json sheet.csv notes.txt
mkdir folder
expect "check close compare explain export import init journal log reopen report run statement template upgrade" ""
expect "reopen report run" r
expect "a.book b.book folder" run ""
expect "a.book b.book folder" run --trace ""
expect "a.book" explain --loan P-1 a
expect "" run a.book --period ""
expect "csv html json table xlsx" run a.book --format ""
expect "folder s.json sheet.csv" import a.book ""
expect "concept_variables loan_classes loans payroll_types periods" import a.book s.csv --table ""
expect ", ." import a.book s.csv --decimal ""
expect "%d.%m.%Y %d/%m/%Y %m/%d/%Y" import a.book s.csv --date-format ""
expect "concept_variables loan_classes loans payroll_types periods" template - --table ""
expect "folder s.json" export a.book ""
expect "" check a.book ""
expect "a.book b.book folder" init -- ""
expect "" run a.book --output folder --loan ""
expect "a.book b.book folder notes.txt s.json sheet.csv" run a.book --output ""

# Names that a pattern would match, or that hold spaces or a line break: each
# offered as it is, whole, and never one that does not exist.
mkdir odd
touch 'odd/[a].book' 'odd/two words.book' $'odd/line\nbreak.book' 'odd/*.json' 'odd/a?.json'
expect_names run odd/ -- 'odd/[a].book' 'odd/two words.book' $'odd/line\nbreak.book'
expect_names run 'odd/[' -- 'odd/[a].book'
expect_names run 'odd/[a]' -- 'odd/[a].book'
expect_names import a.book 'odd/*' -- 'odd/*.json'
expect_names import a.book 'odd/a?' -- 'odd/a?.json'
expect_names run 'odd/t' -- 'odd/two words.book'
expect_names run 'odd/nothing' --

# The book's own ids where an option takes one: periods, types, loans and
# employees, read from the book named first, each whole whatever bytes it
# holds, and never run or expanded.
cat >ids.json <<'EOF'
{"periods": [{"id": "2026-01", "F_Ini": "2026-01-01", "F_Fin": "2026-01-31"},
             {"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}, {"id": "odd*"}],
 "payroll_types": [{"id": "M"}, {"id": "Q 2"}],
 "loan_classes": [{"CODIGO": "K"}],
 "loans": [{"PRESTAMO": "L-1", "EMPLEADO": "E 1", "CODIGO": "K"}, {"PRESTAMO": "L-2", "EMPLEADO": "E 1", "CODIGO": "K"},
           {"PRESTAMO": "L*", "EMPLEADO": "$(touch pwned)", "CODIGO": "K"},
           {"PRESTAMO": "L\nnext", "EMPLEADO": "E2", "CODIGO": "K"}, {"PRESTAMO": "X-9", "EMPLEADO": "E2", "CODIGO": "K"}]}
EOF
{ "$zendra" init ids.book && "$zendra" import ids.book ids.json; } >/dev/null || { echo "cannot make ids.book"; failed=1; }
expect_names run ids.book --period '' -- 2026-01 2026-02 'odd*'
expect_names run ids.book --period 2026-0 -- 2026-01 2026-02
expect_names run ids.book --period odd -- 'odd*'
expect_names report ids.book --type '' -- M 'Q 2'
expect_names explain ids.book --loan L -- L-1 L-2 'L*' $'L\nnext'
expect_names explain ids.book --loan 'L*' -- 'L*'
expect_names explain ids.book --loan L- -- L-1 L-2
expect_names run ids.book --loan L-1 --employee '' -- 'E 1' '$(touch pwned)' E2
expect_names statement ids.book --employee '$' -- '$(touch pwned)'
expect_names compare ids.book --from 2026-01 --to '' -- 2026-01 2026-02 'odd*'
expect_names run ids.book --loan nothing --
expect_names run missing.book --loan L --
expect_names run --loan L --
[ -e pwned ] && { echo "an id was run as a command"; failed=1; }

[ "$failed" -eq 0 ] && echo "the completion offers what zendra's --help lists, books and scenarios, and the book's ids"
exit "$failed"
