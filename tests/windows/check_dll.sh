#!/usr/bin/env bash
# Static checks of one plug-in DLL, read from its PE headers, symbols and disassembly with mingw's binutils.
#
#   check_dll.sh exports  ARCH DLL EXPECTED   export table: one line per routine, the names that lead to it
#   check_dll.sh imports  ARCH DLL            imports only from Windows' own DLLs
#   check_dll.sh program  ARCH EXE            imports of atshost.exe only from Windows' own DLLs: those of a plug-in,
#                                             the sockets of the cab (ws2_32, mswsock), shell32's command line
#   check_dll.sh startup  ARCH DLL            entry routine only reports success; no TLS, no constructors
#   check_dll.sh retbytes ARCH DLL TABLE      32-bit: every exported routine removes the bytes of TABLE (name bytes)
#   check_dll.sh sse      ARCH DLL            32-bit: no x87 instruction in code compiled from the plug-in sources
#
# ARCH is win32 or win64. Exit 0 when the check holds, 1 with the differences when it does not, 2 on bad use.
set -euo pipefail

die() { echo "check_dll.sh: $*" >&2; exit 2; }
[[ $# -ge 3 ]] || die "usage: check_dll.sh CHECK ARCH DLL [FILE]"
check=$1 arch=$2 dll=$3
case $arch in
    win32) tools=i686-w64-mingw32 prefix=_ ;;
    win64) tools=x86_64-w64-mingw32 prefix= ;;
    *) die "unknown ARCH '$arch' (win32 or win64)" ;;
esac
[[ -f $dll ]] || die "$dll: no such DLL (the Windows trees are built by 'make win32 win64')"
objdump=$tools-objdump
nm=$tools-nm

fail() { echo "$dll: $*" >&2; exit 1; }

# "RVA NAME" for every exported name.
export_rvas() {
    "$objdump" -p "$dll" | awk '
        /^Export Address Table -- Ordinal Base/ { eat = 1; next }
        eat && /^\t\[ *[0-9]+\] \+base\[ *[0-9]+\] [0-9a-f]+ / {
            i = $0; sub(/^\t\[ */, "", i); sub(/\].*/, "", i)
            r = $0; sub(/^\t\[ *[0-9]+\] \+base\[ *[0-9]+\] /, "", r); sub(/ .*/, "", r); rva[i] = r; next }
        eat && /^$/ { eat = 0 }
        /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
        names && /^\t\[ *[0-9]+\] / { i = $0; sub(/^\t\[ */, "", i); sub(/\].*/, "", i);
                                    name = $0; sub(/^\t\[ *[0-9]+\] /, "", name); print rva[i], name; next }
        names && /^$/ { names = 0 }'
}

# The routines of a table of "name name ..." lines, as sorted lines of sorted names.
normalise_groups() { while read -r -a names; do printf '%s\n' "${names[@]}" | LC_ALL=C sort | paste -sd' '; done |
                     LC_ALL=C sort; }

image_base() { "$objdump" -p "$dll" | awk '$1 == "ImageBase" { print $2 }'; }

case $check in
exports)
    [[ $# -eq 4 ]] || die "usage: check_dll.sh exports ARCH DLL EXPECTED"
    expected=$4
    [[ -f $expected ]] || fail "no expected export list $expected: write it for this plug-in"
    actual=$(export_rvas | awk '{ group[$1] = group[$1] " " $2 } END { for (r in group) print group[r] }' |
             normalise_groups)
    if ! diff <(grep -v '^#' "$expected" | grep -v '^[[:space:]]*$' | normalise_groups) <(printf '%s\n' "$actual"); then
        fail "export table differs from $expected (< expected, > exported; names on one line lead to one routine)"
    fi
    ;;
imports)
    dlls=$("$objdump" -p "$dll" | awk '/^\tDLL Name: / { print $3 }')
    bad=$(printf '%s\n' "$dlls" | grep -v -i -E '^$|^(kernel32|msvcrt)\.dll$|^api-ms-win-crt-[a-z0-9-]+\.dll$' || true)
    [[ -z $bad ]] || fail "imports from DLLs that are not Windows' own: $(echo $bad)"
    ;;
program)
    dlls=$("$objdump" -p "$dll" | awk '/^\tDLL Name: / { print $3 }')
    [[ -n $dlls ]] || fail "no import table read"
    bad=$(printf '%s\n' "$dlls" |
          grep -v -i -E '^$|^(kernel32|msvcrt|ws2_32|mswsock|shell32)\.dll$|^api-ms-win-crt-[a-z0-9-]+\.dll$' || true)
    [[ -z $bad ]] || fail "imports from DLLs that are not Windows' own: $(echo $bad)"
    ;;
