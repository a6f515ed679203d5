#!/usr/bin/env bash
# Bad input to the benchmark tools: each case ends with one line on standard error, a non-zero exit, nothing on
# standard output that looks like a result, and no table written. Nothing here is timed: every case stops before a
# measurement, or runs the scripts on stand-ins for valgrind and atshost.
#
#   bench/tools_test.sh BUILD_DIR
set -uo pipefail

build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
bench="$build/bench/ats_bench"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench_tools_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# expect STATUS NAME COMMAND...: COMMAND exits with STATUS, writes nothing on standard output and one line on
# standard error. A command still running after 60 s (a bench measuring what it should have refused) is stopped.
expect() {
    local want=$1 name=$2 status=0
    shift 2
    timeout 60 "$@" >"$work/out" 2>"$work/err" || status=$?
    [[ $status -eq $want ]] || fail "$name: exit status $status, wanted $want"
    [[ ! -s "$work/out" ]] || fail "$name: printed on standard output: $(head -3 "$work/out")"
    [[ $(wc -l <"$work/err") -eq 1 ]] || fail "$name: wanted one line on standard error, got: $(cat "$work/err")"
}

# ats_bench: options that would measure nothing, or for days, or plug-ins that are not there.
while IFS='|' read -r name args; do
    read -r -a argv <<<"$args"
    expect 2 "ats_bench $name" "$bench" "${argv[@]}"
