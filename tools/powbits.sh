# pow_bits WORK LABEL_A LABEL_B CMD_A... -- CMD_B...: runs the pow check
# built for two platforms (each writes its raw results to the file it is
# given and a digest line) and wants the same rounded bits from both; says
# how many raw pow results differ. Calls `fail` on a difference.
pow_bits() {
  local work=$1 la=$2 lb=$3 a=() b=()
  shift 3
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  (cd "$work" && "${a[@]}" a.bin >a.txt && "${b[@]}" b.bin >b.txt) || { fail "powfix_check did not run"; return; }
  printf '   %-8s %s\n' "$la:" "$(cat "$work/a.txt")" "$lb:" "$(cat "$work/b.txt")"
  [ "$(cut -d' ' -f1-4 "$work/a.txt" | tr -d '\r')" = "$(cut -d' ' -f1-4 "$work/b.txt" | tr -d '\r')" ] ||
    fail "pow_rounded gives different bits on the two platforms"
  local raw_diff
  raw_diff=$( (cmp -l "$work/a.bin" "$work/b.bin" || true) | awk '{print int(($1 - 1) / 8)}' | uniq | wc -l)
  echo "   raw std::pow results that differ between the two: $raw_diff"
}
