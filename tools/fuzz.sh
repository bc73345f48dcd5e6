#!/bin/sh
# Builds the libFuzzer targets in build-fuzz/ and runs each one in turn for
# the given seconds (30 by default) over a scratch copy of its seeds, so the
# repository's corpus stays small. Fails when a fuzzer finds something. One
# input may take a minute: the sampling guard's dry run under the sanitizers
# is slow on a busy machine, and that is not a fault.
set -eu
secs=${1:-30}
case $secs in
  ''|*[!0-9]*|0*) echo "error: fuzz seconds must be a positive whole number, not '$secs'" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/missing.sh"
build=$root/build-fuzz
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DTW_TESTS=OFF -DTW_BENCH=OFF -DTW_FUZZ=ON >/dev/null
cmake --build "$build" -j2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in reader_fuzz format_fuzz program_fuzz; do
  exe=$build/tests/fuzz/$target
  if [ ! -x "$exe" ]; then
    # Said, never passed over in silence; an error in CI.
    missing "$target (not built in $build/tests/fuzz)" "fuzz run of $target"
    continue
  fi
  seeds=$root/tests/fuzz/corpus/${target%_fuzz}
  # The targets write their files in the working directory: one of their own.
  mkdir -p "$scratch/$target" "$scratch/$target.art" "$scratch/$target.work"
  if [ -d "$seeds" ]; then cp "$seeds"/* "$scratch/$target/" 2>/dev/null || true; fi
  echo "== $target for $secs s"
  if ! (cd "$scratch/$target.work" && "$exe" -max_total_time="$secs" -timeout=60 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$scratch/$target.art/" "$scratch/$target" \
        >"$scratch/$target.log" 2>&1); then
    tail -n 60 "$scratch/$target.log"
    mkdir -p "$root/build-fuzz/findings"
    cp "$scratch/$target.art"/* "$root/build-fuzz/findings/" 2>/dev/null || true
    echo "$target found a fault; its input is in build-fuzz/findings/"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$scratch/$target.log" || true
  fi
done
exit $status
