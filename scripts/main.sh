#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: a demo loan book
# made in a fresh temporary folder, its period run and its table printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/zendra init "$work/demo.book" --demo
build/zendra run "$work/demo.book"
