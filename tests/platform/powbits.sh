#!/usr/bin/env bash
# The pow check (tests/platform/powfix_check.cpp) built for two platforms:
# each writes its raw std::pow results to the file it is given and a digest
# line; pow_rounded must give the same bits on both. Says how many raw pow
# results differ between the two C libraries.
#
#   tests/platform/powbits.sh LABEL_A LABEL_B CMD_A... -- CMD_B...
#
# CMD_B may start with a runner (wine, qemu-aarch64 -L ...); one that is
# not installed skips the check (in CI it fails).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
la=$1 lb=$2
shift 2
a=() b=()
while [ "$1" != -- ]; do a+=("$1"); shift; done
shift
b=("$@")
need_built "${a[0]}" "the native pow check"
case ${b[0]} in
  */*) need_built "${b[0]}" "the other platform's pow check" ;;
  *) need "pow bits under ${b[0]}" "${b[0]}"; need_built "${b[-1]}" "the other platform's pow check" ;;
esac
make_work powbits

(cd "$work" && "${a[@]}" a.bin >a.txt && "${b[@]}" b.bin >b.txt) || fail "powfix_check did not run"
if [ "$failures" -eq 0 ]; then
  printf '   %-8s %s\n' "$la:" "$(cat "$work/a.txt")" "$lb:" "$(cat "$work/b.txt")"
  [ "$(cut -d' ' -f1-4 "$work/a.txt" | tr -d '\r')" = "$(cut -d' ' -f1-4 "$work/b.txt" | tr -d '\r')" ] ||
    fail "pow_rounded gives different bits on the two platforms"
  raw_diff=$( (cmp -l "$work/a.bin" "$work/b.bin" || true) | awk '{print int(($1 - 1) / 8)}' | uniq | wc -l)
  echo "   raw std::pow results that differ between the two: $raw_diff"
fi
finish "pow bits ($la, $lb)"
