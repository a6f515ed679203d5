#!/usr/bin/env bash
# Frames per second of atshost on the long drive bench/long-run.drive with every built plug-in: with the trace off
# (7 million frames at 1000 frames a second of simulated time), and writing the full CSV trace to a file (the same
# drive at 100 frames a second of simulated time, 700 000 frames, so the file stays near 250 MB); each the fastest
# of three runs. The trace's cost is the time per frame traced over the time per frame untraced.
#
#   bench/drive_rate.sh [--hold-trace] [BUILD_DIR]      (default build/native)
#
# Exits 1 when a held target is missed: at least 10 million frames a second untraced. The traced figures are
# reported with their targets (at least 2 million frames a second, at most 3 times the untraced time per frame) and
# held only with --hold-trace.
set -euo pipefail

hold_trace=false
if [[ "${1:-}" == --hold-trace ]]; then
    hold_trace=true
    shift
fi
build=${1:-build/native}
here=$(cd "$(dirname "$0")" && pwd)
atshost="$build/host/atshost"
drive="$here/long-run.drive"
[[ -x "$atshost" ]] || { echo "$0: $atshost not built (build the native tree first)" >&2; exit 1; }

untraced_target=10000000
traced_target=2000000
trace_cost_target=3.0

work=$(mktemp -d "${TMPDIR:-/tmp}/drive_rate.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The fastest frames/s figure of three `atshost drive --timing` runs.
rate() {
    local best=0 run figure
    for run in 1 2 3; do
        "$atshost" drive "$@" --timing >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
        figure=$(awk '/frames\/s$/ { print $(NF - 1) }' "$work/err")
        rm -f "$work/trace.csv"
        ((figure > best)) && best=$figure
    done
    echo "$best"
}

verdict() {  # verdict OK HELD
    if [[ $1 == 1 ]]; then echo met
    elif [[ $2 == true ]]; then echo MISSED
    else echo "missed (reported, not held)"
    fi
}

echo "bench/drive_rate.sh: atshost drive on bench/long-run.drive, fastest of 3 runs"
printf '%-14s %12s %12s %10s  %s\n' "plug-in" "frames/s" "traced" "trace cost" "result"
missed=0
for plugin in "$build"/plugins/*.so; do
    name=$(basename "$plugin" .so)
    plain=$(rate "$plugin" "$drive")
    traced=$(rate "$plugin" "$drive" --step 0.01 --trace "$work/trace.csv")
    cost=$(awk -v p="$plain" -v t="$traced" 'BEGIN { printf "%.2f", p / t }')
    plain_ok=$((plain >= untraced_target ? 1 : 0))
    traced_ok=$(awk -v t="$traced" -v c="$cost" -v tt="$traced_target" -v ct="$trace_cost_target" \
        'BEGIN { print (t >= tt && c <= ct) ? 1 : 0 }')
    results="untraced $(verdict "$plain_ok" true); traced $(verdict "$traced_ok" "$hold_trace")"
    ((plain_ok)) || missed=1
    [[ $hold_trace == true && $traced_ok == 0 ]] && missed=1
    printf '%-14s %12s %12s %10s  %s\n' "$name" "$plain" "$traced" "$cost" "$results"
done
held=reported
[[ $hold_trace == true ]] && held=held
printf 'targets: untraced >= %d frames/s (held); traced >= %d frames/s and trace cost <= %.1f (%s)\n' \
    "$untraced_target" "$traced_target" "$trace_cost_target" "$held"
exit "$missed"
