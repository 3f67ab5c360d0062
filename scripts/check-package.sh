#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package in a clean build directory, build-deb/ (or
# $BUILD_DIR), and checks it as Debian would: its Depends names the SQLite
# library package (found by dpkg-shlibdeps), it holds the program, the three
# libraries, the header, the manual page and the bash completion, and lintian
# finds no error in it. Lintian's warnings are shown and accepted (see
# docs/embedding.md).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${BUILD_DIR:-build-deb}
rm -rf "$build_dir"
# Runs the command given quietly; shows its output when it fails.
quietly() {
  local out
  out=$("$@" 2>&1) || { printf '%s\n' "$out" >&2; echo "package: $* failed" >&2; exit 1; }
}
quietly cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENDRA_BUILD_TESTS=OFF -DZENDRA_BUILD_BENCH=OFF
quietly cmake --build "$build_dir"
quietly cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir" -G DEB
debs=("$build_dir"/zendra_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package: no single zendra_*.deb in $build_dir" >&2; exit 1; }
deb=${debs[0]}
failed=0

depends=$(dpkg-deb -f "$deb" Depends)
echo "package: $deb, Depends: $depends"
grep -qE '(^|, )libsqlite3-0( |,|$)' <<<"$depends" || { echo "package: Depends lacks libsqlite3-0" >&2; failed=1; }
# The changelog's latest entry is the package's version.
version=$(dpkg-deb -f "$deb" Version)
logged=$(sed -n '1s/^zendra (\([^)]*\)).*/\1/p' packaging/changelog)
[ "$logged" = "$version" ] || { echo "package: version $version, but packaging/changelog's latest is $logged" >&2; failed=1; }
for field in Maintainer Section Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || { echo "package: no $field" >&2; failed=1; }
done

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in ./usr/bin/zendra ./usr/lib/libzendra.so.0 ./usr/lib/libkordat.so.0 ./usr/lib/libvespin.so.0 \
  ./usr/include/zendra/host.h ./usr/share/man/man1/zendra.1.gz ./usr/share/bash-completion/completions/zendra \
  ./usr/share/doc/zendra/copyright; do
  grep -qxF "$path" <<<"$contents" || { echo "package: $path is missing" >&2; failed=1; }
done

# Lintian's tags are "E: PACKAGE: TAG ..." for errors and "W: ..." for warnings.
lintian_out=$(lintian --allow-root "$deb" 2>&1) || true
[ -z "$lintian_out" ] || printf '%s\n' "$lintian_out"
errors=$(grep -c '^E: ' <<<"$lintian_out" || true)
warnings=$(grep -c '^W: ' <<<"$lintian_out" || true)
echo "package: lintian: $errors errors, $warnings warnings"
[ "$errors" -eq 0 ] || failed=1

[ "$failed" -eq 0 ] && echo "package: the .deb depends on libsqlite3-0 and holds every file it must"
exit "$failed"
