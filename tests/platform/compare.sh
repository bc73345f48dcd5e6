#!/usr/bin/env bash
# Runs a reference program and a candidate over the same cases and compares
# everything a run leaves, byte for byte: TWOPHMAP.out, TWOPHMAP.plp (and
# the file a link in their place leads to), standard output, standard error
# and exit status. Made for the failure reports, which must not depend on
# the processor or on how a floating-point failure is found; every platform
# check (flags, soft, wine, arm64, wasm) compares its program with the
# native one here.
#
#   tests/platform/compare.sh [OPTIONS] REFERENCE -- CANDIDATE [ARG...]
#
# CANDIDATE may start with a runner, for example
#   qemu-aarch64 -L /usr/aarch64-linux-gnu build-arm64/twophmap
#   wine build-win/wine/helper.exe --env "COMSPEC=..." -- 'Z:\...\twophmap.exe'
#   node tools/wasi-run.mjs --result 0 build-wasm/twophmap.wasm
# Both run in a fresh folder with the case's standard input and
# COMSPEC=/bin/true (a Windows runner sets its own). A runner that is not
# installed skips the comparison (in CI it fails).
#
# Options:
#   --cases FILE  a case list (name | setup | input, as tests/cases/runs.txt);
#                 may be given more than once; default tests/cases/failures.txt
#   --random N    also N random parameter sets chosen to fail (default
#                 $TW_RANDOM, or 300)
#   --seed S      the seed of the random sets (default 1): the same seed
#                 gives the same sets on every machine
# TW_KEEP=1 keeps the runs (their folder is printed).
# Exit status 0 when every case agrees, 1 otherwise.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

case_files=()
random=${TW_RANDOM:-300}
seed=1
while [ $# -gt 0 ]; do
  case $1 in
    --cases) case_files+=("$2"); shift 2 ;;
    --random) random=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "compare: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 3 ] || [ "$2" != "--" ]; then
  sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
reference=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift 2
candidate=()
for arg in "$@"; do  # the runs start in folders of their own
  if [ -e "$arg" ] && [ "${arg#/}" = "$arg" ]; then arg=$PWD/$arg; fi
  candidate+=("$arg")
