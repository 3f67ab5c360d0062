#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the tracked C and C++ sources against .clang-format and .clang-tidy,
# their includes against the layers, and every tracked source, script and
# CMake file for its licence line.
#
#   scripts/lint.sh          all four checks
#   scripts/lint.sh format   clang-format --dry-run -Werror over every tracked source
#   scripts/lint.sh tidy     clang-tidy over every tracked translation unit, with the
#                            compile_commands.json of build-test/ (or $BUILD_DIR), which is
#                            configured first when it has none; a C file the build does
#                            not compile (the C example) is checked as C99
#   scripts/lint.sh layers   every include of a tracked source against the layers: an
#                            include that crosses a layer the wrong way is a finding
#   scripts/lint.sh spdx     every tracked source, script and CMake file names the
#                            project's licence, SPDX-License-Identifier: Apache-2.0, in
#                            its first line (its second after a #! line)
#
# Prints each finding once and the count per check; exits 1 when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build-test}
what=${1:-all}
case "$what" in all | format | tidy | layers | spdx) ;; *) echo "usage: $0 [format|tidy|layers|spdx]" >&2; exit 2 ;; esac

if [ "$what" != layers ] && [ "$what" != spdx ]; then
  for tool in clang-format clang-tidy; do
    command -v "$tool" >/dev/null || { echo "lint: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
  done
fi

mapfile -t sources < <(git ls-files -- '*.c' '*.h' '*.cpp' '*.hpp' '*.cc')
failed=0

check_format() {
  local out count files
  out=$(clang-format --dry-run -Werror "${sources[@]}" 2>&1) || true
  [ -z "$out" ] || printf '%s\n' "$out"
  count=$(grep -c ': error: code should be clang-formatted' <<<"$out" || true)
  files=$( { grep ': error: code should be clang-formatted' <<<"$out" || true; } | cut -d: -f1 | sort -u | wc -l)
  echo "format: $count findings in $files of ${#sources[@]} files"
  [ "$count" -eq 0 ] || failed=1
}

# Runs clang-tidy on the unit $1 into a log of its own under $LINT_LOGS; $2 is
# "db" for a unit of the compile database and "c99" for a C file outside it.
tidy_one() {
  local log="$LINT_LOGS/$(printf %s "$1" | tr / _).log"
  if [ "$2" = c99 ]; then
    clang-tidy --quiet "$1" -- -std=c99 -Iinclude >"$log" 2>&1 || true
  else
    # The release build's link-time optimisation flags are GCC's; clang's
    # front end only needs to be told to let them pass. The path-sensitive
    # analyser walks the product's units; a test unit (most of its code the
    # test framework's macros, and three times slower under the analyser)
    # gets every other check.
    local only=()
    case "$1" in *_test.cpp | */tests/*) only=(--checks=-clang-analyzer-*) ;; esac
    clang-tidy --quiet -p "$LINT_BUILD_DIR" --extra-arg=-Wno-ignored-optimization-argument "${only[@]}" "$1" >"$log" 2>&1 || true
  fi
}
export -f tidy_one

check_tidy() {
  local db="$build_dir/compile_commands.json" unit count units=()
  if [ ! -f "$db" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DZENDRA_BUILD_TESTS=ON >/dev/null
  fi
  for unit in "${sources[@]}"; do
    case "$unit" in *.c | *.cpp | *.cc) ;; *) continue ;; esac
    if grep -qF "\"file\": \"$(pwd)/$unit\"" "$db"; then
      units+=("$unit" db)
    elif [[ "$unit" == *.c ]]; then
      units+=("$unit" c99)
    else
      echo "tidy: $unit is not in $db; skipped" >&2
    fi
  done
  LINT_LOGS=$(mktemp -d)
  export LINT_LOGS LINT_BUILD_DIR=$build_dir
  printf '%s\0' "${units[@]}" | xargs -0 -n 2 -P "$(nproc)" bash -c 'tidy_one "$@"' _
  # A header's finding shows once for every unit that includes it: keep the
  # first, with the lines that explain it.
  count=$(cat "$LINT_LOGS"/*.log | awk -v out="$LINT_LOGS/findings" '
      /^[^ ].*:[0-9]+:[0-9]+: (warning|error): / || /^Error / { keep = !seen[$0]++; if (keep) count++ }
      /^[0-9]+ (warnings?|errors?)( and [0-9]+ (warnings?|errors?))? generated/ { next }
      keep { print > out }
      END { print count + 0 }')
  [ -f "$LINT_LOGS/findings" ] && cat "$LINT_LOGS/findings"
  rm -rf "$LINT_LOGS"
  echo "tidy: $count findings in $((${#units[@]} / 2)) translation units"
  [ "$count" -eq 0 ] || failed=1
}

# The layers, from the bottom up, and the folders each may include from (its
# own always; the C++ and C libraries and third-party headers always):
#
#   runtime/             nothing else
#   include/zendra/      nothing else: the public contract stands alone
#   host/                runtime/, include/zendra/
#   deductions/          host/, runtime/, include/zendra/
#   standin/             include/zendra/
#   tests/               deductions/, host/, runtime/, include/zendra/
#   examples/            include/zendra/
#
# The workbench sits on top, in layers of its own, each of which may also
# include include/zendra/:
#
#   workbench/threads/   nothing else: items handed between threads
#   workbench/text/      nothing else: messages, quoting, values as text
#   workbench/files/     text/: a file's identity, temporaries
#   workbench/output/    files/, text/, threads/: never the book
#   workbench/book/      files/, text/, threads/: never an output
#   workbench/host/      book/, text/, threads/: never an output
#   workbench/commands/  book/, host/, output/, text/, threads/
#   workbench/main.cpp   every layer of the workbench; nothing else includes commands/
#   workbench/tests/     every layer of the workbench (end-to-end tests)
#
# A test beside its code (NAME_test.cpp) may include tests/ too (in the
# workbench, workbench/tests/), and runtime/ the one public header it
# defines, zendra/runtime.hpp. An include is named by its path from the
# repository root ("host/records.h"), or from include/ for the public
# headers ("zendra/host.h").
layer_of() {
  case "$1" in
    include/zendra/* | zendra/*) echo zendra ;;
    workbench/main.cpp) echo wb-main ;;
    workbench/*/*) local rest=${1#workbench/}; echo "wb-${rest%%/*}" ;;
    runtime/* | host/* | deductions/* | standin/* | tests/* | examples/*) echo "${1%%/*}" ;;
    *) echo other ;;
  esac
}
may_include() {  # $1 the including layer, $2 the included one
  [ "$1" = "$2" ] && return 0
  case "$1:$2" in
    host:runtime | host:zendra) return 0 ;;
    deductions:host | deductions:runtime | deductions:zendra) return 0 ;;
    standin:zendra | examples:zendra) return 0 ;;
    wb-*:zendra) return 0 ;;
    wb-files:wb-text | wb-output:wb-files | wb-book:wb-files | wb-commands:wb-files) return 0 ;;
    wb-output:wb-text | wb-book:wb-text | wb-host:wb-book | wb-host:wb-text) return 0 ;;
    wb-commands:wb-book | wb-commands:wb-host | wb-commands:wb-output | wb-commands:wb-text) return 0 ;;
    wb-output:wb-threads | wb-book:wb-threads | wb-host:wb-threads | wb-commands:wb-threads) return 0 ;;
    wb-main:wb-* | wb-tests:wb-*) return 0 ;;
    tests:deductions | tests:host | tests:runtime | tests:zendra) return 0 ;;
  esac
  return 1
}

check_layers() {
  local count=0 file line included from to
  for file in "${sources[@]}"; do
    from=$(layer_of "$file")
    case "$from" in other) continue ;; esac
    while IFS= read -r line; do
      included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$line")
      to=$(layer_of "$included")
      [ "$to" = other ] && continue
      may_include "$from" "$to" && continue
      [[ "$file" == *_test.cpp && "$to" == tests ]] && continue
      [[ "$file" == workbench/*_test.cpp && "$to" == wb-tests ]] && continue
      [[ "$from" == runtime && "$included" == zendra/runtime.hpp ]] && continue
      echo "$file: includes $included: $from/ may not include $to/"
      count=$((count + 1))
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
  done
  echo "layers: $count findings in ${#sources[@]} files"
  [ "$count" -eq 0 ] || failed=1
}

# The licence line a tracked file must carry, in the comment of its kind;
# nothing for a file that carries none (documents, data, configuration).
spdx_id=Apache-2.0
spdx_line() {
  case "$1" in
    *.c | *.h | *.cpp | *.hpp | *.cc) echo "// SPDX-License-Identifier: $spdx_id" ;;
    *.map) echo "/* SPDX-License-Identifier: $spdx_id */" ;;
    *.sh | *.bash | *.cmake | *.cmake.in | *.pc.in | CMakeLists.txt | */CMakeLists.txt | Makefile | */Makefile)
      echo "# SPDX-License-Identifier: $spdx_id" ;;
    *) [ "$(head -c 2 "$1")" != '#!' ] || echo "# SPDX-License-Identifier: $spdx_id" ;;
  esac
}

check_spdx() {
  local count=0 checked=0 file want first line
  while IFS= read -r file; do
    [ -f "$file" ] || continue
    want=$(spdx_line "$file")
    [ -n "$want" ] || continue
    checked=$((checked + 1))
    IFS= read -r first <"$file" || true
    line=$first
    [[ "$first" != '#!'* ]] || line=$(sed -n 2p "$file")
    [ "$line" = "$want" ] && continue
    echo "$file: its $([[ "$first" == '#!'* ]] && echo second || echo first) line is not \"$want\""
    count=$((count + 1))
  done < <(git ls-files)
  echo "spdx: $count findings in $checked files"
  [ "$count" -eq 0 ] || failed=1
}

case "$what" in format | all) check_format ;; esac
case "$what" in tidy | all) check_tidy ;; esac
case "$what" in layers | all) check_layers ;; esac
case "$what" in spdx | all) check_spdx ;; esac
exit "$failed"
