#!/usr/bin/env bash
# The console as a user sees it: the Windows program under Wine and the POSIX
# program, each in a terminal of its own (tmux), get the same typed answers.
# Wine then gives the program a real console, whose output carries terminal
# escape sequences, so the screens are compared as the terminal draws them.
# Usage: console_screen.sh WINDOWS_EXE POSIX_EXE WORK_DIR (WINEPREFIX set)
set -euo pipefail
win_exe=$1 posix=$2 work=$3
sock=twophmap-console-$$
tm() { tmux -L "$sock" -f /dev/null "$@"; }
trap 'tm kill-server >/dev/null 2>&1 || true' EXIT

prompt="taper -1,0 pour arreter  --->"
answers=("7,3" "x,5" "-1,0")

# wait_for SESSION AWK_CONDITION WHAT: polls the drawn screen until the
# condition holds over it, or gives up after 60 s.
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    if tm capture-pane -p -t "$1" -S - -E - | awk -v p="$prompt" "$2" >/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "FAIL console: $3 never showed on the screen of $1" >&2
  tm capture-pane -p -t "$1" -S - -E - | sed 's/^/    /' >&2
  return 1
}

# screen NAME DIR COMMAND...: runs the command in a fresh 100x50 terminal,
# types each answer once its prompt is shown, and writes the whole screen,
# history included and trailing empty lines dropped, to $work/NAME.screen.
screen() {
  local name=$1 dir=$2; shift 2
  mkdir -p "$dir"
  # The pane keeps the screen after the run; the status shows on it.
  printf '%q ' "$@" >"$work/$name.sh"
  printf '\necho "[fin $?]"\nexec sleep 600\n' >>"$work/$name.sh"
  tm new-session -d -s "$name" -x 100 -y 50 -c "$dir" "exec /bin/sh $work/$name.sh"
  local n=0
  for a in "${answers[@]}"; do
    n=$((n + 1))
    wait_for "$name" "{ c += (index(\$0, p) > 0) } END { exit !(c >= $n) }" "prompt $n" || return 1
    tm send-keys -t "$name" -l -- "$a"
    tm send-keys -t "$name" Enter
  done
  wait_for "$name" '/^\[fin [0-9]+\]$/ { f = 1 } END { exit !f }' "the end of the run" || return 1
  tm capture-pane -p -t "$name" -S - -E - |
    awk '{ l[NR] = $0; if ($0 != "") last = NR } END { for (i = 1; i <= last; i++) print l[i] }' >"$work/$name.screen"
  tm kill-session -t "$name"
}

failures=0
screen posix "$work/console/posix" env COMSPEC=/bin/true "$posix" || failures=$((failures + 1))
# On a busy machine Wine's console now and then takes keys typed while it
# starts as a plain terminal would: the Windows run gets one more try.
if ! screen windows "$work/console/windows" wine "$win_exe"; then
  tm kill-session -t windows >/dev/null 2>&1 || true
  rm -rf "$work/console/windows"
  echo "   console: the Windows run once more"
  screen windows "$work/console/windows" wine "$win_exe" || failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || exit 1

if ! cmp -s "$work/posix.screen" "$work/windows.screen"; then
  echo "FAIL console: the Windows screen differs from the POSIX one"
  diff "$work/posix.screen" "$work/windows.screen" | head -20 | sed 's/^/    /'
  failures=$((failures + 1))
fi

# What the user must see, on the Windows screen: each answer on its prompt
# line; after 7,3 the table again at once; after x,5 (a bad entry number)
# one empty line, then the second title; after -1,0 "Retour DOS".
check() {  # check ANSWER AWK_TEST_ON_NEXT_LINES WHAT
  if ! awk -v line="$prompt$1" "$2" "$work/windows.screen"; then
    echo "FAIL console: after $1, $3"
    failures=$((failures + 1))
  fi
}
check 7,3 '$0 == line { getline; ok = ($0 ~ /^ 1 ---> /) } END { exit !ok }' \
  "the table should follow on the next line"
check x,5 '$0 == line { getline a; getline b; ok = (a == "" && index(b, "PARAMETRES DE LA CARTE") == 19) } END { exit !ok }' \
  "an empty line and the second title should follow"
check -1,0 '$0 == line { getline; ok = ($0 == "Retour DOS") } END { exit !ok }' \
  "\"Retour DOS\" should follow on the next line"
grep -qx '\[fin 0\]' "$work/windows.screen" || { echo "FAIL console: exit status not 0"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "   console screens: the same on both, as a user should see them"
exit $((failures != 0))
