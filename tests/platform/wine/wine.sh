#!/usr/bin/env bash
# The Windows program (the `windows` preset's build) under Wine beside the
# POSIX one, one part per ctest entry (label wine):
#   compare   the same files, console bytes, failure reports and exit
#             statuses over the parameter sets, the failure catalogue and
#             random failing sets (tests/platform/compare.sh)
#   launch    the plot launch through COMSPEC: the interpreter's exit code,
#             one that cannot start, the files closed before it runs
#   launcher  wgnuplot.exe, from the unzipped package's folder, starting a
#             stand-in gnuplot
#   console   the console screen in a terminal, the same for both programs
#   start     (before the others) a Wine prefix of their own in $WINEPREFIX
#   stop      (after them) every Wine process of that prefix ended
#
#   tests/platform/wine/wine.sh PART WINDOWS_BUILD POSIX_PROGRAM
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
part=$1 build=$2 posix=$3
exe=$build/twophmap.exe
aux=$build/wine
. "$root/tools/wine_stop.sh"

case $part in
  start)
    need "Windows checks under Wine" wine wineboot winepath
    wine_stop
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    echo "== Wine prefix in $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    exit 0 ;;
  stop)
    wine_stop
    rm -rf "$WINEPREFIX"
    exit 0 ;;
esac

need "Windows checks under Wine" wine winepath
need_built "$exe" "cmake --preset windows && cmake --build build-win"
need_built "$aux/helper.exe" "built with the Windows program"
need_built "$posix" "the POSIX program"
make_work wine
[ -d "$WINEPREFIX" ] || fail "no Wine prefix in $WINEPREFIX (the wine_prefix_start entry makes it)"

msg="Gnuplot script launch was not successful :"
winpath() { winepath -w "$1" 2>/dev/null; }
helper_w=$(winpath "$aux/helper.exe")
exe_w=$(winpath "$exe")

# run_posix DIR INPUT [COMSPEC]   run_win DIR INPUT [COMSPEC|-]   ("-": unset)
run_posix() {
  (cd "$1" && printf '%b' "$2" | env COMSPEC="${3:-/bin/true}" "$posix" >stdout 2>stderr; echo $? >status) || true
}
run_win() {
  local env_arg="COMSPEC=${3:-$helper_w 0}"
  [ "${3:-}" = "-" ] && env_arg="-COMSPEC"
  (cd "$1" && printf '%b' "$2" | wine "$aux/helper.exe" --env "$env_arg" -- "$4" >stdout 2>stderr; echo $? >status) || true
}
same() {  # same NAME DIR_A DIR_B FILE...
  local name=$1 a=$2 b=$3; shift 3
  for f in "$@"; do
    if [ -e "$a/$f" ] || [ -e "$b/$f" ]; then
      if [ -d "$a/$f" ] && [ -d "$b/$f" ]; then continue; fi
      if ! cmp -s "$a/$f" "$b/$f"; then
        fail "$name: $f differs"
        (cmp "$a/$f" "$b/$f" 2>&1 || true) | head -2 | sed "s/^/    /"
      fi
    fi
  done
}

part_compare() {
  echo "== parameter sets and failures: POSIX and Windows runs compared"
  "$root/tests/platform/compare.sh" --cases "$root/tests/cases/runs.txt" \
    --cases "$root/tests/cases/failures.txt" --random "${TW_RANDOM:-150}" \
    "$posix" -- wine "$aux/helper.exe" --env "COMSPEC=$helper_w 0" -- "$exe_w" ||
    fail "parameter sets and failures"
}

