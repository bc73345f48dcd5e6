# Sourced by the platform checks (ctest entries labelled flags, soft, wine,
# arm64, wasm, web, packages): one way to count failures, to end, to treat
# a missing tool and to keep a work folder.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/missing.sh"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# finish WHAT: ends the check, with status 1 when anything failed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$1: $failures failure(s)"
    exit 1
  fi
  echo "$1: all passed"
  exit 0
}

# need WHAT COMMAND...: every command is on PATH, or the check ends as
# skipped (status 77, which ctest shows as such); in CI it fails.
need() {
  local what=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 && continue
    missing "$tool" "$what"
    exit 77
  done
}

# need_built FILE HOW: a program of another build is there, or the check
# fails and says how to build it.
need_built() {
  [ -e "$1" ] && return 0
  echo "error: $1 is not built ($2)" >&2
  exit 1
}

# make_work NAME: a fresh work folder in $work, removed at exit unless
# TW_KEEP=1 (then its name is printed); "cleanup_more" runs first.
cleanup_more() { :; }
make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/twophmap-$1.XXXXXX")
  trap 'cleanup_more; if [ "${TW_KEEP:-}" = 1 ]; then echo "runs kept in $work"; else rm -rf "$work"; fi' EXIT
}
