#!/usr/bin/env bash
# Frames per second of atshost on the long drive bench/long-run.drive with every built plug-in: once with the trace
# off (7 million frames at 1000 frames a second of simulated time) and once writing the CSV trace (the same drive
# at 20 frames a second of simulated time, so the trace stays near 50 MB).
#
#   bench/drive_rate.sh [BUILD_DIR]      (default build/native)
set -euo pipefail

build=${1:-build/native}
here=$(cd "$(dirname "$0")" && pwd)
atshost="$build/host/atshost"
drive="$here/long-run.drive"
[[ -x "$atshost" ]] || { echo "$0: $atshost not built (build the native tree first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The frames/s figure of one `atshost drive --timing` run.
rate() {
    "$atshost" drive "$@" --timing >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    awk '/frames\/s$/ { print $(NF - 1) }' "$work/err"
}

printf '%-14s %16s %16s\n' "plug-in" "frames/s" "with CSV trace"
for plugin in "$build"/plugins/*.so; do
    name=$(basename "$plugin" .so)
    plain=$(rate "$plugin" "$drive")
    traced=$(rate "$plugin" "$drive" --step 0.05 --trace "$work/trace.csv")
    rm -f "$work/trace.csv"
    printf '%-14s %16s %16s\n' "$name" "$plain" "$traced"
done
