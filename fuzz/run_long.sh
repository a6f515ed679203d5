#!/usr/bin/env bash
# The long fuzz run of `make fuzz`: every fuzz target of a built fuzz tree, side by side, for RUNS executions each,
# on a corpus kept in the tree between runs (it grows from the seeds and regression cases).
#
#   fuzz/run_long.sh BUILD_DIR RUNS
#
# Prints one line per target with the executions reached; a target that finds a crash or a broken invariant leaves
# its input in BUILD_DIR/fuzz/long/<plugin>/ (turn it into a regression case with `fuzz_calls decode`) and fails the
# run. The readers' targets (read_script, read_drive, command_line) fuzz from their own seeds; their input is the
# file itself, a regression case for fuzz/regressions-readers/ as it is. They run a few thousand inputs a second, so
# they stop after RUNS executions or FUZZ_READER_SECONDS (default 900), whichever comes first: about as long as the
# plug-ins' targets take for 10 million runs.
set -euo pipefail
build=${1:?usage: fuzz/run_long.sh BUILD_DIR RUNS}
runs=${2:?usage: fuzz/run_long.sh BUILD_DIR RUNS}
fuzz="$build/fuzz"

shopt -s nullglob
targets=("$fuzz"/*_fuzz)
[[ ${#targets[@]} -gt 0 ]] || { echo "fuzz/run_long.sh: no fuzz targets in $fuzz" >&2; exit 1; }

pids=()
for target in "${targets[@]}"; do
    plugin=$(basename "$target" _fuzz)
    long="$fuzz/long/$plugin"
    mkdir -p "$long/corpus"
    rm -f "$long"/crash-* "$long"/leak-* "$long"/timeout-* "$long"/oom-*
    seeds=("$fuzz/corpus/seeds" "$fuzz/corpus/regressions")
    max_len=1024
    limit=()
    readers="$fuzz/readers/$(basename "$target")"
    if [[ -d "$readers" ]]; then
        seeds=("$readers/seeds" "$readers/regressions")
        max_len=4096
        limit=(-max_total_time="${FUZZ_READER_SECONDS:-900}")
    fi
    "$target" -runs="$runs" "${limit[@]}" -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$long/" \
        "$long/corpus" "${seeds[@]}" >"$long/log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    plugin=$(basename "${targets[$i]}" _fuzz)
    long="$fuzz/long/$plugin"
    if wait "${pids[$i]}"; then
        done_line=$(grep -E '^Done [0-9]+ runs' "$long/log" | tail -1)
        echo "$plugin: $done_line, no finding"
    else
        failed=1
        echo "$plugin: FAILED, see $long/log and the input in $long/" >&2
        grep -E 'invariant failed|ERROR: |runtime error' "$long/log" | head -3 >&2 || true
    fi
done
exit $failed
