#!/usr/bin/env bash
# Draws the plot of a drive and renders it with rsvg-convert: the SVG must be one that a renderer reads whole.
#
#   render_plot.sh ATSHOST PLUGIN DRIVE WORKDIR [atshost options...]
set -euo pipefail
host=$1 plugin=$2 drive=$3 work=$4
shift 4
mkdir -p "$work"
rm -f "$work/plot.svg" "$work/plot.png"
"$host" drive "$plugin" "$drive" --plot "$work/plot.svg" "$@" >/dev/null
rsvg-convert "$work/plot.svg" -o "$work/plot.png"
[[ -s $work/plot.png ]] || { echo "rsvg-convert wrote no picture"; exit 1; }
echo "$(basename "$drive"): rendered to $work/plot.png"
