#!/usr/bin/env bash
# Mutation testing of the plug-ins' rules and of the tools' own checks: applies each single-point change of
# mutations.txt, one at a time, to a copy of the checkout, rebuilds that copy's native tree, runs its native tests
# and lists the changes that no test caught, by name, with the kill rate of each part (plug-ins; tools: a change to
# host/, recorder/ or tools/).
#
#   tests/mutation/run.sh [WORKDIR [JOBS [MUTATIONS]]]     (`make mutate` runs it with WORKDIR build/mutate)
#   tests/mutation/run.sh --anchors [MUTATIONS]             only checks that every anchor is found exactly once in
#                                                           the checkout (CTest runs it, so an edited rule that
#                                                           moves an anchor fails `make test`, not a later mutate)
#
# WORKDIR/src is a fresh copy of the checkout's files (tracked and untracked, not ignored), WORKDIR/build its tree,
# configured as the native preset. The unchanged copy must build and pass first. A mutation is caught when the
# build passes and at least one test fails. Every anchor must occur exactly once in its file; an anchor that is
# missing or ambiguous, a change that does not build, or a mutation marked equivalent that a test catches, is an
# error of the table. Exit status: 0 when every mutation is caught or marked equivalent, 1 when one survived,
# 2 on an error of the table or of the unchanged build.
#
# The Windows checks (windows.*, imports.*.win32/win64, the bad-input row that feeds a DLL to the Linux atshost)
# read the cross-built trees and do not take part; nor does mutation.anchors, which fails on every mutated source.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
anchors_only=false
if [[ ${1:-} == --anchors ]]; then
    anchors_only=true
    shift
    set -- "" "" "${1:-}"
fi
work=${1:-$repo/build/mutate}
jobs=${2:-6}
table=${3:-$here/mutations.txt}
if $anchors_only; then work=$(mktemp -d); trap 'rm -rf "$work"' EXIT; fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
src=$work/src
build=$work/build
log=$work/logs
exclude='^windows\.|^imports\..*\.win(32|64)$|WindowsPluginOnLinux|^mutation\.anchors$'

fail() { echo "mutate: $*" >&2; exit 2; }

# A fresh copy of the checkout.
rm -rf "$src" "$log"
mkdir -p "$src" "$log"
if $anchors_only; then
    src=$repo
