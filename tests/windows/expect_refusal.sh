#!/usr/bin/env bash
# atshost.exe under Wine must refuse a plug-in whose ENTRY routine breaks the calling convention: exit code 2 and
# a message that names the entry point and the bytes removed; never a crash or a pass.
#
#   expect_refusal.sh ATSHOST.exe PLUGIN.dll SCRIPT ENTRY
set -euo pipefail
[[ $# -eq 4 ]] || { echo "usage: expect_refusal.sh ATSHOST.exe PLUGIN.dll SCRIPT ENTRY" >&2; exit 2; }
exe=$1 dll=$2 script=$3 entry=$4
for f in "$exe" "$dll" "$script"; do
    [[ -f $f ]] || { echo "expect_refusal.sh: $f: no such file (built by 'make win32')" >&2; exit 2; }
done
set +e
output=$(wine "$exe" run "Z:$dll" "Z:$script" 2>&1 </dev/null)
code=$?
set -e
echo "$output"
[[ $code -eq 2 ]] || { echo "expected exit code 2 (refused), got $code"; exit 1; }
grep -q "^$entry: the routine removed [0-9]* argument bytes from the stack instead of [0-9]*" <<<"$output" ||
    { echo "expected a message naming $entry and the bytes it removed"; exit 1; }
