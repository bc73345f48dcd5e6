#!/usr/bin/env bash
# Builds the program and runs it in run/ with the plot script beside it and
# the wgnuplot.exe launcher on PATH. Answer 0,0 twice for the default map,
# which lands in run/TWOPHMAP.png (and run/TWOPHMAP.svg).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

# make for the build (CMake alone does not bring it), gnuplot for the
# picture; without them the run still goes on.
tools/deps.sh want make gnuplot-nox

build="${TWOPHMAP_BUILD:-build}"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target twophmap twophmap-points >/dev/null

mkdir -p run
cp gnuplot/TWOPHMAP.plt run/TWOPHMAP.plt
if ! command -v gnuplot >/dev/null 2>&1; then
  echo "note: gnuplot is not installed: the map will not be drawn" >&2
fi

cd run
# Without COMSPEC (and with no cmd.exe on PATH) the program hands its
# command to /bin/sh, which finds the launcher on PATH.
unset COMSPEC
# The launcher, and the operating-points program it runs, from the build.
export PATH="$top/gnuplot:$top/$build:$PATH"
exec "$top/$build/twophmap"