startup)
    problems=()
    headers=$("$objdump" -p "$dll")
    tls=$(awk '$1 == "Entry" && $2 == "9" { print $3, $4; exit }' <<<"$headers")
    [[ $tls =~ ^0+\ 0+$ ]] || problems+=("has a TLS directory ($tls): TLS callbacks would run at load")
    ! "$objdump" -h "$dll" | awk '{ print $2 }' | grep -qx '\.tls' || problems+=("has a .tls section")
    symbols=$("$nm" "$dll")
    ptr=$([[ $arch == win32 ]] && echo 4 || echo 8)
    for list in __CTOR_LIST__ __DTOR_LIST__; do
        at=$(awk -v s="$prefix$list" '$3 == s { print $1; exit }' <<<"$symbols")
        [[ -n $at ]] || fail "no symbol $prefix$list: cannot read the constructor lists"
        # An empty list is the start marker -1 followed directly by the end marker 0.
        words=$("$objdump" -s -j .text --start-address=0x$at --stop-address=$((16#$at + 2 * ptr)) "$dll" |
                awk -v groups=$((ptr / 2)) '/^ [0-9a-f]+ / { for (i = 2; i <= 1 + groups; i++) printf "%s", $i }')
        empty=$([[ $arch == win32 ]] && echo ffffffff00000000 || echo ffffffffffffffff0000000000000000)
        [[ $words == "$empty" ]] || problems+=("$list is not empty ($words): a static constructor or destructor exists")
    done
    entry=$(awk '$1 == "AddressOfEntryPoint" { print $2 }' <<<"$headers")
    at=$(printf '%x' $((16#$(image_base) + 16#$entry)))
    name=$(awk -v a="$at" '{ x = tolower($1); sub(/^0+/, "", x) } x == a && $2 ~ /^[Tt]$/ && $3 != ".text" { print $3; exit }' \
           <<<"$symbols")
    if [[ $name != "${prefix}pluginLibraryEntry" ]]; then
        problems+=("entry routine is '$name', not ${prefix}pluginLibraryEntry")
    else
        # Its whole body up to the return: put 1 (TRUE) into EAX.
        body=$("$objdump" -d --no-show-raw-insn --start-address=0x$at --stop-address=$((16#$at + 16)) "$dll" |
               awk -F'\t' 'NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ { print $2; if ($2 ~ /^ret/) exit }' | sed 's/ *$//')
        want=$([[ $arch == win32 ]] && printf 'mov    $0x1,%%eax\nret    $0xc' || printf 'mov    $0x1,%%eax\nret')
        [[ $body == "$want" ]] || problems+=("entry routine does more than report success: $(echo $body)")
    fi
    if [[ ${#problems[@]} -gt 0 ]]; then
        printf '%s\n' "${problems[@]}" >&2
        fail "loading it runs more than an entry routine that reports success"
    fi
    ;;
retbytes)
    [[ $arch == win32 && $# -eq 4 ]] || die "usage: check_dll.sh retbytes win32 DLL TABLE"
    table=$4
    # One disassembly, read as functions (from one symbol's label to the next). For each exported plain name: the
    # routine and every routine it tail-jumps to (the compiler may end a stdcall routine with a jump to a member
    # function that removes the same bytes); each of their returns must remove the bytes of the table. Decorated
    # names lead to the routine of a plain name and are checked there. The assembler fills a long gap before a
    # routine that starts a 64-byte line with a jump to that routine over no-ops; such a jump, right after a return
    # or a jump, no jump's target, and followed by no-ops alone up to the routine it jumps to, is never run and is
    # not followed.
    errors=$( { export_rvas | awk -v base="$(image_base)" '{ print "export", base, $1, $2 }'
                awk '!/^#/ && NF == 2 { print "bytes", $1, $2 }' "$table"
                "$objdump" -d --no-show-raw-insn "$dll"; } | awk -F'\t' '
        function hex(s,    i, n, c) { n = 0; s = tolower(s); sub(/^0x/, "", s)
            for (i = 1; i <= length(s); i++) { c = index("0123456789abcdef", substr(s, i, 1)); n = n * 16 + c - 1 }
            return n }
        function key(n) { return sprintf("%x", n) }
        function keep_padding_jump() { if (pad != "") jumps[padfn] = jumps[padfn] " " pad; pad = "" }
        function noop(text) { return text ~ /^(nop[wl]?|xchg +%ax,%ax|lea +0x0\(%esi(,%eiz,1)?\),%esi)( |$)/ ||
                                     text ~ /^(data16|cs) / }
        /^export / { split($0, w, " "); if (w[4] !~ /^\?/) exports[w[4]] = key(hex(w[2]) + hex(w[3])); next }
        /^bytes / { split($0, w, " "); want[w[2]] = w[3]; next }
        /^[0-9a-f]+ <.*>:$/ { split($0, w, " "); fn = key(hex(w[1])); start[fn] = 1
            if (pad == fn && !(padat in targets)) pad = ""; else keep_padding_jump()
            last = ""; next }
        NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ {
            at = $1; gsub(/[ :]/, "", at); owner[key(hex(at))] = fn
            split($2, w, " ")
            if (!noop($2)) keep_padding_jump()
            if (w[1] ~ /^j/ && w[2] ~ /^[0-9a-f]+$/) targets[key(hex(w[2]))] = 1
            if (w[1] == "ret") rets[fn] = rets[fn] " " (w[2] == "" ? 0 : hex(substr(w[2], 2)))
            else if (w[1] == "jmp" && w[2] ~ /^[0-9a-f]+$/ && (last == "ret" || last == "jmp")) {
                pad = key(hex(w[2])); padfn = fn; padat = key(hex(at)) }
            else if (w[1] ~ /^j/ && w[2] ~ /^[0-9a-f]+$/) jumps[fn] = jumps[fn] " " key(hex(w[2]))
            else if (w[1] == "jmp" && w[2] ~ /^\*/ && w[2] !~ /^\*0x[0-9a-f]+\(,%e[a-z][a-z],4\)$/) indirect[fn] = 1
            if (!noop($2)) last = w[1]
            next }
        END {
            keep_padding_jump()
            for (name in exports) {
                if (!(name in want)) { print name ": not in the table"; continue }
                n = 1; todo[1] = exports[name]; split("", seen); found = 0
                while (n > 0) {
                    f = todo[n--]
                    if (f in seen) continue
                    seen[f] = 1
                    if (!(f in start)) { print name ": reaches 0x" f ", which is no routine'"'"'s start"; continue }
                    # A switch jumps through a table inside the routine, which is read whole; other indirect
                    # jumps could leave it.
                    if (f in indirect) print name ": indirect jump in the routine at 0x" f "; its target cannot be followed"
                    k = split(rets[f], r, " ")
                    for (i = 1; i <= k; i++) { found = 1
                        if (r[i] != want[name]) print name ": returns with ret " r[i] ", removing " r[i] \
                                                      " argument bytes instead of " want[name] }
                    k = split(jumps[f], j, " ")
                    for (i = 1; i <= k; i++) if (owner[j[i]] != f) todo[++n] = j[i]
                }
                if (!found) print name ": no ret instruction found"
            } }' | LC_ALL=C sort -u)
    [[ -z $errors ]] || { echo "$errors" >&2; fail "argument bytes differ from $table"; }
    ;;
sse)
    [[ $arch == win32 ]] || die "the x87 check is for the 32-bit DLL"
    # Code compiled from the plug-in sources: C++ functions (mangled, __Z...), the exported routines and the entry
    # routine. The C run-time routines linked in (round, sqrt, ...) are listed, not judged.
    # The 32-bit convention returns a float or double result of a call in the x87 register st(0), so moving such a
    # value is unavoidable: loads and stores of float and double (fld/fst/fstp with s or l suffix or a register),
    # fxch, and the exact sign operations fabs and fchs are allowed. Everything else is x87 arithmetic, comparison,
    # integer conversion, control-word or 80-bit work, computing in another precision than the source says.
    exported=$(export_rvas | awk '{ print $2 }' | grep -v '^?' | sed "s/^/$prefix/")
    report=$("$objdump" -d --no-show-raw-insn "$dll" | awk -F'\t' -v own="$(echo $exported ${prefix}pluginLibraryEntry)" '
        BEGIN { n = split(own, o, " "); for (i = 1; i <= n; i++) mine[o[i]] = 1 }
        /^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn)
                              ours = (fn in mine) || fn ~ /^__Z/ }
        NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ && $2 ~ /^f/ {
            split($2, w, " "); m = w[1]
            if (!ours) { runtime[fn] = 1; next }
            if (m ~ /^(fld|fst|fstp)[sl]$/ || (m ~ /^(fld|fst|fstp)$/ && w[2] ~ /^%st/) || m ~ /^(fxch|fabs|fchs)$/) next
            print "x87 " fn ": " m }
        END { for (f in runtime) print "runtime " f }')
    runtime=$(awk '$1 == "runtime" { print $2 }' <<<"$report" | LC_ALL=C sort | paste -sd' ')
    [[ -z $runtime ]] || echo "x87 code only in linked C run-time routines: $runtime"
    bad=$(awk '$1 == "x87" { $1 = ""; print substr($0, 2) }' <<<"$report" | LC_ALL=C sort | uniq -c)
    [[ -z $bad ]] || fail "x87 computation in plug-in code (built without -msse2 -mfpmath=sse, or long double?):
$bad"
    ;;
*) die "unknown check '$check'" ;;
esac
