#!/usr/bin/env bash
# Checks that a built plug-in imports nothing but the routines on an allow-list: no allocation, no I/O, no system
# call, no thread or time routine. Prints every import not on the list and fails when there is one.
#
#   check_imports.sh elf ALLOW_LIST FILE.so [--sanitized]   undefined dynamic symbols (nm -D --undefined-only);
#                                                           --sanitized also allows the sanitizers' own hooks
#   check_imports.sh pe ALLOW_LIST FILE.dll                 the import table (objdump -p), as DLL:NAME; exits 77
#                                                           (skipped) when the DLL has not been built
#
#   check_imports.sh needed ALLOW_LIST FILE                 the libraries a Linux program or library needs (its
#                                                           DT_NEEDED entries), for a program that must run on a
#                                                           plain Debian
#
# ALLOW_LIST: one allowed name a line (DLL:NAME for pe, the DLL name in upper case); '#' starts a comment.
set -euo pipefail

kind=$1 allow_list=$2 file=$3 sanitized=${4:-}

if [[ ! -f "$file" ]]; then
    if [[ "$kind" == pe ]]; then
        echo "$file: not built, skipped"
        exit 77
    fi
    echo "$file: no such file" >&2
    exit 1
fi

case "$kind" in
    elf) imports=$(nm -D --undefined-only "$file" | awk '{ sub(/@.*/, "", $NF); print $NF }') ;;
    needed) imports=$(readelf -d "$file" | awk '$2 == "(NEEDED)" { gsub(/[][]/, "", $5); print $5 }')
            [[ -n $imports ]] || { echo "$file: no dynamic section read" >&2; exit 1; } ;;
    pe) imports=$(objdump -p "$file" | awk '
            /DLL Name:/ { dll = toupper($3); listing = 1; next }
            listing && /^[[:space:]]*$/ { listing = 0 }
            listing && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print dll ":" $3 }') ;;
    *) echo "check_imports.sh: unknown kind '$kind'" >&2; exit 2 ;;
esac

allowed=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$allow_list")
unexpected=()
for name in $imports; do
    if [[ "$sanitized" == --sanitized && "$name" =~ ^__(asan|ubsan|lsan|sanitizer)_ ]]; then continue; fi
    grep -qxF -- "$name" <<<"$allowed" || unexpected+=("$name")
done

if [[ ${#unexpected[@]} -gt 0 ]]; then
    echo "$file: imports not on $(basename "$allow_list"):" >&2
    printf '    %s\n' "${unexpected[@]}" >&2
    exit 1
fi
echo "$file: $(wc -w <<<"$imports") imports, all allowed"
