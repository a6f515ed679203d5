#!/usr/bin/env bash
# Writes the performance tables of README.md and docs/performance.md from the output of `make bench`
# (build/native/bench/bench.txt), so that the figures there are the bench's own, with the machine and the noise.
#
#   bench/write_tables.sh BENCH_OUTPUT...     rewrite the tables from the outputs of one or more runs (a range
#                                             "a to b" where the runs differ)
#   bench/write_tables.sh --check BUILD_DIR   check that the committed tables have the rows, columns, targets and
#                                             number formats that the bench of BUILD_DIR prints (not the numbers)
#
# Each table lies between a line `<!-- bench/write_tables.sh: NAME -->` and the line `<!-- end of table -->`.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
readme="$repo/README.md"
perfdoc="$repo/docs/performance.md"

usage() {
    echo "usage: bench/write_tables.sh BENCH_OUTPUT... | bench/write_tables.sh --check BUILD_DIR" >&2
    exit 2
}

# The tables from the concatenated outputs on standard input (each run starting with a line "@@run"), as blocks
# "@@table NAME" followed by the table's lines.
generate() {
    awk '
    function add(key, value,    k) {  # lowest and highest value of key over the runs
        if (!(key in lo) || value + 0 < lo[key] + 0) lo[key] = value
        if (!(key in hi) || value + 0 > hi[key] + 0) hi[key] = value
    }
    function span(key, digits,    a, b) {
        a = sprintf("%." digits "f", lo[key]); b = sprintf("%." digits "f", hi[key])
        return a == b ? a : a " to " b
    }
    function millions(key,    a, b, f) {
        f = hi[key] < 1e6 ? "%.2f" : "%.1f"
        a = sprintf(f, lo[key] / 1e6); b = sprintf(f, hi[key] / 1e6)
        return (a == b ? a : a " to " b) " million"
    }
    function worse(old, new) {  # the worst result over the runs
        if (old ~ /^FLOOR FAULT/ || new == "") return old
        if (new ~ /^FLOOR FAULT/ || old == "" || old == "met") return new
        return old
    }
    /^@@run/ { runs++; section = ""; next }
    /^ats_bench: every entry point/ { section = "calls"; next }
    /^bench\/instructions\.sh:/ { section = "instructions"; next }
    /^bench\/drive_rate\.sh:/ { section = "drive"; next }
    /^machine: / {
        line = $0; sub(/^machine: /, "", line); sub(/, load average.*/, "", line); machine = line
        add("load", $(NF - 3)); next
    }
    /^load average [0-9.]+ at the end/ { add("load", $3); next }
    section == "calls" && $1 ~ /\// && $(NF - 2) == "<=" || section == "calls" && $1 ~ /\// && $0 ~ /FLOOR FAULT/ {
        name = $1
        if (!(name in seen)) { seen[name] = 1; order[++calls] = name }
        add(name ",ns", $2); add(name ",floor", $3); add(name ",spread", $5)
        if ($4 != "-") add(name ",ratio", $4)
        if ($0 ~ /FLOOR FAULT/) { fault[name] = 1; res = "FLOOR FAULT" }
        else { res = $NF; target[name] = $(NF - 1) }
        if ($0 ~ /FLOOR FAULT/) { t = $0; sub(/.*<= /, "", t); sub(/ .*/, "", t); target[name] = t }
        result[name] = worse(result[name], res)
        add("spread", $5)
        next
    }
    section == "instructions" && $1 ~ /\/Elapse\// {
        name = $1
        if (!(name in iseen)) { iseen[name] = 1; iorder[++icount] = name }
        add(name ",ir", $2); add(name ",irfloor", $3); add(name ",irratio", $4)
        next
    }
    section == "drive" && NF >= 8 && $2 ~ /^[0-9]+$/ {
        name = $1
        if (!(name in dseen)) { dseen[name] = 1; dorder[++dcount] = name }
        add(name ",plain", $2); add(name ",same", $3); add(name ",traced", $4); add(name ",cost", $5)
        add(name ",changes", $6); add(name ",changescost", $7)
        r = $0; sub(/^[^ ]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +/, "", r); dresult[name] = r
        next
    }
    END {
        runspread = 0
        for (i = 1; i <= calls; i++) {
            n = order[i]
            if (!((n ",ratio") in lo)) continue
            if (hi[n ",ratio"] - lo[n ",ratio"] > runspread) runspread = hi[n ",ratio"] - lo[n ",ratio"]
        }
        noise = sprintf("Measured with `make bench` on %s, shared with other builds (load average %s); %d run%s. ", \
                        machine, span("load", 2), runs, runs == 1 ? "" : "s")
        noise = noise sprintf("Noise: the ratios of single passes for one call spread by up to %.2f, " \
                              "and the runs differed by up to %.2f.", hi["spread"], runspread)

        # README: one row per plug-in.
        print "@@table summary"
        print noise
        print ""
        printf "| plug-in | `Elapse` time / floor | target | slowest event call / floor | target "
        print "| instructions per `Elapse` | frames/s, trace off |"
        print "|---|---|---|---|---|---|---|"
        for (i = 1; i <= calls; i++) {
            n = order[i]; p = n; sub(/\/.*/, "", p)
            if (!(p in pseen)) { pseen[p] = 1; porder[++pcount] = p }
            if (n ~ /\/Elapse\//) {
                if ((n ",ratio") in lo) { add(p ",elapse", lo[n ",ratio"]); add(p ",elapse", hi[n ",ratio"]) }
                etarget[p] = target[n]
            } else if ((n ",ratio") in lo) {
                if (!(p in worst) || hi[n ",ratio"] + 0 > worst[p] + 0) { worst[p] = hi[n ",ratio"]; worstname[p] = n }
                vtarget[p] = target[n]
            }
        }
        for (i = 1; i <= icount; i++) {
            n = iorder[i]; p = n; sub(/\/.*/, "", p)
            add(p ",ir", lo[n ",ir"]); add(p ",ir", hi[n ",ir"])
        }
        for (i = 1; i <= pcount; i++) {
            p = porder[i]; w = worstname[p]; sub(/^[^\/]*\//, "", w)
            printf "| `%s` | %s | at most %s | %s (`%s`) | at most %s | %s | %s |\n", p, span(p ",elapse", 2),
                   etarget[p], sprintf("%.2f", worst[p]), w, vtarget[p], span(p ",ir", 0), millions(p ",plain")
        }

        # docs/performance.md: every call, the instructions and the drive.
        print "@@table calls"
        print noise
        print ""
        print "| call | ns | floor ns | ratio | spread | target | result |"
        print "|---|---|---|---|---|---|---|"
        for (i = 1; i <= calls; i++) {
            n = order[i]
            ratio = (n ",ratio") in lo ? span(n ",ratio", 2) : "-"
            printf "| `%s` | %s | %s | %s | %s | at most %s | %s |\n", n, span(n ",ns", 2), span(n ",floor", 2), ratio,
                   sprintf("%.2f", hi[n ",spread"]), target[n], result[n]
        }
        print "@@table instructions"
        print "| call | instructions | floor | ratio |"
        print "|---|---|---|---|"
        for (i = 1; i <= icount; i++) {
            n = iorder[i]
            printf "| `%s` | %s | %s | %s |\n", n, span(n ",ir", 0), span(n ",irfloor", 0), span(n ",irratio", 2)
        }
        print "@@table drive"
        printf "| plug-in | frames/s, trace off | at 100 frames/s: trace off | full CSV trace | its cost "
        print "| changed rows only | their cost | result |"
        print "|---|---|---|---|---|---|---|---|"
        for (i = 1; i <= dcount; i++) {
            n = dorder[i]
            printf "| `%s` | %s | %s | %s | %s | %s | %s | %s |\n", n, millions(n ",plain"), millions(n ",same"),
                   millions(n ",traced"), span(n ",cost", 2), millions(n ",changes"), span(n ",changescost", 2),
                   dresult[n]
        }
    }'
}

