# Sourced by the test scripts. Outside CI a part whose tool is missing is
# skipped with a message; in CI, where everything must have been installed,
# it is an error.

# missing TOOL WHAT: says that WHAT is skipped, or in CI stops with status 1.
missing() {
  if [ "${CI:-}" = "true" ]; then
    echo "error: $1 is missing (CI must install it)" >&2
    exit 1
  fi
  echo "skipped: $2 ($1 not installed)"
}

# have_tools WHAT COMMAND...: true when every command is on PATH; otherwise
# as missing, for the first one that is not.
have_tools() {
  local what=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { missing "$tool" "$what"; return 1; }
  done
}
