#!/usr/bin/env bash
# The include checker on a small tree with one fault of each kind: it fails and names every one,
# and nothing else (a sub-folder shares its folder's rank, unknown headers are left alone).
set -uo pipefail
here="$(dirname "$0")"
out="$("$here/../../scripts/check-includes.sh" "$here/include-ranks" 2>&1)"
status=$?
expected="$(cat "$here/include-ranks/expected.txt")"
[ "$status" -eq 1 ] && [ "$out" = "$expected" ] && exit 0
printf 'exit status %s\n--- printed\n%s\n--- expected\n%s\n' "$status" "$out" "$expected"
exit 1