done <<'EOF'
filter matching nothing|--filter no-such-call --passes 1 --rounds 1
filter matching nothing, listed|--list --filter no-such-call
no passes|--passes 0
negative passes|--passes -1
passes beyond an int|--passes 99999999999
too many passes|--passes 1001
no rounds|--rounds 0
too many rounds|--rounds 100001
rounds no number|--rounds 5x
plug-ins missing|--plugins /nonexistent --passes 1 --rounds 1
EOF
# A directory whose plug-in is a library without the entry points: the floor module.
mkdir -p "$work/plugins"
for plugin in "$build"/plugins/*.so; do cp "$plugin" "$work/plugins/"; done
cp "$build/bench/ats_bench_floor.so" "$work/plugins/Ats.so"
expect 2 "ats_bench plug-in without entry points" "$bench" --plugins "$work/plugins" --passes 1 --rounds 1

# write_tables.sh on a copy of the tree's files, so that a fault here never changes the committed tables.
tree="$work/tree"
mkdir -p "$tree/bench" "$tree/docs"
cp "$here/write_tables.sh" "$tree/bench/"
cp "$repo/README.md" "$tree/"
cp "$repo/docs/performance.md" "$tree/docs/"
cp "$tree/README.md" "$work/README.before"
cp "$tree/docs/performance.md" "$work/performance.before"

# A whole output of the bench of this build, with made-up figures; FILTER, when given, as a run of some calls.
whole_output() {
    local calls instructions
    calls=$("$bench" --list | wc -l)
    instructions=$("$build/bench/ats_frame_calls" list | awk '$1 != "floor"' | wc -l)
    echo "ats_bench: every entry point against its floor, the two measured in turns in one process"
    [[ -z "${1:-}" ]] || echo "  calls: only those whose name contains '$1'"
    echo "machine: machine, 1 processors, load average 0.50 at the start"
    "$bench" --list | awk '{ printf "%s 1.00 1.00 1.00 0.01 <= %s met\n", $1, $3 }'
    echo "load average 0.50 at the end"
    echo "ats_bench: $calls calls: $calls met, 0 missed, 0 floor faults"
    echo "bench/instructions.sh: instructions per Elapse under callgrind, the same on every run"
    "$build/bench/ats_frame_calls" list | awk '$1 != "floor" { printf "%s/Elapse/%s 10.0 10.0 1.00\n", $1, $2 }'
    echo "instructions counted for $instructions calls"
    echo "bench/drive_rate.sh: atshost drive on bench/long-run.drive, fastest of 3 runs"
    for plugin in "$build"/plugins/*.so; do
        printf '%s 20000000 20000000 5000000 2.00 15000000 1.20  %s\n' "$(basename "$plugin" .so)" \
            "untraced met; traced met; changes met"
    done
    echo "targets: untraced >= 10000000 frames/s (held)"
}
whole_output >"$work/whole.txt"
: >"$work/empty.txt"
head -n 12 "$work/whole.txt" >"$work/cut-in-calls.txt"
grep -v '^targets: ' "$work/whole.txt" >"$work/cut-in-drive.txt"
grep -v '^instructions counted' "$work/whole.txt" >"$work/cut-in-instructions.txt"
whole_output Ats >"$work/filtered.txt"
grep -v '^orsadagov ' "$work/whole.txt" >"$work/other-plugins.txt"

unchanged() {
    cmp -s "$tree/README.md" "$work/README.before" || fail "$1: README.md changed"
    cmp -s "$tree/docs/performance.md" "$work/performance.before" || fail "$1: docs/performance.md changed"
    cp "$work/README.before" "$tree/README.md"
    cp "$work/performance.before" "$tree/docs/performance.md"
}
while IFS='|' read -r name args; do
    read -r -a argv <<<"$args"
    expect 2 "write_tables.sh $name" bash "$tree/bench/write_tables.sh" "${argv[@]}"
    unchanged "write_tables.sh $name"
done <<EOF
no such file|$work/none.txt
an empty output|$work/empty.txt
an output cut in the calls|$work/cut-in-calls.txt
an output cut in the instructions|$work/cut-in-instructions.txt
an output cut in the drive|$work/cut-in-drive.txt
a run of some calls|$work/filtered.txt
runs with different rows|$work/whole.txt $work/other-plugins.txt
the README as its input|$tree/README.md
the performance page as its input|$work/whole.txt $tree/docs/performance.md
EOF
# The checks refuse only what is not whole: a whole output is written into the tables.
if bash "$tree/bench/write_tables.sh" "$work/whole.txt" "$work/whole.txt" >"$work/out" 2>"$work/err"; then
    cmp -s "$tree/README.md" "$work/README.before" && fail "write_tables.sh whole output: README.md not written"
else
    fail "write_tables.sh whole output refused: $(cat "$work/err")"
fi

# instructions.sh with a valgrind that fails, or that counts nothing: no figures, a non-zero exit.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "valgrind: cannot start" >&2\nexit 1\n' >"$work/bin/valgrind"
chmod +x "$work/bin/valgrind"
expect 1 "instructions.sh valgrind failing" env PATH="$work/bin:$PATH" bash "$here/instructions.sh" "$build"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/valgrind"
status=0
PATH="$work/bin:$PATH" bash "$here/instructions.sh" "$build" >"$work/out" 2>"$work/err" || status=$?
[[ $status -ne 0 ]] || fail "instructions.sh valgrind counting nothing: exit status 0"
! grep -q '/Elapse/' "$work/out" || fail "instructions.sh valgrind counting nothing: printed figures"

# drive_rate.sh with an atshost that prints no frame rate, and a build with no plug-in.
mkdir -p "$work/build/host" "$work/build/plugins"
printf '#!/bin/sh\nexit 0\n' >"$work/build/host/atshost"
chmod +x "$work/build/host/atshost"
expect 1 "drive_rate.sh no plug-in" bash "$here/drive_rate.sh" "$work/build"
cp "$build/plugins/Ats.so" "$work/build/plugins/"
status=0
bash "$here/drive_rate.sh" "$work/build" >"$work/out" 2>"$work/err" || status=$?
[[ $status -ne 0 ]] || fail "drive_rate.sh atshost without a frame rate: exit status 0"
! grep -q '^Ats ' "$work/out" || fail "drive_rate.sh atshost without a frame rate: printed figures"

[[ $failures -eq 0 ]] || exit 1
echo "bench tools: every bad input refused"