elif ! (cd "$repo" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$src"); then
    fail "cannot copy the checkout into $src"
fi

$anchors_only || cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log/configure.log" 2>&1 \
    || fail "configure failed, see $log/configure.log"
$anchors_only || cmake --build "$build" -j "$jobs" >"$log/build.log" 2>&1 \
    || fail "the unchanged copy does not build, see $log/build.log"
$anchors_only || ctest --test-dir "$build" -j "$jobs" -E "$exclude" >"$log/tests.log" 2>&1 \
    || fail "the unchanged copy fails its tests, see $log/tests.log"

# Records of the table: `mutation:`, `file:`, `from:`, `to:` and optionally `equivalent:`, ended by a blank line.
# In `from` and `to`, \n stands for a line break.
records=()
current=()
flush() {
    if [[ ${#current[@]} -gt 0 ]]; then
        local IFS=$'\x1f'
        records+=("${current[*]}")
    fi
    current=()
}
while IFS= read -r line || [[ -n $line ]]; do
    if [[ -z ${line//[[:space:]]/} ]]; then flush; continue; fi
    [[ $line == \#* ]] && continue
    current+=("$line")
done <"$table"
flush

caught=0
survived=()
# Per part: mutations, caught, marked equivalent.
declare -A part_all=() part_caught=() part_equivalent=()
partOf() { case $1 in host/* | recorder/* | tools/*) echo tools ;; *) echo plug-ins ;; esac; }
equivalent=()
errors=()
number=0
for record in "${records[@]}"; do
    number=$((number + 1))
    name='' file='' from='' to='' why='' has_to=false
    IFS=$'\x1f' read -r -a fields <<<"$record"
    for field in "${fields[@]}"; do
        key=${field%%:*}
        value=${field#*:}
        value=${value# }
        case $key in
            mutation) name=$value ;;
            file) file=$value ;;
            from) from=${value//\\n/$'\n'} ;;
            to) to=${value//\\n/$'\n'}; has_to=true ;;
            equivalent) why=$value ;;
            *) errors+=("#$number: unknown field '$key'") ;;
        esac
    done
    label="#$number $file: $name"
    if [[ -z $name || -z $file || -z $from ]] || ! $has_to; then
        errors+=("$label: needs mutation, file, from and to")
        continue
    fi
    target=$src/$file
    if [[ ! -f $target ]]; then
        errors+=("$label: no such file")
        continue
    fi
    original=$(cat "$target"; printf x)
    original=${original%x}
    rest=${original#*"$from"}
    if [[ $rest == "$original" ]]; then
        errors+=("$label: anchor not found: $from")
        continue
    fi
    if [[ $rest == *"$from"* ]]; then
        errors+=("$label: anchor found more than once: $from")
        continue
    fi
    $anchors_only && continue
    part=$(partOf "$file")
    part_all[$part]=$((${part_all[$part]:-0} + 1))
    printf '%s' "${original/"$from"/"$to"}" >"$target"

    if ! cmake --build "$build" -j "$jobs" >"$log/$number.build.log" 2>&1; then
        errors+=("$label: the mutated code does not build (see $log/$number.build.log)")
        verdict="does not build"
    elif ctest --test-dir "$build" -j "$jobs" -E "$exclude" --stop-on-failure >"$log/$number.tests.log" 2>&1; then
        if [[ -n $why ]]; then
            equivalent+=("$label (equivalent: $why)")
            part_equivalent[$part]=$((${part_equivalent[$part]:-0} + 1))
            verdict="survived, marked equivalent"
        else
            survived+=("$label")
            verdict="SURVIVED"
        fi
    else
        first=$(grep -m1 -E '\(Failed\)|\*\*\*Failed|\(Subprocess aborted\)|\(SEGFAULT\)' "$log/$number.tests.log" \
                | sed -E 's/^[[:space:]]*[0-9]+\/[0-9]+ Test +#[0-9]+: //; s/[[:space:]]+\.\.\..*//; s/[[:space:]]+#.*//')
        if [[ -n $why ]]; then
            errors+=("$label: marked equivalent, but caught by $first")
        fi
        caught=$((caught + 1))
        part_caught[$part]=$((${part_caught[$part]:-0} + 1))
        verdict="caught by $first"
    fi
    printf '%s' "$original" >"$target"
    echo "$label: $verdict"
done

if $anchors_only; then
    for e in "${errors[@]}"; do echo "error: $e"; done
    [[ ${#errors[@]} -eq 0 ]] || exit 2
    echo "$number mutations, every anchor found exactly once"
    exit 0
fi

# Leave the copy's tree built from the unchanged sources.
cmake --build "$build" -j "$jobs" >"$log/build.log" 2>&1

echo
echo "$number mutations: $caught caught, ${#survived[@]} survived, ${#equivalent[@]} marked equivalent, ${#errors[@]} errors"
# The kill rate of each part: caught of all its mutations; those marked equivalent are counted apart, since no test
# can catch them.
for part in plug-ins tools; do
    all=${part_all[$part]:-0}
    [[ $all -gt 0 ]] || continue
    killed=${part_caught[$part]:-0}
    same=${part_equivalent[$part]:-0}
    echo "  $part: $killed killed / $all ($((100 * killed / all))%), $same marked equivalent, $((all - killed - same)) survived or in error"
done
for s in "${survived[@]}"; do echo "  survived: $s"; done
for e in "${equivalent[@]}"; do echo "  $e"; done
for e in "${errors[@]}"; do echo "  error: $e"; done
if [[ ${#errors[@]} -gt 0 ]]; then exit 2; fi
if [[ ${#survived[@]} -gt 0 ]]; then exit 1; fi
exit 0
