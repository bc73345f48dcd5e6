#!/bin/sh
# tools/deps.sh against stand-ins for dpkg-query, apt-cache, apt-get, id and
# sudo that log their calls: what it runs, and when it stops, in each case.
set -u
deps=$(cd "$(dirname "$0")/../.." && pwd)/tools/deps.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/twophmap-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# The stand-ins read their answers from the environment:
#   INSTALLED  packages dpkg-query calls installed
#   LISTED     packages apt-cache has a candidate for (until apt-get update)
#   FAILS      how many apt-get installs fail before one succeeds
#   UID_IS     what id -u says
stand_in() { printf '#!/bin/sh\n%s\n' "$2" >"$work/bin/$1"; chmod +x "$work/bin/$1"; }
mkdir "$work/bin"
for tool in sed env cat; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done
stand_in dpkg-query 'for p in $INSTALLED; do [ "$p" = "$3" ] && { printf installed; exit 0; }; done; exit 1'
stand_in apt-cache '[ -e "$WORK/updated" ] && { echo "  Candidate: 1.0"; exit 0; }
for p in $LISTED; do [ "$p" = "$2" ] && { echo "  Candidate: 1.0"; exit 0; }; done; echo "  Candidate: (none)"'
stand_in apt-get 'echo "apt-get $*" >>"$WORK/log"
[ "$1" = update ] && { : >"$WORK/updated"; exit 0; }
n=$(cat "$WORK/fails" 2>/dev/null || echo "$FAILS"); [ "$n" -gt 0 ] && { echo $((n - 1)) >"$WORK/fails"; exit 100; }; exit 0'
stand_in id 'echo "$UID_IS"'
stand_in sudo 'echo "sudo" >>"$WORK/log"; exec "$@"'

# check NAME MODE "PACKAGES" INSTALLED LISTED FAILS UID SUDO WANT_STATUS WANT_LOG [WANT_STDERR]
check() {
  rm -f "$work/log" "$work/updated" "$work/fails"
  [ "$8" = sudo ] && mv "$work/bin/sudo.off" "$work/bin/sudo" 2>/dev/null
  [ "$8" = sudo ] || mv "$work/bin/sudo" "$work/bin/sudo.off" 2>/dev/null
  env -i PATH="$work/bin" WORK="$work" INSTALLED="$4" LISTED="$5" FAILS="$6" UID_IS="$7" \
    /bin/sh "$deps" $2 $3 >"$work/out" 2>"$work/err"
  status=$?
  log=$(cat "$work/log" 2>/dev/null | tr '\n' ';')
  if [ "$status" != "$9" ] || [ "$log" != "${10}" ]; then
    echo "FAIL $1: status $status, calls [$log]; want $9, [${10}]"
    sed 's/^/    /' "$work/err"
    failures=$((failures + 1))
  elif [ -n "${11:-}" ] && ! grep -qF -- "${11}" "$work/err"; then
    echo "FAIL $1: standard error lacks «${11}»:"
    sed 's/^/    /' "$work/err"
    failures=$((failures + 1))
  fi
}

i="apt-get install -y"
ir="apt-get install -y --install-recommends"
#     name                  mode  packages        installed  listed  fails uid sudo   status calls
check "all there"           need  "a b"           "a b"      ""      0     0   ""     0 ""
check "all there, no root"  need  "a b"           "a b"      ""      0     1000 ""    0 ""
check "one missing"         need  "--recommends a b" "a"     "b"     0     0   ""     0 "$ir b;"
check "no lists yet"        need  "a b"           ""         ""      0     0   ""     0 "apt-get update;$i a b;"
check "old lists"           want  "a"             ""         "a"     1     0   ""     0 "$i a;apt-get update;$i a;"
check "through sudo"        need  "a"             ""         "a"     0     1000 sudo  0 "sudo;$i a;"
check "cannot, need"        need  "a b"           "a"        "b"     0     1000 ""    1 "" "apt-get update && $i b"
check "cannot, want"        want  "a b"           "a"        "b"     0     1000 ""    0 "" "apt-get update && $i b"
check "refused, need"       need  "a"             ""         "a"     9     0   ""     1 "$i a;apt-get update;$i a;" "error: missing Debian packages: a"
check "no lists, refused"   need  "a"             ""         ""      9     0   ""     1 "apt-get update;$i a;"
check "refused, want"       want  "a"             ""         "a"     9     0   ""     0 "$i a;apt-get update;$i a;" "warning: missing Debian packages: a"

if [ "$failures" -ne 0 ]; then
  echo "deps tests: $failures failure(s)"
  exit 1
fi
echo "deps tests: all passed"
