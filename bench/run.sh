#!/usr/bin/env bash
# The whole of `make bench`: every entry point against its floor (ats_bench), the instructions per Elapse
# (instructions.sh) and atshost's frame rate on a long drive with the trace's targets held too (drive_rate.sh
# --hold-trace), one after the other, all printed and kept in BUILD_DIR/bench/bench.txt, from which
# bench/write_tables.sh writes the tables of README.md and docs/performance.md. Exits 1 when any of the three reports
# a missed target or a fault of a floor.
#
#   bench/run.sh [BUILD_DIR]      (default build/native)
set -uo pipefail

build=${1:-build/native}
here=$(cd "$(dirname "$0")" && pwd)
out="$build/bench/bench.txt"
: >"$out" || exit 1

failed=()
step() {
    local name=$1
    shift
    "$@" 2>&1 | tee -a "$out"
    [[ ${PIPESTATUS[0]} -eq 0 ]] || failed+=("$name")
    echo | tee -a "$out"
}
step ats_bench "$build/bench/ats_bench"
step instructions.sh bash "$here/instructions.sh" "$build"
step drive_rate.sh bash "$here/drive_rate.sh" --hold-trace "$build"
# And `atshost test` over 64 locked scripts on every core against one.
step suite_rate.sh bash "$here/suite_rate.sh" "$build"

if [[ ${#failed[@]} -gt 0 ]]; then
    echo "make bench: FAILED (${failed[*]}): a target missed or a floor at fault, see above; output in $out"
    exit 1
fi
echo "make bench: every target met; output in $out (bench/write_tables.sh $out writes the tables)"
