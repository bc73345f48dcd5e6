#!/usr/bin/env bash
# Builds the arm64 program and its tests with the cross compiler (the
# `arm64` preset, build-arm64/), runs the tests under qemu-user, and runs the
# arm64 program beside the x86-64 build (build/twophmap) on the same answers:
# the same files, console bytes, failure reports and exit statuses over the
# parameter sets, the failure catalogue and random failing sets
# (tools/failure_compare.sh), the same launch results, and the same pow bits
# from both C libraries. TWOPHMAP_POSIX names another x86-64 build to
# compare with; TW_ARM64_RANDOM the number of random sets (default 300).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=aarch64-linux-gnu
emulator=(qemu-aarch64 -L "/usr/$prefix")

. tools/missing.sh
have_tools "arm64 tests under qemu-user" $prefix-g++ qemu-aarch64 cmake || exit 0

start=$SECONDS
echo "== arm64 build (build-arm64/)"
cmake --preset arm64 >/dev/null
cmake --build build-arm64 -j2
echo "   built in $((SECONDS - start)) s"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

t=$SECONDS
# Under the emulator the tests run some twenty times slower: the random
# digit check runs a million doubles instead of ten, as in the sanitizer build.
echo "== arm64 tests under qemu-user (TW_DIGITS_COUNT=1000000)"
TW_DIGITS_COUNT=1000000 ctest --test-dir build-arm64 --output-on-failure -j2 || fail "arm64 tests"
echo "   tests in $((SECONDS - t)) s"

posix=${TWOPHMAP_POSIX:-$root/build/twophmap}
if [ ! -x "$posix" ]; then
  echo "== x86-64 build (build/) for the comparison"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j2 --target twophmap
fi
arm=$root/build-arm64/twophmap

work=$(mktemp -d "${TMPDIR:-/tmp}/twophmap-arm64.XXXXXX")
cleanup() {
  # TW_ARM64_KEEP=1 keeps the runs for a look at what differed.
  if [ "${TW_ARM64_KEEP:-}" = 1 ]; then echo "runs kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# run DIR INPUT COMSPEC PROGRAM...
run() {
  local d=$1 input=$2 comspec=$3
  shift 3
  (cd "$d" && printf '%b' "$input" | env COMSPEC="$comspec" "$@" >stdout 2>stderr; echo $? >status) || true
}
same() {  # same NAME DIR_A DIR_B FILE...
  local name=$1 a=$2 b=$3; shift 3
  for f in "$@"; do
    if [ -d "$a/$f" ] && [ -d "$b/$f" ]; then continue; fi
    if [ -e "$a/$f" ] || [ -e "$b/$f" ]; then
      cmp -s "$a/$f" "$b/$f" || fail "$name: $f differs"
    fi
  done
}

t=$SECONDS
echo "== parameter sets and failures: x86-64 and arm64 runs compared"
tools/failure_compare.sh --cases tests/cases/runs.txt --cases tests/cases/failures.txt \
  --random "${TW_ARM64_RANDOM:-300}" "$posix" -- "${emulator[@]}" "$arm" ||
  fail "parameter sets and failures"
echo "   compared in $((SECONDS - t)) s"

echo "== plot launch: -1 when the interpreter cannot start, its exit code when it ran"
msg="Gnuplot script launch was not successful :"
mkdir -p "$work/bin"
printf 'just some text\n' >"$work/bin/notes.txt"
printf '#!/bin/sh\nexit 127\n' >"$work/bin/exit127"
chmod +x "$work/bin/notes.txt" "$work/bin/exit127"
launch() {  # launch NAME COMSPEC EXPECTED_TAIL
  local d=$work/launch/$1 want got
  mkdir -p "$d/x86" "$d/arm"
  run "$d/x86" '0,0\n0,0\n' "$2" "$posix"
  run "$d/arm" '0,0\n0,0\n' "$2" "${emulator[@]}" "$arm"
  want=$(printf '%s' "$3" | od -An -c | tr -s ' ')
  got=$(tail -c "${#3}" "$d/arm/stdout" | od -An -c | tr -s ' ')
  [ "$got" = "$want" ] || fail "launch $1: standard output ends in [$got], want [$want]"
  [ "$(cat "$d/arm/status")" = 0 ] || fail "launch $1: exit status $(cat "$d/arm/status")"
  same "launch $1" "$d/x86" "$d/arm" TWOPHMAP.out TWOPHMAP.plp stdout stderr status
}
launch missing /nonexistent/interp "$msg -1"$'\r\n'
launch not_a_program "$work/bin/notes.txt" "$msg -1"$'\r\n'
launch exit127 "$work/bin/exit127" "${msg}127"$'\r\n'
launch exit1 /bin/false "$msg  1"$'\r\n'
launch exit0 /bin/true "--->"$'\r\n'

echo "== pow bits: the x86-64 and the arm64 C library"
aux=$root/build-arm64/powfix
mkdir -p "$aux"
check_src=(tests/platform/powfix_check.cpp fpmath/powfix.cpp numeric/bigint.cpp)
cxx_flags=(-std=c++20 -O2 -ffp-contract=off -I"$root")
${CXX:-g++} "${cxx_flags[@]}" "${check_src[@]}" -o "$aux/powfix_check"
$prefix-g++ "${cxx_flags[@]}" "${check_src[@]}" -o "$aux/powfix_check_arm64"
. tools/powbits.sh
pow_bits "$work" x86-64 arm64 "$aux/powfix_check" -- "${emulator[@]}" "$aux/powfix_check_arm64"

echo "   arm64 part: $((SECONDS - start)) s"
if [ "$failures" -ne 0 ]; then
  echo "arm64 tests: $failures failure(s)"
  exit 1
fi
echo "arm64 tests: all passed"
