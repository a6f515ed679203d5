#!/usr/bin/env bash
# Instructions per Elapse of every built plug-in in every measured state, and of each frame floor, counted by
# callgrind: the same figures on every run, however busy the machine is.
#
#   bench/instructions.sh [BUILD_DIR]      (default build/native)
#
# Each case runs twice, with FEW and MANY frames, counting only the instructions inside the routine behind the
# Elapse export (and what it calls); the difference divided by MANY - FEW is the cost of one frame, free of the set-up calls.
set -euo pipefail
# A failing valgrind inside $(...) ends the script rather than leaving an empty count to be divided.
shopt -s inherit_errexit

build=${1:-build/native}
calls="$build/bench/ats_frame_calls"
[[ -x "$calls" ]] || { echo "$0: $calls not built (build the native tree first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "$0: valgrind not installed" >&2; exit 1; }

few=1000
many=11000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions executed inside the routines named in the comma-separated list ROUTINES during
# `ats_frame_calls ARGS... COUNT`.
count() {
    local routines=$1 count=$2 toggles=()
    shift 2
    IFS=, read -r -a names <<<"$routines"
    for name in "${names[@]}"; do toggles+=("--toggle-collect=$name"); done
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "${toggles[@]}" \
        "$calls" "$@" "$count" >/dev/null 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
    local total
    total=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/out")
    [[ "$total" =~ ^[0-9]+$ ]] || { echo "$0: callgrind wrote no instruction count for $*" >&2; exit 1; }
    echo "$total"
}

per_frame() {
    local routines=$1
    shift
    local a b
    a=$(count "$routines" "$few" "$@")
    b=$(count "$routines" "$many" "$@")
    awk -v a="$a" -v b="$b" -v n=$((many - few)) 'BEGIN { printf "%.1f", (b - a) / n }'
}

"$calls" list >"$work/list"
[[ -s "$work/list" ]] || { echo "$0: $calls list names no case" >&2; exit 1; }
declare -A floor
while read -r plugin state _; do
    [[ "$plugin" == floor ]] || continue
    case "$state" in
        vantel) symbol=floorElapseVantel ;;
        vantel-root) symbol=floorElapseVantelRoot ;;
        orsada) symbol=floorElapseOrsada ;;
        orsadafirst) symbol=floorElapseFirst ;;
        *) echo "$0: no floor routine for the floor state '$state'" >&2; exit 1 ;;
    esac
    floor[$state]=$(per_frame "$symbol" floor "$state")
done <"$work/list"

echo "bench/instructions.sh: instructions per Elapse under callgrind, the same on every run"
counted=0
printf '%-28s %12s %12s %7s\n' "call" "instructions" "floor" "ratio"
while read -r plugin state floor_name; do
    [[ "$plugin" == floor ]] && continue
    # The routine behind the Elapse export: Elapse itself, or atsElapse in orsadafirst.
    ir=$(per_frame Elapse,atsElapse "$plugin" "$state")
    f=${floor[$floor_name]}
    printf '%-28s %12s %12s %7s\n' "$plugin/Elapse/$state" "$ir" "$f" \
        "$(awk -v a="$ir" -v b="$f" 'BEGIN { printf "%.2f", a / b }')"
    counted=$((counted + 1))
done <"$work/list"
# The closing line, by which bench/write_tables.sh knows the table whole.
echo "instructions counted for $counted calls"
