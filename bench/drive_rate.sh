#!/usr/bin/env bash
# Frames per second of atshost on the long drive bench/long-run.drive with every built plug-in: with the trace off
# (7 million frames at 1000 frames a second of simulated time), and the trace's cost on the same drive at 100 frames
# a second of simulated time (700 000 frames, so the full trace stays near 250 MB): that drive untraced, writing the
# full CSV trace to a file, and writing only the rows that change (--trace-changes); each the fastest of three runs.
# A trace's cost is the time of the traced drive over the time of the same drive untraced.
#
#   bench/drive_rate.sh [--hold-trace] [BUILD_DIR]      (default build/native)
#
# Exits 1 when a held target is missed: at least 10 million frames a second untraced. The traced figures are
# reported with their targets (the full trace at least 2 million frames a second and at most 3 times the untraced
# time, the changed rows at most 1.5 times) and held only with --hold-trace.
set -euo pipefail
shopt -s inherit_errexit nullglob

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

plugins=("$build"/plugins/*.so)
[[ ${#plugins[@]} -gt 0 ]] || { echo "$0: no plug-in in $build/plugins (build the native tree first)" >&2; exit 1; }

untraced_target=10000000
traced_target=2000000
trace_cost_target=3.0
changes_cost_target=1.5

work=$(mktemp -d "${TMPDIR:-/tmp}/drive_rate.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The fastest frames/s figure of three `atshost drive --timing` runs.
rate() {
    local best=0 run figure
    for run in 1 2 3; do
        "$atshost" drive "$@" --timing >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
        figure=$(awk '/frames\/s$/ { print $(NF - 1) }' "$work/err")
        [[ "$figure" =~ ^[0-9]+$ ]] || { echo "$0: atshost drive $* --timing printed no frames/s figure" >&2; exit 1; }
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

echo "bench/drive_rate.sh: atshost drive on bench/long-run.drive, fastest of 3 runs; the traces at 100 frames a second"
printf '%-14s %12s %12s %12s %10s %12s %12s  %s\n' "plug-in" "frames/s" "same, 100/s" "traced" "trace cost" \
    "changes" "changes cost" "result"
missed=0
for plugin in "${plugins[@]}"; do
    name=$(basename "$plugin" .so)
    plain=$(rate "$plugin" "$drive")
    same=$(rate "$plugin" "$drive" --step 0.01)
    traced=$(rate "$plugin" "$drive" --step 0.01 --trace "$work/trace.csv")
    changes=$(rate "$plugin" "$drive" --step 0.01 --trace "$work/trace.csv" --trace-changes)
    cost=$(awk -v p="$same" -v t="$traced" 'BEGIN { printf "%.2f", p / t }')
    changes_cost=$(awk -v p="$same" -v t="$changes" 'BEGIN { printf "%.2f", p / t }')
    plain_ok=$((plain >= untraced_target ? 1 : 0))
    traced_ok=$(awk -v t="$traced" -v c="$cost" -v tt="$traced_target" -v ct="$trace_cost_target" \
        'BEGIN { print (t >= tt && c <= ct) ? 1 : 0 }')
    changes_ok=$(awk -v c="$changes_cost" -v ct="$changes_cost_target" 'BEGIN { print (c <= ct) ? 1 : 0 }')
    results="untraced $(verdict "$plain_ok" true); traced $(verdict "$traced_ok" "$hold_trace")"
    results+="; changes $(verdict "$changes_ok" "$hold_trace")"
    ((plain_ok)) || missed=1
    [[ $hold_trace == true && ($traced_ok == 0 || $changes_ok == 0) ]] && missed=1
    printf '%-14s %12s %12s %12s %10s %12s %12s  %s\n' "$name" "$plain" "$same" "$traced" "$cost" "$changes" \
        "$changes_cost" "$results"
done
held=reported
[[ $hold_trace == true ]] && held=held
printf 'targets: untraced >= %d frames/s (held); full trace >= %d frames/s and cost <= %.1f, changes cost <= %.1f (%s)\n' \
    "$untraced_target" "$traced_target" "$trace_cost_target" "$changes_cost_target" "$held"
exit "$missed"
