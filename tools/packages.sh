#!/usr/bin/env bash
# Makes sure the Debian packages a make target needs are installed.
#
#   tools/packages.sh GROUP...          groups: build cross wine test bench
#   tools/packages.sh --list GROUP...   prints the groups' packages, one a line, and checks nothing
#
# The build group holds everything the native tree's configure step finds, the test framework included: every make
# target that builds the native tree (make dist, demo, test, bench) configures the test suite with it.
# Missing packages are installed with apt-get when running as root; otherwise the exact install line is printed and
# the script fails, so nothing is built half-way.
set -euo pipefail

declare -A group=(
    [build]="cmake ninja-build g++ make pkg-config libfmt-dev libcli11-dev libtomlplusplus-dev libboost-dev nlohmann-json3-dev libgtest-dev libgmock-dev nodejs npm"
    [cross]="g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64"
    [wine]="wine wine64 wine32:i386"
    [test]="clang libclang-rt-14-dev librsvg2-bin chromium libxml2-utils python3"
    [bench]="valgrind bc"
)

list_only=false
if [[ "${1-}" == --list ]]; then list_only=true; shift; fi

wanted=()
for name in "$@"; do
    [[ -n "${group[$name]+x}" ]] || { echo "tools/packages.sh: unknown package group '$name'" >&2; exit 2; }
    read -r -a list <<<"${group[$name]}"
    wanted+=("${list[@]}")
done
if $list_only; then printf '%s\n' "${wanted[@]}"; exit 0; fi

# Node and npm (which install the report's charting library and its browser driver from the npm registry) count as
# there when their commands are, whichever package brought them.
declare -A command_of=([nodejs]=node [npm]=npm)

missing=()
for pkg in "${wanted[@]}"; do
    if [[ -n "${command_of[$pkg]+x}" ]] && command -v "${command_of[$pkg]}" >/dev/null; then continue; fi
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null || true)
    [[ "$status" == ii* ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

needs_i386=false
for pkg in "${missing[@]}"; do [[ "$pkg" == *:i386 ]] && needs_i386=true; done

if [[ $(id -u) -ne 0 ]]; then
    echo "Missing Debian packages. Install them with:" >&2
    if $needs_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "    sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    else
        echo "    sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    fi
    exit 1
fi

echo "Installing missing Debian packages: ${missing[*]}"
if $needs_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
