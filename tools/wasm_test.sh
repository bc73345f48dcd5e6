#!/usr/bin/env bash
# Builds the program as a WebAssembly module with its in-module tests (the
# `wasm` preset, build-wasm/), runs those tests under Node, and runs the
# module under Node beside the x86-64 build (build/twophmap) on the same
# answers: the same files, console bytes, failure reports and exit statuses
# over the parameter sets, the failure catalogue and random failing sets
# (tests/platform/compare.sh), the same launch results, the same console in a
# terminal, and the same pow bits from both C libraries. Under Node no
# command can start: the module's launch gives -1, so the x86-64 program
# runs with an interpreter that cannot start either. TWOPHMAP_POSIX names
# another x86-64 build to compare with; TW_WASM_RANDOM the number of random
# sets (default 300).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

. tools/missing.sh
have_tools "WebAssembly module under Node" clang++-14 wasm-ld-14 node cmake || exit 0
for lib in /usr/lib/wasm32-wasi/libc.a /usr/lib/wasm32-wasi/libc++.a; do
  [ -e "$lib" ] || { missing "$lib" "WebAssembly module under Node"; exit 0; }
done
runner=(node --no-warnings "$root/tools/wasi-run.mjs")

start=$SECONDS
echo "== WebAssembly build (build-wasm/)"
cmake --preset wasm >/dev/null
cmake --build build-wasm -j2
module=$root/build-wasm/twophmap.wasm
echo "   built in $((SECONDS - start)) s: $module"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

t=$SECONDS
# The random digit check takes a million doubles, as under the sanitizers.
echo "== tests inside the module, under Node (TW_DIGITS_COUNT=1000000)"
TW_DIGITS_COUNT=1000000 ctest --test-dir build-wasm --output-on-failure -j2 || fail "tests inside the module"
echo "   tests in $((SECONDS - t)) s"

posix=${TWOPHMAP_POSIX:-$root/build/twophmap}
if [ ! -x "$posix" ]; then
  echo "== x86-64 build (build/) for the comparison"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j2 --target twophmap
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/twophmap-wasm.XXXXXX")
cleanup() {
  # TW_WASM_KEEP=1 keeps the runs for a look at what differed.
  if [ "${TW_WASM_KEEP:-}" = 1 ]; then echo "runs kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The x86-64 program whose interpreter cannot start (-1, as under Node),
# and the module with bounds: a run that does not end, or writes without
# end, fails instead of filling the disk.
cat >"$work/x86-64" <<SH
#!/bin/sh
COMSPEC=/nonexistent/cmd.exe exec "$posix"
SH
cat >"$work/wasm" <<SH
#!/bin/sh
ulimit -f 400000
exec timeout 120 ${runner[*]} "$module"
SH
chmod +x "$work/x86-64" "$work/wasm"

t=$SECONDS
echo "== parameter sets and failures: x86-64 and the module under Node compared"
tests/platform/compare.sh --cases tests/cases/runs.txt --cases tests/cases/failures.txt \
  --random "${TW_WASM_RANDOM:-300}" "$work/x86-64" -- "$work/wasm" ||
  fail "parameter sets and failures"
echo "   compared in $((SECONDS - t)) s"

echo "== plot launch: the host's result, the command's bytes"
# run DIR COMSPEC PROGRAM...
run() {
  local d=$1 comspec=$2
  shift 2
  mkdir -p "$d"
  (cd "$d" && printf '0,0\n0,0\n' | env COMSPEC="$comspec" "$@" >stdout 2>stderr; echo $? >status) || true
}
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 127\n' >"$work/bin/exit127"
chmod +x "$work/bin/exit127"
long=/$(printf 'x%.0s' $(seq 300))
# launch NAME HOST_RESULT COMSPEC_OF_X86 [COMSPEC_OF_WASM]: the host's
# result shows as the x86-64 interpreter's exit code would.
launch() {
  local d=$work/launch/$1 f
  run "$d/x86" "$3" "$posix"
  run "$d/wasm" "${4:-$3}" "${runner[@]}" --result "$2" --commands "$d/commands" "$module"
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
launch long_comspec 0 "$long"
[ ! -e "$work/launch/long_comspec/commands" ] || fail "launch long_comspec: the host was asked"

echo "== console in a terminal: standard input and output are character devices"
# The answers are typed into the terminal before the program starts, so
# their echo comes first on both sides.
if command -v script >/dev/null 2>&1; then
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
else
  missing script "console in a terminal"
fi

echo "== pow bits: the x86-64 and the WebAssembly C library"
aux=$root/build-wasm/powfix
mkdir -p "$aux"
check_src=(tests/platform/powfix_check.cpp fpmath/powfix.cpp numeric/bigint.cpp)
cxx_flags=(-std=c++20 -O2 -ffp-contract=off -I"$root")
${CXX:-g++} "${cxx_flags[@]}" "${check_src[@]}" -o "$aux/powfix_check"
clang++-14 --target=wasm32-wasi --sysroot=/usr -fno-exceptions "${cxx_flags[@]}" "${check_src[@]}" \
  -o "$aux/powfix_check.wasm"
tests/platform/powbits.sh x86-64 wasm "$aux/powfix_check" -- "${runner[@]}" "$aux/powfix_check.wasm" ||
  fail "pow bits"

echo "   WebAssembly part: $((SECONDS - start)) s"
if [ "$failures" -ne 0 ]; then
  echo "WebAssembly tests: $failures failure(s)"
  exit 1
fi
echo "WebAssembly tests: all passed"