part_launch() {
  echo "== plot launch"
  launch() {  # launch NAME EXPECTED_TAIL POSIX_COMSPEC WIN_COMSPEC
    local d=$work/launch/$1
    mkdir -p "$d/posix" "$d/win"
    run_posix "$d/posix" '0,0\n0,0\n' "$3"
    run_win "$d/win" '0,0\n0,0\n' "$4" "$exe_w"
    local want=$2 got
    got=$(tail -c "${#want}" "$d/win/stdout" | od -An -c | tr -s ' ')
    want=$(printf '%s' "$want" | od -An -c | tr -s ' ')
    [ "$got" = "$want" ] || fail "launch $1: standard output ends in [$got], want [$want]"
    [ "$(cat "$d/win/status")" = 0 ] || fail "launch $1: exit status $(cat "$d/win/status")"
    same "launch $1" "$d/posix" "$d/win" TWOPHMAP.out TWOPHMAP.plp
  }
  launch exit1 "$msg  1"$'\r\n' /bin/false "$helper_w 1"
  grep -qxF "$helper_w 1 /c wgnuplot.exe TWOPHMAP.plt"$'\r' "$work/launch/exit1/win/interp.log" ||
    fail "launch exit1: interpreter command line «$(cat "$work/launch/exit1/win/interp.log" 2>/dev/null)»"
  grep -qxF "files closed"$'\r' "$work/launch/exit1/win/interp.log" ||
    fail "launch exit1: the output files were not closed before the launch"
  cmp -s "$work/launch/exit1/posix/stdout" "$work/launch/exit1/win/stdout" || fail "launch exit1: standard output differs"
  launch exit1000 "$msg***"$'\r\n' /bin/false "$helper_w 1000"
  launch exit0 "" /bin/true "$helper_w 0"
  ! grep -q "launch was not" "$work/launch/exit0/win/stdout" || fail "launch exit0: a message was written"
  cmp -s "$work/launch/exit0/posix/stdout" "$work/launch/exit0/win/stdout" || fail "launch exit0: standard output differs"
  launch missing "$msg -1"$'\r\n' /nonexistent/interp 'Z:\nonexistent\interp.exe'
  cmp -s "$work/launch/missing/posix/stdout" "$work/launch/missing/win/stdout" || fail "launch missing: standard output differs"
  # A file that is not a program cannot start either (-1); an interpreter that
  # started and returned 127 gives 127.
  mkdir -p "$work/interp"
  printf 'just some text\r\n' >"$work/interp/notes.txt"
  printf '#!/bin/sh\nexit 127\n' >"$work/interp/exit127"
  chmod +x "$work/interp/notes.txt" "$work/interp/exit127"
  launch not_a_program "$msg -1"$'\r\n' "$work/interp/notes.txt" "$(winpath "$work/interp/notes.txt")"
  launch exit127 "$msg""127"$'\r\n' "$work/interp/exit127" "$helper_w 127"
  for name in not_a_program exit127; do
    cmp -s "$work/launch/$name/posix/stdout" "$work/launch/$name/win/stdout" || fail "launch $name: standard output differs"
  done
  long=$(printf 'C:\\%0300d' 0)
  launch too_long "$msg -1"$'\r\n' "/$(printf '%0300d' 0)" "$long"
  # Without COMSPEC: "cmd.exe", found first in the program's own directory.
  d=$work/launch/no_comspec/win
  mkdir -p "$d"
  cp "$exe" "$d/twophmap.exe"
  cp "$aux/helper.exe" "$d/cmd.exe"
  run_win "$d" '0,0\n0,0\n' - "$(winpath "$d/twophmap.exe")"
  grep -qxF 'cmd.exe /c wgnuplot.exe TWOPHMAP.plt'$'\r' "$d/interp.log" ||
    fail "launch without COMSPEC: interpreter command line «$(cat "$d/interp.log" 2>/dev/null)»"
  ! grep -q "launch was not" "$d/stdout" || fail "launch without COMSPEC: a launch failure was reported"
}