# The rows of OUTPUT, one "SECTION NAME" a line, when OUTPUT is the whole output of one `make bench`: the table of
# ats_bench over every call (closed by its count of calls), that of bench/instructions.sh (closed by its count) and
# that of bench/drive_rate.sh (closed by its targets). Anything else (an empty or cut-off file, a run of only some
# calls, some other file) gets one line naming the file and exit status 2, so that no table is written from it.
rows_of() {
    awk -v file="$1" '
    function bad(what) { printf "%s: %s, not a whole output of make bench\n", file, what > "/dev/stderr"; exit 2 }
    /^ats_bench: every entry point/ { section = "calls"; heads++; next }
    /^  calls: only those whose name contains / { filtered = 1; next }
    /^ats_bench: [0-9]+ calls: / { total = $2; closed = 1; section = ""; next }
    /^bench\/instructions\.sh:/ { section = "instructions"; iheads++; next }
    /^instructions counted for [0-9]+ calls$/ { itotal = $4; iclosed = 1; section = ""; next }
    /^bench\/drive_rate\.sh:/ { section = "drive"; dheads++; next }
    /^targets: untraced / { dclosed = 1; section = ""; next }
    section == "calls" && $1 ~ /\// && ($(NF - 2) == "<=" || $0 ~ /FLOOR FAULT/) { calls++; print "calls " $1; next }
    section == "instructions" && $1 ~ /\/Elapse\// { irows++; print "instructions " $1; next }
    section == "drive" && NF >= 8 && $2 ~ /^[0-9]+$/ { drows++; print "drive " $1; next }
    END {
        if (NR == 0) bad("empty")
        if (heads != 1 || !closed) bad("no whole table of ats_bench (it ends with \"ats_bench: N calls: ...\")")
        if (filtered) bad("ats_bench run on only some calls (--filter)")
        if (calls == 0 || calls != total) bad(sprintf("ats_bench counted %d calls and %d rows are there", total, calls))
        if (iheads != 1 || !iclosed || irows == 0 || irows != itotal) bad("no whole table of bench/instructions.sh")
        if (dheads != 1 || !dclosed || drows == 0) bad("no whole table of bench/drive_rate.sh")
    }' "$1"
}

