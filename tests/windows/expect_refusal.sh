#!/usr/bin/env bash
# atshost.exe under Wine must refuse a plug-in it cannot use: exit code 2 (never a crash or a pass) and a message
# that matches MESSAGE, an extended regular expression (for a routine that breaks the calling convention: its entry
# point and the bytes it removed).
#
#   expect_refusal.sh ATSHOST.exe PLUGIN.dll SCRIPT MESSAGE
set -euo pipefail
[[ $# -eq 4 ]] || { echo "usage: expect_refusal.sh ATSHOST.exe PLUGIN.dll SCRIPT MESSAGE" >&2; exit 2; }
exe=$1 dll=$2 script=$3 message=$4
for f in "$exe" "$dll" "$script"; do
    [[ -f $f ]] || { echo "expect_refusal.sh: $f: no such file (built by 'make win32')" >&2; exit 2; }
done
set +e
output=$(wine "$exe" run "Z:$dll" "Z:$script" 2>&1 </dev/null)
code=$?
set -e
echo "$output"
[[ $code -eq 2 ]] || { echo "expected exit code 2 (refused), got $code"; exit 1; }
grep -q -E "$message" <<<"$output" || { echo "expected a message matching: $message"; exit 1; }
