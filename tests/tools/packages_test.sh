#!/usr/bin/env bash
# Every Debian package that the configure step of a native tree found something in is one that `make dist` (and so
# `make demo`) installs: tools/packages.sh's build and cross groups, or a package one of them depends on. The paths
# are the package directories, libraries and programs in the tree's CMake cache; each is traced to its package with
# dpkg. A package missing from the groups would stop `make demo` at its configure step on a fresh machine.
#
#   packages_test.sh SOURCE_DIR BUILD_TREE
set -euo pipefail
source_dir=$1
cache=$2/CMakeCache.txt

mapfile -t listed < <(bash "$source_dir/tools/packages.sh" --list build cross)
declare -A installed=()
for pkg in "${listed[@]}"; do installed[${pkg%%:*}]=1; done
# The packages each listed one depends on directly come with it (pkg-config brings pkgconf).
while read -r dep; do installed[${dep%%:*}]=1; done < <(
    apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
        "${listed[@]}" 2>/dev/null | awk '$1 == "Depends:" { print $2 }')

# dpkg -S on PATH: the packages that own it, without their architecture.
owners() { dpkg -S "$1" 2>/dev/null | sed 's/: .*//; s/, /\n/g' | sed 's/:.*//'; }

checked=0
problems=()
while IFS='=' read -r key path; do
    [[ $path == /usr/* ]] || continue
    mapfile -t pkgs < <(owners "$path")
    [[ ${#pkgs[@]} -gt 0 ]] || mapfile -t pkgs < <(owners "$(readlink -f "$path")")
    [[ ${#pkgs[@]} -gt 0 ]] || { problems+=("${key%%:*}: $path belongs to no Debian package"); continue; }
    found=false
    for pkg in "${pkgs[@]}"; do [[ -n "${installed[$pkg]+x}" ]] && found=true; done
    $found || problems+=("${key%%:*}: $path comes from ${pkgs[*]}, which tools/packages.sh build cross leaves out")
    checked=$((checked + 1))
done < <(grep -E '^[A-Za-z0-9_+-]+:(FILE)?PATH=' "$cache" | grep -v '^CMAKE_')

[[ $checked -gt 0 ]] || { echo "$cache: no package directory, library or program found in the cache"; exit 1; }
if [[ ${#problems[@]} -gt 0 ]]; then printf '%s\n' "${problems[@]}"; exit 1; fi
echo "$checked paths of $cache, each from a package that make dist installs"
