#!/usr/bin/env bash
# atshost.exe from an installed tree (the unpacked zip) under Wine: names in Greek, Cyrillic, CJK and with spaces for
# the plug-in, drive, script and every output, and the plug-in that a path names and no other. One row of the table
# a case; each runs in a fresh folder `Поезд α` and checks the exit code, a line of the output, the files the folder
# holds afterwards (exactly those: none written under another name, none left over) and what else the row says.
#
#   unicode_paths.sh INSTALLED EXAMPLES SCRATCH
#
# INSTALLED: the installed Windows tree (atshost.exe and the plug-ins in one folder); EXAMPLES: examples/; SCRATCH:
# a folder of the test's own.
set -uo pipefail
[[ $# -eq 3 ]] || { echo "usage: unicode_paths.sh INSTALLED EXAMPLES SCRATCH" >&2; exit 2; }
installed=$1 examples=$2 scratch=$3
exe="$installed/atshost.exe"
[[ -f $exe ]] || { echo "unicode_paths.sh: $exe: no such file (the installed tree)" >&2; exit 2; }
trip="$examples/orsadastd-beacon-trip.drive"
dir="$scratch/Поезд α"
windir="Z:${dir//\//\\}"  # the folder as a Windows user types it: Z:\...\Поезд α
failures=0

# row NAME CODE OUTPUT FILES WORKDIR SETUP AFTER ARGS...
#   SETUP    bash run in the fresh folder first ($installed, $trip, $exe at hand; `atshost` runs atshost.exe)
#   WORKDIR  where atshost.exe runs, from the folder
#   CODE     its exit code; OUTPUT an extended regular expression that one line of its stdout and stderr matches
#   FILES    the folder's files afterwards, '|' between them, or '-' for no such check
#   AFTER    bash run in the folder afterwards that must succeed ($out holds the output), or ':'
atshost() { wine "$exe" "$@" </dev/null; }
row() {
    local name=$1 code=$2 output=$3 files=$4 workdir=$5 setup=$6 after=$7
    shift 7
    rm -rf "$scratch" && mkdir -p "$dir"
    if ! (cd "$dir" && eval "$setup") >/dev/null 2>&1; then
        echo "FAIL $name: the setup failed"
        failures=$((failures + 1))
        return
    fi
    local status
    out=$(cd "$dir/$workdir" && wine "$exe" "$@" 2>&1 </dev/null)
    status=$?
    out=${out//$'\r'/}
    local problems=()
    [[ $status -eq $code ]] || problems+=("exit code $status, expected $code")
    grep -q -E -- "$output" <<<"$out" || problems+=("no line of the output matches: $output")
    if [[ $files != - ]]; then
        local have want
        have=$(cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | paste -sd'|')
        want=$(tr '|' '\n' <<<"$files" | LC_ALL=C sort | paste -sd'|')
        [[ $have == "$want" ]] || problems+=("files: $have; expected: $want")
    fi
    (cd "$dir" && eval "$after") || problems+=("the check after the run failed: $after")
    if [[ ${#problems[@]} -gt 0 ]]; then
        echo "FAIL $name: atshost.exe $*"
        printf '    %s\n' "${problems[@]}"
        sed 's/^/    | /' <<<"$out"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

stage='cp "$installed/orsadastd.dll" . && cp "$trip" trip.drive'

# The issue's case: plot-α.svg is made, and plot-a.svg, which a narrow call would have written, is left as it was.
row "plot-α.svg beside plot-a.svg, the plug-in by its full path" 0 'every expectation held' \
    'orsadastd.dll|trip.drive|plot-a.svg|plot-α.svg' . "$stage && printf old >plot-a.svg" \
    '[[ $(<plot-a.svg) == old ]] && grep -q "<svg" plot-α.svg' \
    drive "$windir\\orsadastd.dll" trip.drive --plot plot-α.svg
row "every output of a drive under a name of its own" 0 'every expectation held' \
    'orsadastd.dll|маршрут 線.drive|трасса 列車.csv|график γ.svg|報告 ε.html' . \
    "$stage && mv trip.drive 'маршрут 線.drive'" \
    'head -1 "трасса 列車.csv" | grep -q time_ms && grep -q "<html" "報告 ε.html"' \
    drive orsadastd.dll "маршрут 線.drive" --trace "трасса 列車.csv" --plot "график γ.svg" --report "報告 ε.html"
row "plug-in and drive in folders of their own, with backslashes" 0 'every expectation held' \
    'プラグイン 插件/orsadastd.dll|маршруты/trip.drive' . \
    "mkdir 'プラグイン 插件' маршруты && cp \"\$installed/orsadastd.dll\" 'プラグイン 插件/' && cp \"\$trip\" маршруты/trip.drive" \
    ':' drive "プラグイン 插件\\orsadastd.dll" "маршруты\\trip.drive"
row "a plug-in under a name of its own" 0 'every expectation held' 'защита 防護.dll|trip.drive' . \
    "$stage && mv orsadastd.dll 'защита 防護.dll'" ':' drive "защита 防護.dll" trip.drive --any-plugin
row "a drive locked into a script of its own name" 0 'locked into сценарий δ\.script' \
    'orsadastd.dll|trip.drive|сценарий δ.script' . "$stage" 'grep -q "^SetPower" "сценарий δ.script"' \
    lock orsadastd.dll trip.drive -o "сценарий δ.script"
row "the script replayed, its trace under a name of its own" 0 'every expectation held' \
    'orsadastd.dll|trip.drive|сценарий δ.script|выход 出力.csv' . \
    "$stage && atshost lock orsadastd.dll trip.drive -o 'сценарий δ.script'" ':' \
    run orsadastd.dll "сценарий δ.script" --trace "выход 出力.csv"

# The DLL a name means: a bare name is the file in the current folder, never one the system's search order finds
# (the one beside atshost.exe, a system DLL). Ats.dll under the name orsadastd.dll fails orsadastd's expectations.
other='mkdir другой && cp "$installed/Ats.dll" другой/orsadastd.dll && cp "$trip" другой/trip.drive'
row "a bare name is the current folder's DLL, not atshost.exe's" 1 '^trip\.drive:[0-9]+: expect' \
    'другой/orsadastd.dll|другой/trip.drive' другой "$other" ':' drive orsadastd.dll trip.drive
row "so is .\\NAME" 1 '^trip\.drive:[0-9]+: expect' 'другой/orsadastd.dll|другой/trip.drive' другой "$other" ':' \
    drive '.\orsadastd.dll' trip.drive
row "a system DLL's bare name from an empty folder is no such file" 2 '^kernel32\.dll: (cannot load: )?no such file' \
    'trip.drive' пусто "cp \"\$trip\" trip.drive && mkdir пусто" ':' drive kernel32.dll '..\trip.drive' --any-plugin
row "a missing plug-in is no such file, before the drive's plugin line" 2 \
    '^nothere\.dll: (cannot load: )?no such file' 'trip.drive' . 'cp "$trip" trip.drive' ':' drive nothere.dll trip.drive

# A name Windows would take as another one is refused, and nothing is written (not plot-α.svg for "plot-α.svg.").
for refused in 'plot-α.svg.|ends in a dot' 'plot-α.svg |ends in a space' "plot:α.svg|holds ':'" \
               'NUL.svg|is the device NUL' 'com1|is the device COM1' 'дорога./plot.svg|ends in a dot'; do
    name=${refused%%|*} why=${refused#*|}
    row "refused: '$name'" 2 "^${name//./\\.}: not a name Windows can hold: .*$why" 'orsadastd.dll|trip.drive' . \
        "$stage" ':' drive orsadastd.dll trip.drive --plot "$name"
done

# The demo from the installed tree, in its folder `Поезд α`: its plug-ins found beside atshost.exe, its outputs in a
# folder of a name of its own, every path it prints with the one separator.
row "demo: outputs in a folder of its own name, paths with one separator" 0 \
    '^  trace  вывод 出力\\orsadastd-beacon-trip\.csv$' - . ':' \
    '[[ $(find "вывод 出力" -type f | wc -l) -eq 12 ]] && grep -q -F "examples\\ats-speed-codes.drive" <<<"$out" &&
     ! grep -q -E "(examples|出力)/" <<<"$out"' \
    demo --out "вывод 出力"

[[ $failures -eq 0 ]] || { echo "$failures case(s) failed"; exit 1; }
