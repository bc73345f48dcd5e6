#!/bin/sh
# The program's format texts are read when it is built: one that cannot be
# read, such as a literal never closed, must stop the build, and the same
# text closed must build.
# Usage: format_literal_build.sh CXX SOURCE_DIR
cxx=$1 root=$2
try() {  # try FORMAT_TEXT: compiles a use of it, says whether it built
  printf '#include "format/format.h"\nconst tw::Format& f() { return TW_FORMAT(%s); }\n' "$1" |
    "$cxx" -std=c++20 -fsyntax-only -I"$root" -x c++ - 2>"$log"
}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
if ! try "\"('abc')\""; then
  echo "FAIL a readable format text does not build:"; cat "$log"; status=1
fi
for text in "\"('abc\"" "\"('a''\"" "\"(i3,'abc\""; do
  if try "$text"; then
    echo "FAIL the format text $text builds"; status=1
  elif ! grep -q "format text cannot be read" "$log"; then
    echo "FAIL the format text $text stops the build for another reason:"; cat "$log"; status=1
  fi
done
[ "$status" = 0 ] && echo "format literal build checks passed"
exit $status
