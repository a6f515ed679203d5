#!/usr/bin/env bash
# Replays one call script with the Linux atshost on the .so and with atshost.exe under Wine on the DLL; both must
# end alike (exit code) and write the same trace, byte for byte.
#
#   compare_trace.sh ATSHOST PLUGIN.so ATSHOST.exe PLUGIN.dll SCRIPT WORKDIR
set -euo pipefail
[[ $# -eq 6 ]] || { echo "usage: compare_trace.sh ATSHOST PLUGIN.so ATSHOST.exe PLUGIN.dll SCRIPT WORKDIR" >&2; exit 2; }
host=$1 so=$2 exe=$3 dll=$4 script=$5 work=$6
for f in "$host" "$so" "$exe" "$dll" "$script"; do
    [[ -f $f ]] || { echo "compare_trace.sh: $f: no such file (the Windows trees are built by 'make win32 win64')" >&2
                     exit 2; }
done
mkdir -p "$work"
rm -f "$work/linux.csv" "$work/windows.csv"

set +e
"$host" run "$so" "$script" --trace "$work/linux.csv" >"$work/linux.out" 2>&1
linux=$?
wine "$exe" run "Z:$dll" "Z:$script" --trace "Z:$work/windows.csv" >"$work/windows.out" 2>&1 </dev/null
windows=$?
set -e

if [[ $linux -ne $windows ]]; then
    echo "atshost ended with $linux on Linux but $windows under Wine"
    echo "--- Linux:"; cat "$work/linux.out"; echo "--- Windows:"; cat "$work/windows.out"
    exit 1
fi
if [[ ! -f $work/linux.csv || ! -f $work/windows.csv ]]; then
    echo "no trace written (exit $linux)"; cat "$work/linux.out" "$work/windows.out"; exit 1
fi
if ! cmp -s "$work/linux.csv" "$work/windows.csv"; then
    echo "traces differ (< Linux, > Windows):"
    diff "$work/linux.csv" "$work/windows.csv" | head -40
    exit 1
fi
echo "$(basename "$script"): $(($(wc -l <"$work/linux.csv") - 1)) frames, same trace on Linux and Windows (exit $linux)"
