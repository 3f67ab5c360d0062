#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The pinned interfaces of libzendra, libkordat and libvespin.
#
#   scripts/abi.sh [check]   builds the three libraries in build-abi/ (or
#                            $ABI_BUILD_DIR) and compares each with its baseline
#                            in abi/: abidiff's report and status 1 when one
#                            differs
#   scripts/abi.sh update    the same build, then writes the baselines anew,
#                            after showing what changed and what the change
#                            asks of the version; commit them deliberately
#
# abi/libNAME.abi is abidw's description of a library's exported interface:
# its SONAME and needed libraries, every exported symbol with its version, and
# every exported function's parameter and result types. abi/records.txt holds
# the record layouts of zendra/host.h (abi/layout.c prints them), constants of
# the header that no exported function's type reaches and abidw so never sees.
#
# The baselines come from one build whatever the caller's: Debug (-g and
# nothing else), gcc and g++, no flags from the environment, so every machine
# and every clone makes the same files; the one path abidw writes (each
# translation unit's) is made relative to the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
what=${1:-check}
case "$what" in check | update) ;; *) echo "usage: $0 [check|update]" >&2; exit 2 ;; esac
for tool in abidw abidiff; do
  command -v "$tool" >/dev/null || { echo "abi: $tool is missing (scripts/setup.sh installs abigail-tools)" >&2; exit 2; }
done
build_dir=${ABI_BUILD_DIR:-build-abi}
libraries=(zendra kordat vespin)

# Runs the command given quietly; shows its output when it fails.
quietly() {
  local out
  out=$("$@" 2>&1) || { printf '%s\n' "$out" >&2; echo "abi: $* failed" >&2; exit 1; }
}
quietly env -u CFLAGS -u CXXFLAGS -u LDFLAGS cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_FLAGS= -DCMAKE_CXX_FLAGS= -DCMAKE_C_FLAGS_DEBUG=-g \
  -DCMAKE_CXX_FLAGS_DEBUG=-g -DCMAKE_SHARED_LINKER_FLAGS= -DCMAKE_EXE_LINKER_FLAGS= \
  -DZENDRA_BUILD_TESTS=OFF -DZENDRA_BUILD_BENCH=OFF -DZENDRA_FUZZ=OFF
# By file: the workbench program is called zendra too.
quietly cmake --build "$build_dir" --target libzendra.so libkordat.so libvespin.so zendra_abi_layout

made=$build_dir/abi
mkdir -p "$made"
for lib in "${libraries[@]}"; do
  abidw --exported-interfaces-only --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
    "$build_dir/lib$lib.so" | sed "s|path='$root/|path='|" >"$made/lib$lib.abi"
done
"$build_dir/zendra_abi_layout" >"$made/records.txt"

# Compares the baseline of library $1 with the build's and prints abidiff's
# report; returns abidiff's status (bit 4: the ABI changed, bit 8: in a way
# that breaks a host built against the baseline).
compare_library() {
  local status=0
  if [ ! -f "abi/lib$1.abi" ]; then
    echo "abi: abi/lib$1.abi is missing (scripts/abi.sh update writes it)"
    return 12
  fi
  abidiff --harmless "abi/lib$1.abi" "$made/lib$1.abi" >"$made/lib$1.report" || status=$?
  ((status == 0)) || { echo "abi: lib$1 against abi/lib$1.abi:"; sed 's/^/  /' "$made/lib$1.report"; }
  return "$status"
}

# Compares the record layouts; returns 0 when they are the same, 4 when
# lines were only added (a new field), 12 when one changed or went.
compare_records() {
  local removed
  if [ ! -f abi/records.txt ]; then
    echo "abi: abi/records.txt is missing (scripts/abi.sh update writes it)"
    return 12
  fi
  diff -u --label abi/records.txt --label "$made/records.txt" abi/records.txt "$made/records.txt" >"$made/records.report" &&
    return 0
  echo "abi: the record layouts against abi/records.txt:"
  sed 's/^/  /' "$made/records.report"
  removed=$(diff abi/records.txt "$made/records.txt" | grep -c '^<' || true)
  ((removed == 0)) && return 4
  return 12
}

changed=0 breaking=0 differing=()
for lib in "${libraries[@]}" records; do
  status=0
  if [ "$lib" = records ]; then compare_records || status=$?; else compare_library "$lib" || status=$?; fi
  if ((status & 3)); then
    echo "abi: abidiff could not compare lib$lib (status $status)" >&2
    exit 1
  fi
  ((status == 0)) && continue
  changed=1
  ((status & 8)) && breaking=1
  differing+=("$([ "$lib" = records ] && echo "the record layouts" || echo "lib$lib")")
done

if [ "$what" = check ]; then
  if ((changed)); then
    echo "abi: the build differs from abi/ in ${#differing[@]} of 4 (above); if that is meant, scripts/abi.sh update" \
      "pins it, and docs/c-api.md says what it does to the version" >&2
    exit 1
  fi
  echo "abi: libzendra, libkordat, libvespin and the record layouts are as abi/ pins them"
  exit 0
fi

if ((!changed)); then
  echo "abi: nothing changed; abi/ stays as it is"
  exit 0
fi
if [ -z "$(git ls-files abi/'*.abi' abi/records.txt)" ]; then
  cp "$made"/lib*.abi "$made/records.txt" abi/
  echo "abi: wrote the first baselines into abi/"
  exit 0
fi
cp "$made"/lib*.abi "$made/records.txt" abi/
if ((breaking)); then
  echo "abi: pinned ${differing[*]} anew in abi/; a host built against the old ones can break: the next release" \
    "raises the major version (and so the SONAME)"
else
  echo "abi: pinned ${differing[*]} anew in abi/; the change only adds: the next release raises the minor version"
fi
