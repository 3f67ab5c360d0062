#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes docs/report.png, the picture of the HTML run report in
# docs/workbench.md: the demo book's run, written with
# `zendra report --format html`, shot by headless chromium at 1200x900.
#
#   scripts/report-screenshot.sh
#
# Needs a build in build/ (or $BUILD_DIR) and Debian's chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
zendra=$PWD/${BUILD_DIR:-build}/zendra
[ -x "$zendra" ] || { echo "report-screenshot: $zendra is missing (build first: scripts/build.sh)" >&2; exit 2; }
command -v chromium >/dev/null || { echo "report-screenshot: chromium is missing (apt-get install chromium)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# From inside the work folder, so the page names the book "demo.book".
(
  cd "$work"
  "$zendra" init demo.book --demo >/dev/null
  "$zendra" run demo.book >/dev/null 2>&1
  "$zendra" report demo.book --format html --output report.html
)
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)  # chromium refuses root otherwise
mkdir -p docs
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync "${sandbox[@]}" --user-data-dir="$work/profile" \
  --hide-scrollbars --window-size=1200,900 --screenshot="$PWD/docs/report.png" "file://$work/report.html" 2>/dev/null
echo "docs/report.png: the demo book's run report"
