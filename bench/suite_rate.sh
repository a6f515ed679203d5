#!/usr/bin/env bash
# `atshost test` over 64 locked scripts (the four bundled drives locked, sixteen copies of each), with every core
# (--jobs at the core count) against one (--jobs 1): the speed-up, printed beside the core count. Each figure is the
# fastest of two runs. Target: a speed-up of at least 0.6 times the core count.
#
#   bench/suite_rate.sh [BUILD_DIR]      (default build/native)
#
# Exits 1 when the target is missed or the suite does not pass. On a machine that other work shares, the speed-up
# is that of the cores left over: the line says how loaded the machine was (its load average) when the run began.
set -euo pipefail
shopt -s inherit_errexit

build=${1:-build/native}
here=$(cd "$(dirname "$0")" && pwd)
atshost="$build/host/atshost"
[[ -x "$atshost" ]] || { echo "$0: $atshost not built (build the native tree first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/suite"
for drive in "$here"/../examples/*.drive; do
    stem=$(basename "$drive" .drive)
    plugin=$(awk '$1 == "plugin" { print $2; exit }' "$drive")
    "$atshost" lock "$build/plugins/$plugin.so" "$drive" -o "$work/$stem.script" >/dev/null
    for copy in $(seq -w 1 16); do cp "$work/$stem.script" "$work/suite/$stem-$copy.script"; done
done
count=$(find "$work/suite" -name '*.script' | wc -l)
[[ $count -eq 64 ]] || { echo "$0: $count scripts made, not 64" >&2; exit 1; }

cores=$(nproc)
load=$(cut -d' ' -f1 /proc/loadavg)
fastest() {  # JOBS: the fastest of two runs, in seconds
    local best="" start end took
    for _ in 1 2; do
        start=$(date +%s.%N)
        "$atshost" test "$work/suite" --plugins "$build/plugins" --jobs "$1" >"$work/out" 2>&1 ||
            { echo "$0: the suite failed with --jobs $1:" >&2; cat "$work/out" >&2; exit 1; }
        end=$(date +%s.%N)
        took=$(echo "$end - $start" | bc -l)
        if [[ -z $best ]] || (($(echo "$took < $best" | bc -l))); then best=$took; fi
    done
    tail -n 1 "$work/out" | grep -qx '64 passed, 0 failed' || { echo "$0: $(tail -n 1 "$work/out")" >&2; exit 1; }
    echo "$best"
}
one=$(fastest 1)
all=$(fastest "$cores")
speedup=$(echo "$one / $all" | bc -l)
target=$(echo "0.6 * $cores" | bc -l)
met=$(echo "$speedup >= $target" | bc -l)
printf 'atshost test, 64 locked scripts: %.2f s on 1 core, %.2f s on %d cores: speed-up %.1f on %d cores ' \
    "$one" "$all" "$cores" "$speedup" "$cores"
printf '(target at least %.1f; load average %s when it began) %s\n' "$target" "$load" \
    "$([[ $met -eq 1 ]] && echo met || echo MISSED)"
[[ $met -eq 1 ]]