done
[ ${#case_files[@]} -gt 0 ] || case_files=("$root/tests/cases/failures.txt")
need_built "$reference" "the reference program"
case ${candidate[0]} in
  */*) need_built "${candidate[0]}" "the candidate" ;;
  *) need "comparison under ${candidate[0]}" "${candidate[0]}" ;;
esac
make_work compare

setup() {  # setup DIR KIND
  mkdir -p "$1"
  case $2 in
    -) ;;
    old) printf 'old contents\r\n' >"$1/TWOPHMAP.out"; printf 'old settings' >"$1/TWOPHMAP.plp" ;;
    dir) mkdir "$1/TWOPHMAP.out" ;;
    link) ln -s curves.txt "$1/TWOPHMAP.out" ;;
    link-nodir) ln -s nowhere/curves.txt "$1/TWOPHMAP.out" ;;
    link-loop) ln -s TWOPHMAP.out "$1/TWOPHMAP.out" ;;
    *) echo "compare: unknown setup «$2»" >&2; exit 2 ;;
  esac
}

# run DIR INPUT COMMAND...
run() {
  local dir=$1 input=$2
  shift 2
  (cd "$dir" && printf '%b' "$input" | COMSPEC=/bin/true "$@" >stdout 2>stderr; echo $? >status) || true
}

declare -A reports=()
# compare NAME SETUP INPUT: both folders must hold the same files (a link
# as a link), the same bytes in each.
compare() {
  local name=$1 kind=$2 input=$3 d=$work/$1
  setup "$d/ref" "$kind"
  setup "$d/cand" "$kind"
  run "$d/ref" "$input" "$reference"
  run "$d/cand" "$input" "${candidate[@]}"
  # Now and then Wine loses a whole run: nothing on either stream, where
  # the program always shows its first menu or a report. Such a run is made
  # again (twice at most), with a note; a program that really says nothing
  # still fails below.
  local try
  for try in 1 2; do
    if [ -s "$d/cand/stdout" ] || [ -s "$d/cand/stderr" ]; then break; fi
    if [ ! -s "$d/ref/stdout" ] && [ ! -s "$d/ref/stderr" ]; then break; fi
    echo "note: $name: the candidate gave no output at all (try $try): made again"
    rm -rf "$d/cand"
    setup "$d/cand" "$kind"
    run "$d/cand" "$input" "${candidate[@]}"
  done
  local err got=""
  err=$(<"$d/ref/stderr")
  [[ $err =~ run-time\ error\ ([A-Z][0-9]+) ]] && got=${BASH_REMATCH[1]}
  got=${got:-"exit-$(<"$d/ref/status")"}
  reports[$got]=$((${reports[$got]:-0} + 1))
  local diffs
  if ! diffs=$(diff -rq --no-dereference -x interp.log "$d/ref" "$d/cand" 2>&1); then
    fail "$name ($(printf '%b' "$input" | tr '\n' ' ')):"
    echo "$diffs" | sed "s|$d/||g; s/^/    /"
    echo "  reference: $(tr -d '\r' <"$d/ref/stderr" | sed -n 2p) status $(<"$d/ref/status")"
    echo "  candidate: $(tr -d '\r' <"$d/cand/stderr" | sed -n 2p) status $(<"$d/cand/status")"
  fi
}

n=0
for file in "${case_files[@]}"; do
  while IFS= read -r line; do
    case $line in ''|'#'*) continue ;; esac
    name=$(echo "${line%%|*}" | tr -d ' ')
    rest=${line#*|}
    kind=$(echo "${rest%%|*}" | tr -d ' ')
    input=${rest#*|}
    input=${input# }
    compare "$(basename "$file" .txt)-$name" "$kind" "$input"
    n=$((n + 1))
  done <"$file"
done

# Random sets: a few entries of each menu set to values that make the
# formulas divide by zero, overflow, leave their domain or meet 0/0. A
# 31-bit linear congruential generator keeps them the same everywhere.
# Values that only make a sampling check walk 1e8 steps (a zero, the
# smallest subnormal or a falling grid start, a ratio of 1) are left to the
# list above: they are slow.
rng=$seed
pick() {  # pick N: a number in 0..N-1 into $r
  rng=$(((rng * 1103515245 + 12345) & 0x7fffffff))
  r=$(((rng >> 8) % $1))
}
any_values=(0 -0 1e-320 4.9e-324 1e-164 1e-163 1e-5 0.5 -1 1.2 1000 2000 1e154 1e300 1e308 1.7e308 -1.7e308)
start_values=(1e-320 1e-164 1e-5 0.5 -1 1.2 1000 1e154 1e300 1e308 1.7e308 -1.7e308)
grid_values=(0 -0 1e-320 4.9e-324 1e-300 1e-3 0.5 3 20)
edits() {  # edits COUNT ENTRIES MENU: COUNT random answers into $answers
  local i entry v
  answers=""
  for ((i = 0; i < $1; i++)); do
    pick "$2"
    entry=$((r + 1))
    if [ "$3" = map ] && [ $entry -ge 5 ]; then
      pick ${#grid_values[@]}; v=${grid_values[$r]}
    elif [ "$3" = map ] && { [ $entry = 1 ] || [ $entry = 3 ]; }; then
      pick ${#start_values[@]}; v=${start_values[$r]}
    else
      pick ${#any_values[@]}; v=${any_values[$r]}
    fi
    answers="$answers$entry,$v\\n"
  done
}
for ((k = 0; k < random; k++)); do
  pick 3; edits $((r + 1)) 7 fluid; fluid=$answers
  pick 3; edits "$r" 6 map; map=$answers
  compare "random-$seed-$k" - "${fluid}0,0\\n${map}0,0\\n"
  n=$((n + 1))
done

summary=""
for key in $(printf '%s\n' "${!reports[@]}" | sort); do summary="$summary $key: ${reports[$key]},"; done
echo "   $n cases compared (reference:${summary%,})"
if [ "$failures" -ne 0 ]; then
  echo "failure comparison: $failures case(s) differ"
  exit 1
fi
echo "failure comparison: all agree"
