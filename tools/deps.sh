#!/bin/sh
# Installs the Debian packages that are missing, for tools/run.sh and
# tools/test.sh:
#
#   tools/deps.sh need|want [--recommends] PACKAGE...
#
# need: stop (exit 1) with the command to run when they cannot be installed;
# want: warn and carry on (exit 0). When every package is there, nothing is
# installed and apt-get is not run. apt-get runs directly as root, through
# sudo where sudo exists; otherwise the command is printed.
set -eu
mode=$1
shift
recommends=
if [ "${1:-}" = --recommends ]; then
  recommends=" --install-recommends"
  shift
fi

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "note: not a Debian system: make sure these are installed: $*" >&2
  exit 0
fi

missing=
for p in "$@"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing="$missing $p"
done
[ -n "$missing" ] || exit 0

install="apt-get install -y$recommends$missing"
give_up() {
  if [ "$mode" = need ]; then
    echo "error: missing Debian packages:$missing" >&2
    echo "run as root:  apt-get update && $install" >&2
    exit 1
  fi
  echo "warning: missing Debian packages:$missing" >&2
  echo "  (as root:  apt-get update && $install)" >&2
  exit 0
}

if [ "$(id -u)" = 0 ]; then
  sudo=
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  give_up
fi

echo "== installing Debian packages:$missing"
# The package lists are fetched only when the install cannot go on without
# them: none yet on a fresh machine, or too old to find a package.
updated=no
for p in $missing; do
  candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
  if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
    $sudo apt-get update || give_up
    updated=yes
    break
  fi
done
if ! $sudo env DEBIAN_FRONTEND=noninteractive $install; then
  [ "$updated" = no ] || give_up
  $sudo apt-get update || give_up
  $sudo env DEBIAN_FRONTEND=noninteractive $install || give_up
fi
