#!/usr/bin/env bash
# The Wine prefix of the Windows tests: made once per build tree, shared by every test, stopped at the end.
#
#   wine.sh init PREFIX    makes the prefix (or keeps one already made by this Wine version)
#   wine.sh stop PREFIX    ends the prefix's wineserver, so nothing of Wine outlives the test run
#
# Headless: no display, no Wine debug output, and no offer to install Mono or Gecko.
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: wine.sh init|stop PREFIX" >&2; exit 2; }
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
case $1 in
init)
    stamp=$WINEPREFIX/.made-by
    version=$(wine --version)
    if [[ ! -f $stamp || $(<"$stamp") != "$version" ]]; then
        rm -rf "$WINEPREFIX"
        mkdir -p "$(dirname "$WINEPREFIX")"
        wineboot --init >/dev/null 2>&1 </dev/null
        wineserver --wait
        [[ -f $WINEPREFIX/system.reg ]] || { echo "wine.sh: wineboot made no prefix in $WINEPREFIX" >&2; exit 1; }
        printf '%s' "$version" >"$stamp"
    fi
    # One wineserver for the whole run (a program then starts in a tenth of a second instead of a second). It ends
    # 30 seconds after its last program, should the stop step never run; that wait only starts once a program has
    # come and gone, so one trivial program runs here (and starts Wine's own services for the tests).
    wineserver -p30 </dev/null >/dev/null 2>&1
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    [[ -d $WINEPREFIX ]] && { wineserver --kill; wineserver --wait; } 2>/dev/null || true
    ;;
*) echo "wine.sh: unknown command '$1'" >&2; exit 2 ;;
esac
