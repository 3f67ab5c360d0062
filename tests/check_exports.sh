#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the dynamic interface of the three libraries against zendra/host.h:
#
#   tests/check_exports.sh HOST_H LIBZENDRA LIBKORDAT LIBVESPIN
#
# - each library defines in its dynamic symbol table exactly the functions its
#   part of the header ("---- libNAME") declares with ZENDRA_API;
# - libzendra's one symbol is ZENDRA under the version node F, as the default
#   version (ZENDRA@@F): F is its only version definition after the file's
#   base, and beside ZENDRA it defines only F's own marker (the absolute symbol
#   the linker writes for every version definition). ZENDRA is so the first
#   and only entry of its export list, what stands for "ordinal 1";
# - the stand-ins define no version, and libzendra reaches their functions by
#   plain name, so that a host's own libraries of plain names serve it.
#
# Prints each finding on a line of its own; exits 1 when there is any.
set -euo pipefail
(($# == 4)) || { echo "usage: $0 HOST_H LIBZENDRA LIBKORDAT LIBVESPIN" >&2; exit 2; }
header=$1
declare -A file=([zendra]=$2 [kordat]=$3 [vespin]=$4)
command -v readelf >/dev/null || { echo "check_exports: readelf is missing (install binutils)" >&2; exit 2; }
failed=0
finding() {
  echo "$*"
  failed=1
}

# The functions the header declares for library $1, sorted.
declared() {
  awk -v lib="$1" '
    match($0, /---- lib[a-z]+/) { section = substr($0, RSTART + 8, RLENGTH - 8) }
    section == lib && /^ZENDRA_API / { sub(/\(.*/, ""); sub(/.*[ *]/, ""); print }' "$header" | sort
}

# The dynamic symbols library $1 defines, as "NAME" or "NAME@@VERSION",
# without the version markers, in symbol table order.
defined() {
  readelf --dyn-syms -W "${file[$1]}" |
    awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && !($7 == "ABS" && $4 == "OBJECT" && $2 ~ /^0+$/) { print $8 }'
}

# The version markers library $1 defines (absolute objects of value 0).
markers() {
  readelf --dyn-syms -W "${file[$1]}" | awk '$1 ~ /^[0-9]+:$/ && $7 == "ABS" && $4 == "OBJECT" && $2 ~ /^0+$/ { print $8 }'
}

# The version definitions of library $1, as "INDEX NAME".
version_definitions() {
  readelf -V -W "${file[$1]}" |
    awk '/^Version definition section/ { on = 1; next } /^Version/ { on = 0 }
         on && / Index: / { for (i = 1; i <= NF; ++i) { if ($i == "Index:") n = $(i + 1); if ($i == "Name:") print n, $(i + 1) } }'
}

# Compares what library $1 has ($3) with what it must have ($4) under the heading $2.
expect() {
  [ "$3" = "$4" ] || finding "lib$1: $2 [$(tr '\n' ' ' <<<"$3" | sed 's/ $//')], expected [$(tr '\n' ' ' <<<"$4" | sed 's/ $//')]"
}

for lib in zendra kordat vespin; do
  [ -n "$(declared "$lib")" ] || finding "$header declares nothing for lib$lib"
done

expect zendra "defines" "$(defined zendra)" "$(declared zendra | sed 's/$/@@F/')"
expect zendra "defines the version markers" "$(markers zendra)" "F"
# The base definition is named after the SONAME.
soname=$(readelf -d "${file[zendra]}" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
expect zendra "has the version definitions" "$(version_definitions zendra)" "$(printf '1 %s\n2 F' "$soname")"
for lib in kordat vespin; do
  expect "$lib" "defines" "$(defined "$lib" | sort)" "$(declared "$lib")"
  expect "$lib" "has the version definitions" "$(version_definitions "$lib")" ""
  # libzendra's references to this library's functions carry no version.
  versioned=$(readelf --dyn-syms -W "${file[zendra]}" | awk '$7 == "UND" { print $8 }' | grep -E "^($(declared "$lib" | paste -sd '|'))@" || true)
  [ -z "$versioned" ] || finding "libzendra: binds lib$lib's $(tr '\n' ' ' <<<"$versioned")by version"
done

((failed)) || echo "check_exports: each library defines exactly its functions of $(basename "$header"); ZENDRA is ZENDRA@@F"
exit "$failed"
