#!/usr/bin/env bash
# Compares the dynamic symbols a plug-in defines with the list of names it must export, and nothing else.
#   check_exports.sh PLUGIN.so EXPECTED.txt
set -euo pipefail
plugin=$1
expected=$2
actual=$(nm -D --defined-only "$plugin" | awk '{print $3}' | LC_ALL=C sort)
if ! diff <(LC_ALL=C sort "$expected") <(printf '%s\n' "$actual"); then
    echo "$plugin: exported names differ from $expected (< expected, > exported)" >&2
    exit 1
fi