# Prints table NAME of a generated set.
table_of() {
    awk -v want="$1" '/^@@table / { on = ($2 == want); next } on' "$2"
}

# Replaces the lines between the markers of table NAME in FILE with the lines of TABLE_FILE.
splice() {
    local name=$1 file=$2 content=$3
    grep -qx "<!-- bench/write_tables.sh: $name -->" "$file" || { echo "$file: no table '$name'" >&2; exit 1; }
    awk -v name="$name" -v content="$content" '
        $0 == "<!-- bench/write_tables.sh: " name " -->" {
            print
            while ((getline line < content) > 0) print line
            skip = 1
            next
        }
        skip && $0 == "<!-- end of table -->" { skip = 0 }
        !skip' "$file" >"$file.new"
    mv "$file.new" "$file"
}

# The committed table NAME of FILE.
committed() {
    awk -v name="$1" '
        $0 == "<!-- bench/write_tables.sh: " name " -->" { on = 1; next }
        on && $0 == "<!-- end of table -->" { exit }
        on' "$2"
}

# Each cell that holds a measurement replaced by the kind of text it is, so that two tables compare equal when they
# have the same rows, columns and targets and their figures are written alike; a figure written some other way is
# left as it is and so shows as a difference.
mask() {
    local figure='[0-9]+(\.[0-9]+)?( to [0-9]+(\.[0-9]+)?)?'
    local verdict='(met|MISSED|missed \(reported, not held\))'
    local machine='^Measured with `make bench` on .+ \(load average [0-9.]+( to [0-9.]+)?\); [0-9]+ runs?\. '
    local noise='Noise: the ratios of single passes for one call spread by up to [0-9.]+, '
    noise+='and the runs differed by up to [0-9.]+\.$'
    sed -E \
        -e "s/$machine$noise/MACHINE AND NOISE/" \
        -e "s/\\| $figure million /| MILLIONS /g" \
        -e 's/\| [0-9]+(\.[0-9]+)? \(`[A-Za-z]+`\) /| RATIO OF CALL /g' \
        -e "s/\\| $figure /| FIGURE /g" \
        -e 's/\| - /| FIGURE /g' \
        -e 's/\| (met|MISSED|FLOOR FAULT) \|$/| RESULT |/' \
        -e "s/\\| untraced $verdict; traced $verdict; changes $verdict \\|\$/| RESULT |/"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ "${1:-}" == --check ]]; then
    [[ $# -eq 2 ]] || usage
    build=$2
    # A bench output with every call, state and plug-in the bench of this build prints, and zeros for figures.
    {
        echo "@@run"
        echo "ats_bench: every entry point against its floor"
        echo "machine: machine, 1 processors, load average 0.00 at the start"
        "$build/bench/ats_bench" --list | awk '{ printf "%s 0.00 0.00 0.00 0.00 <= %s met\n", $1, $3 }'
        echo "load average 0.00 at the end"
        echo "bench/instructions.sh:"
        "$build/bench/ats_frame_calls" list | awk '$1 != "floor" { printf "%s/Elapse/%s 0.0 0.0 0.00\n", $1, $2 }'
        echo "bench/drive_rate.sh:"
        for plugin in "$build"/plugins/*.so; do
            echo "$(basename "$plugin" .so) 0 0 0 0.00 0 0.00 untraced met; traced met; changes met"
        done
    } | generate >"$work/skeleton"
    status=0
    for spec in "summary:$readme" "calls:$perfdoc" "instructions:$perfdoc" "drive:$perfdoc"; do
        name=${spec%%:*} file=${spec#*:}
        table_of "$name" "$work/skeleton" | mask >"$work/expected"
        committed "$name" "$file" | mask >"$work/found"
        if ! diff -u --label "what the bench prints ($name)" --label "${file#"$repo"/} ($name)" \
            "$work/expected" "$work/found"; then
            status=1
        fi
    done
    [[ $status -eq 0 ]] && echo "bench/write_tables.sh: the committed tables match what the bench prints"
    exit "$status"
fi

[[ $# -ge 1 ]] || usage
# Every output is checked before anything is written: each a whole output of the bench, none of them one of the files
# written, and all with the same rows (runs of different builds or plug-ins do not make one table).
for output in "$@"; do
    [[ -f "$output" && -r "$output" ]] || { echo "$output: no such readable file" >&2; exit 2; }
    for written in "$readme" "$perfdoc"; do
        if [[ "$output" -ef "$written" ]]; then
            echo "$output: is a file that the tables are written into, not an output of make bench" >&2
            exit 2
        fi
    done
    status=0
    rows_of "$output" >"$work/rows" || status=$?
    [[ $status -eq 0 ]] || exit 2
    if [[ ! -e "$work/first-rows" ]]; then
        mv "$work/rows" "$work/first-rows"
    elif ! cmp -s "$work/rows" "$work/first-rows"; then
        echo "$output: has other rows than $1 (a run of another build or set of plug-ins)" >&2
        exit 2
    fi
done
for spec in "summary:$readme" "calls:$perfdoc" "instructions:$perfdoc" "drive:$perfdoc"; do
    name=${spec%%:*} file=${spec#*:}
    grep -qx "<!-- bench/write_tables.sh: $name -->" "$file" || { echo "$file: no table '$name'" >&2; exit 1; }
done
for output in "$@"; do
    echo "@@run"
    cat "$output"
done | generate >"$work/tables"
for spec in "summary:$readme" "calls:$perfdoc" "instructions:$perfdoc" "drive:$perfdoc"; do
    name=${spec%%:*} file=${spec#*:}
    table_of "$name" "$work/tables" >"$work/$name"
    splice "$name" "$file" "$work/$name"
done
echo "bench/write_tables.sh: tables written into README.md and docs/performance.md from $# run(s)"