part_launcher() {
  echo "== Windows launcher (wgnuplot.exe) with the stand-in gnuplot"
  # The unzipped package's files in a folder on PATH before gnuplot's;
  # the stand-in gnuplot.exe records how it was started.
  need_built "$aux/gnuplot/gnuplot.exe" "built with the Windows program"
  # The prefix is shared with the other parts: no stand-in of a former run
  # in its Program Files.
  rm -rf "$WINEPREFIX/drive_c/Program Files/gnuplot"
  pkg=$work/pkg
  mkdir -p "$pkg" "$work/gnuplot/bin"
  cp "$exe" "$build/wgnuplot.exe" "$build/twophmap-points.exe" "$root/gnuplot/TWOPHMAP.plt" "$pkg/"
  cp "$aux/gnuplot/gnuplot.exe" "$work/gnuplot/bin/"
  # A gnuplot.exe in the launcher's own folder must not be taken: this one
  # (the interpreter stand-in) would leave interp.log behind.
  cp "$aux/helper.exe" "$pkg/gnuplot.exe"
  pkg_w=$(winpath "$pkg")
  sys_w='C:\windows\system32;C:\windows'
  # wlaunch NAME PATH_DIRS [NAME=VALUE...]: the default map from the folder
  # $work/wl/NAME (made empty unless it exists), through cmd.exe.
  # Now and then Wine loses a whole run (no menu on standard output, nothing
  # on standard error); such a run is made once more, with a note.
  wlaunch() {
    local d=$work/wl/$1 path=$2 try
    shift 2
    mkdir -p "$d"
    for try in 1 2; do
      (cd "$d" && rm -f stdout stderr status standin.log TWOPHMAP.out TWOPHMAP.plp &&
        printf '0,0\n0,0\n' | wine "$aux/helper.exe" --env "PATH=$path;$pkg_w;$sys_w" \
        'COMSPEC=C:\windows\system32\cmd.exe' "TW_STANDIN_LOG=$(winpath "$d")\standin.log" -TWOPHMAP_WINDOW "$@" \
        -- "$pkg_w\twophmap.exe" >stdout 2>stderr; echo $? >status) || true
      if [ -s "$d/stdout" ] || [ -s "$d/stderr" ]; then return; fi
      echo "note: launcher ${d##*/}: Wine gave no output at all (try $try)"
    done
  }
  gp_w=$(winpath "$work/gnuplot/bin")
  nowhere_w=$(winpath "$work/none")
  # want NAME ARG...: the stand-in ran once, from the case's folder, with
  # exactly these arguments; the run ended as usual, nothing was left behind.
  want() {
    local name=$1 d=$work/wl/$1 i=0
    shift
    [ "$(cat "$d/status")" = 0 ] || fail "launcher $name: exit status $(cat "$d/status")"
    ! grep -q "launch was not" "$d/stdout" || fail "launcher $name: $(grep -a 'launch was not' "$d/stdout")"
    [ "$(grep -c '^start' "$d/standin.log" 2>/dev/null)" = 1 ] || { fail "launcher $name: gnuplot not run once"; return; }
    grep -qxF "cwd=$(winpath "$d")" "$d/standin.log" || fail "launcher $name: $(grep '^cwd=' "$d/standin.log")"
    grep -qxF "argc=$#" "$d/standin.log" || fail "launcher $name: $(grep '^argc=' "$d/standin.log")"
    for a in "$@"; do
      i=$((i + 1))
      grep -qxF "arg$i=$a" "$d/standin.log" || fail "launcher $name: argument $i is «$(grep "^arg$i=" "$d/standin.log")», want «$a»"
    done
    [ ! -e "$d/interp.log" ] || fail "launcher $name: took the gnuplot.exe in its own folder"
  }
  wlaunch empty "$gp_w"
  want empty -e pts_present=0 "$pkg_w\TWOPHMAP.plt"
  [ ! -e "$work/wl/empty/TWOPHMAP.pts" ] || fail "launcher empty: left a TWOPHMAP.pts behind"
  mkdir -p "$work/wl/own" "$work/wl/points"
  printf 'set print "mine"\r\n' >"$work/wl/own/TWOPHMAP.plt"
  wlaunch own "$gp_w"
  want own -e pts_present=0 TWOPHMAP.plt
  printf '0.5 0.5 P\r\n' >"$work/wl/points/TWOPHMAP.pts"
  wlaunch points "$gp_w" TWOPHMAP_WINDOW=0
  want points -e "pts_present=1; window=0" "$pkg_w\TWOPHMAP.plt"
  # twophmap-points.exe listed the point, with the bytes of the Linux build.
  [ "$(cat "$work/wl/points/TWOPHMAP.reg" 2>/dev/null)" = \
    "  5.000000E-01  5.000000E-01  bouchons                       P" ] ||
    fail "launcher points: TWOPHMAP.reg holds «$(cat "$work/wl/points/TWOPHMAP.reg" 2>/dev/null)»"
  wlaunch missing "$nowhere_w"
  tail -c 47 "$work/wl/missing/stdout" | grep -qF "$msg  1"$'\r' ||
    fail "launcher missing: standard output ends in «$(tail -c 47 "$work/wl/missing/stdout")»"
  grep -q "gnuplot.exe introuvable" "$work/wl/missing/stdout" "$work/wl/missing/stderr" ||
    fail "launcher missing: it did not say that gnuplot is missing"
  [ ! -e "$work/wl/missing/interp.log" ] || fail "launcher missing: took the gnuplot.exe in its own folder"
  # Wine sets ProgramFiles itself: the stand-in goes to the prefix's own.
  mkdir -p "$WINEPREFIX/drive_c/Program Files/gnuplot/bin"
  cp "$aux/gnuplot/gnuplot.exe" "$WINEPREFIX/drive_c/Program Files/gnuplot/bin/"
  wlaunch program_files "$nowhere_w"
  want program_files -e pts_present=0 "$pkg_w\TWOPHMAP.plt"
}

part_console() {
  echo "== console in a terminal: the screens of both builds for the same typing"
  need "console screens" tmux
  "$root/tests/platform/wine/console_screen.sh" "$exe" "$posix" "$work" || fail "console screens"
}

case $part in
  compare|launch|launcher|console) "part_$part" ;;
  *) echo "wine.sh: unknown part $part" >&2; exit 2 ;;
esac
finish "wine $part"
