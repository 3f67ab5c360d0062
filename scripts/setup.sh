#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that every command of the README, the docs and
# CI needs and that are missing: the build, the tests, the lint, the Debian
# package (file and dpkg-dev for its dependencies, help2man for the manual
# page, lintian), abigail-tools for the check of the libraries' interfaces,
# man-db and bash-completion for the installed command's manual page and
# completion, valgrind, chromium for the browser tests of the HTML report,
# libxlsxwriter-dev for the spreadsheets of --format xlsx, libpq-dev for a
# book on PostgreSQL and postgresql for the throwaway servers of its tests,
# and python3, whose own zipfile and XML read them back in the tests.
#
# Says what it installs and how much it downloads first, then shows apt's
# progress in a few lines; apt's whole output goes to a log that is shown
# when apt fails. As root it runs apt-get itself, otherwise through sudo; a
# user who is neither root nor has sudo gets one line naming the packages.
set -euo pipefail

packages=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev sqlite3 postgresql libpq-dev libssl-dev libcli11-dev nlohmann-json3-dev libutf8proc-dev libcsv-dev clang libclang-rt-dev
          clang-format clang-tidy libxlsxwriter-dev file dpkg-dev help2man lintian abigail-tools man-db bash-completion
          valgrind chromium python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: missing packages; not root and no sudo here, so as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi

echo "setup: updating the package lists"
"${sudo[@]}" apt-get update -qq
# -s lists each package apt would install as "Inst NAME ..." (the missing ones
# and what they need); --print-uris each file it would fetch as 'URI' FILE SIZE HASH.
count=$("${sudo[@]}" apt-get install -s "${missing[@]}" | grep -c '^Inst ' || true)
bytes=$("${sudo[@]}" apt-get install -qq --print-uris "${missing[@]}" | awk '{ s += $3 } END { print s + 0 }')
size="about $(((bytes + 500000) / 1000000)) MB"
((bytes >= 500000)) || size="under 1 MB"
echo "setup: installing ${missing[*]}: $count packages with what they need, $size to download"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# APT::Status-Fd writes "dlstatus:N:PERCENT:TEXT" and "pmstatus:PACKAGE:PERCENT:TEXT"
# lines to descriptor 3: one line is shown for each quarter of the download and
# of the installation. Inside the shell apt runs in, because sudo closes the
# descriptors above 2.
if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive bash -c \
  'apt-get install -y -q -o Dpkg::Progress-Fancy=0 -o Dpkg::Use-Pty=0 -o APT::Status-Fd=3 "${@:2}" 3>&1 >"$1" 2>&1' \
  _ "$log" "${missing[@]}" |
  awk -F: '
    function show(what, percent, text) {
      printf "setup: %s %3d%%  %s\n", what, percent, text
      fflush()
    }
    $1 == "dlstatus" && int($3) >= dl { show("downloading", $3, $4); dl = 25 * (int(int($3) / 25) + 1) }
    $1 == "pmstatus" && int($3) >= pm { show("installing ", $3, $4); pm = 25 * (int(int($3) / 25) + 1) }'; then
  tail -n 30 "$log" >&2
  echo "setup: apt-get install failed (above: the end of its output)" >&2
  exit 1
fi
echo "setup: done"
