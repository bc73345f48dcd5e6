#!/usr/bin/env bash
# The WebAssembly module (the `wasm` preset's build) under Node beside the
# x86-64 program, one part per ctest entry (label wasm):
#   compare   the same files, console bytes, failure reports and exit
#             statuses over the parameter sets, the failure catalogue and
#             random failing sets (tests/platform/compare.sh)
#   launch    the host's launch result shown as the x86-64 program shows its
#             interpreter's (0, 1, 127, -1), the command's exact bytes
#   console   both in a terminal, where the console's line handling must
#             give the same bytes
# Under Node no command can start: the module's launch gives -1 unless the
# host is told another result (tools/wasi-run.mjs --result N).
#
#   tests/platform/wasm/wasm.sh PART WASM_BUILD X86_64_PROGRAM
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
part=$1 build=$2 posix=$3
module=$build/twophmap.wasm
runner=(node --no-warnings "$root/tools/wasi-run.mjs")

need "WebAssembly module under Node" node
need_built "$module" "cmake --preset wasm && cmake --build build-wasm"
need_built "$posix" "the x86-64 program"
# The runs start in folders of their own.
module=$(cd "$build" && pwd)/twophmap.wasm
posix=$(cd "$(dirname "$posix")" && pwd)/$(basename "$posix")
make_work wasm

part_compare() {
  echo "== parameter sets and failures: x86-64 and the module under Node compared"
  # Both launches succeed (COMSPEC=/bin/true, the host's result 0). Each
  # module run is bounded: one that does not end, or writes without end,
  # fails instead of filling the disk.
  "$root/tests/platform/compare.sh" --cases "$root/tests/cases/runs.txt" \
    --cases "$root/tests/cases/failures.txt" --random "${TW_RANDOM:-300}" \
    "$posix" -- prlimit --fsize=409600000 timeout 120 "${runner[@]}" --result 0 "$module" ||
    fail "parameter sets and failures"
}

# run DIR COMSPEC PROGRAM...
run() {
  local d=$1 comspec=$2
  shift 2
  mkdir -p "$d"
  (cd "$d" && printf '0,0\n0,0\n' | env COMSPEC="$comspec" "$@" >stdout 2>stderr; echo $? >status) || true
}

part_launch() {
  echo "== plot launch: the host's result, the command's bytes"
  mkdir -p "$work/bin"
  printf '#!/bin/sh\nexit 127\n' >"$work/bin/exit127"
  chmod +x "$work/bin/exit127"
  # launch NAME HOST_RESULT COMSPEC_OF_X86: the host's result shows as the
  # x86-64 interpreter's exit code would.
  launch() {
    local d=$work/launch/$1 f
    run "$d/x86" "$3" "$posix"
    run "$d/wasm" "$3" "${runner[@]}" --result "$2" --commands "$d/commands" "$module"
    for f in TWOPHMAP.out TWOPHMAP.plp stdout stderr status; do
      cmp -s "$d/x86/$f" "$d/wasm/$f" || fail "launch $1: $f differs"
    done
  }
  launch ok 0 /bin/true
  launch exit1 1 /bin/false
  launch exit127 127 "$work/bin/exit127"
  launch cannot_start -1 /nonexistent/interp
  for name in ok exit1 exit127 cannot_start; do
    [ "$(cat "$work/launch/$name/commands" 2>/dev/null)" = "wgnuplot.exe TWOPHMAP.plt" ] ||
      fail "launch $name: the host got [$(cat "$work/launch/$name/commands" 2>/dev/null)]"
  done
  # An interpreter name too long is refused before the host is asked.
  launch long_comspec 0 "/$(printf 'x%.0s' $(seq 300))"
  [ ! -e "$work/launch/long_comspec/commands" ] || fail "launch long_comspec: the host was asked"
}

part_console() {
  echo "== console in a terminal: standard input and output are character devices"
  need "console in a terminal" script
  # The answers are typed into the terminal before the program starts, so
  # their echo comes first on both sides.
  local side d cmd f
  for side in x86 wasm; do
    d=$work/terminal/$side
    mkdir -p "$d"
    if [ $side = x86 ]; then cmd="exec env COMSPEC=/nonexistent/cmd.exe '$posix'"
    else cmd="exec ${runner[*]} '$module'"; fi
    (cd "$d" && printf '6,40\n0,0\n0,0\n' | script -qec "sleep 0.5; $cmd" /dev/null >console 2>&1) ||
      fail "terminal: the $side run failed"
  done
  for f in console TWOPHMAP.out TWOPHMAP.plp; do
    cmp -s "$work/terminal/x86/$f" "$work/terminal/wasm/$f" || fail "terminal: $f differs"
  done
}

case $part in
  compare|launch|console) "part_$part" ;;
  *) echo "wasm.sh: unknown part $part" >&2; exit 2 ;;
esac
finish "WebAssembly $part"
