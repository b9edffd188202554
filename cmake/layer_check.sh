#!/usr/bin/env bash
# The layer check of one library (cmake/subsystem.cmake):
#
#   layer_check.sh NM LIBRARY.a NAMED.a... -- OTHER.a...
#
# Every symbol the library's objects leave undefined must be defined by the
# library itself or by one of the libraries its CMakeLists.txt names; one
# that only another library of the system defines (a call into a higher
# layer, or into a library the caller does not name) fails the check. A
# link of the library would not tell: its named libraries bring their own
# below them, and those would answer a call the caller never declared.
# Symbols of outside libraries are the final link's business.
set -euo pipefail
nm=$1
lib=$2
shift 2
named=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    named+=("$1")
    shift
done
[ $# -gt 0 ] && shift
others=("$@")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Global symbols an archive defines; weak and unique ones too, unless the
# second argument is "strong": a weak definition (an inline function, a
# template) is in every library that uses it and tells nothing of a call.
defined() {
    "$nm" --defined-only --extern-only --format=posix "$1" |
        awk -v strong="${2:-}" 'NF >= 2 && $2 ~ /^[A-Za-z]$/ {
            if (strong == "strong" && ($2 == "W" || $2 == "V" || $2 == "w" || $2 == "v" || $2 == "u")) next
            print $1
        }'
}

"$nm" --undefined-only --format=posix "$lib" | awk 'NF >= 2 && ($2 == "U" || $2 == "w") { print $1 }' |
    sort -u >"$scratch/wanted"
{
    defined "$lib"
    for a in "${named[@]}"; do
        defined "$a"
    done
} | sort -u >"$scratch/known"
comm -23 "$scratch/wanted" "$scratch/known" >"$scratch/left"

failed=0
for a in "${others[@]}"; do
    defined "$a" strong | sort -u >"$scratch/other"
    comm -12 "$scratch/left" "$scratch/other" >"$scratch/found"
    if [ -s "$scratch/found" ]; then
        failed=1
        echo "$(basename "$lib") calls $(basename "$a"), which its CMakeLists.txt does not name:" >&2
        c++filt <"$scratch/found" | sed 's/^/    /' >&2
    fi
done
exit "$failed"
