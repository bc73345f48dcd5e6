#!/usr/bin/env bash
# Builds the packages (tools/package.sh) and tries them as a user would,
# installing nothing on the machine:
# - the .deb: its Depends, lintian without an error, and the program
#   unpacked with dpkg-deb -x run from an empty folder (PNG drawn by gnuplot);
# - the .tar.gz unpacked elsewhere, reached through links in another folder;
# - cmake --install to a temporary prefix, run with only that bin on PATH;
# - the arm64 .deb and .tar.gz checked the same way, their program run
#   under qemu-user;
# - the Windows .zip unpacked and twophmap.exe run under Wine from an empty
#   folder, the unzipped one on PATH: the same files as the Linux program's,
#   and its launcher wgnuplot.exe runs gnuplot (a stand-in) on the script
#   beside it, after twophmap-points has listed the operating points.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

. tools/missing.sh
have_tools "package tests" cmake cpack dpkg-deb dpkg-shlibdeps file lintian gnuplot || exit 0

tools/package.sh >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/twophmap-pkg.XXXXXX")
. tools/wine_stop.sh
cleanup() {
  wine_stop
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
sys_path=/usr/local/bin:/usr/bin:/bin

# run_map NAME BIN_DIR [RUNNER...]: the default map from an empty folder,
# with only BIN_DIR and the system folders on PATH; the folder is $work/NAME.
# With a RUNNER (an emulator) BIN_DIR/twophmap is run through it; without
# one the folder holds an operating point, which the launcher must have
# twophmap-points list.
run_map() {
  local d=$work/$1 bin=$2 program=twophmap
  shift 2
  [ $# -eq 0 ] || program=$bin/twophmap
  mkdir -p "$d"
  [ $# -ne 0 ] || printf '0.5 0.5 P\n' >"$d/TWOPHMAP.pts"
  (cd "$d" && printf '0,0\n0,0\n' |
    env -u COMSPEC -u DISPLAY -u WAYLAND_DISPLAY -u TWOPHMAP_WINDOW PATH="$bin:$sys_path" \
      "$@" "$program" >stdout 2>stderr; echo $? >status) || true
  [ "$(cat "$d/status")" = 0 ] || fail "$1: exit status $(cat "$d/status")"
  ! grep -q "launch was not successful" "$d/stdout" || fail "$1: $(grep -a "launch was not" "$d/stdout")"
  if [ $# -eq 0 ] && ! grep -q '  bouchons  ' "$d/TWOPHMAP.reg" 2>/dev/null; then
    fail "$1: the operating point was not listed in TWOPHMAP.reg"
  fi
  if [ ! -f "$d/TWOPHMAP.png" ]; then
    fail "$1: no TWOPHMAP.png"
    sed 's/^/    /' "$d/stderr"
  else
    file "$d/TWOPHMAP.png" | grep -q "PNG image data, 960 x 720" ||
      fail "$1: TWOPHMAP.png is not the map: $(file -b "$d/TWOPHMAP.png")"
  fi
}

# check_deb LABEL DEB DIR: the .deb's Depends, lintian, and its files,
# unpacked into DIR.
check_deb() {
  local label=$1 deb=$2 dir=$3 depends f lint_status=0
  echo "== $deb"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "   Depends: $depends"
  case "$depends" in
    "gnuplot-nox | gnuplot-qt | gnuplot-x11 | gnuplot, "*libc6*) ;;
    *) fail "$label: Depends should offer gnuplot's variants, then the libraries found" ;;
  esac
  # A lintian that cannot run prints no E: line either: its status counts too
  # (1: lintian failed, 2: errors found or nothing it could read).
  lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || lint_status=$?
  sed 's/^/   lintian: /' "$work/lintian.txt"
  [ "$lint_status" = 0 ] || fail "$label: lintian ended with status $lint_status"
  ! grep -q -e '^E:' -e '^Skipping' -e 'No packages selected' "$work/lintian.txt" ||
    fail "$label: lintian reports errors or did not check the package"
  dpkg-deb -x "$deb" "$dir"
  for f in usr/bin/twophmap usr/bin/wgnuplot.exe usr/bin/twophmap-points usr/share/twophmap/TWOPHMAP.plt \
      usr/share/man/man1/twophmap.1.gz usr/share/doc/twophmap/README.md \
      usr/share/doc/twophmap/copyright usr/share/doc/twophmap/changelog.Debian.gz; do
    [ -e "$dir/$f" ] || fail "$label: no $f"
  done
}

check_deb deb "$(ls dist/*_amd64.deb)" "$work/deb-root"
run_map deb-run "$work/deb-root/usr/bin"

tgz=$(ls dist/*-linux-x86_64.tar.gz)
echo "== $tgz"
mkdir -p "$work/opt" "$work/links"
tar -xzf "$tgz" -C "$work/opt"
ln -s "$work"/opt/*/bin/twophmap "$work"/opt/*/bin/wgnuplot.exe "$work/links/"
run_map tgz-run "$work/links"

echo "== cmake --install"
cmake --install build-pkg --prefix "$work/prefix" >/dev/null
run_map install-run "$work/prefix/bin"

deb=$(ls dist/*_arm64.deb 2>/dev/null || true)
if [ -z "$deb" ]; then
  [ "${CI:-}" != "true" ] || fail "no arm64 .deb"
elif ! command -v qemu-aarch64 >/dev/null 2>&1; then
  [ "${CI:-}" != "true" ] || fail "qemu-aarch64 is missing (CI must install qemu-user)"
  echo "skipped: the arm64 packages under qemu-user (qemu-user not installed)"
else
  qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
  check_deb "arm64 deb" "$deb" "$work/deb-arm64"
  [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "arm64 deb: Architecture $(dpkg-deb -f "$deb" Architecture)"
  file "$work/deb-arm64/usr/bin/twophmap" | grep -q 'ARM aarch64' || fail "arm64 deb: the program is not an arm64 one"
  run_map deb-arm64-run "$work/deb-arm64/usr/bin" "${qemu[@]}"
  tgz=$(ls dist/*-linux-aarch64.tar.gz)
  echo "== $tgz"
  mkdir -p "$work/opt-arm64" "$work/links-arm64"
  tar -xzf "$tgz" -C "$work/opt-arm64"
  ln -s "$work"/opt-arm64/*/bin/twophmap "$work"/opt-arm64/*/bin/wgnuplot.exe "$work/links-arm64/"
  run_map tgz-arm64-run "$work/links-arm64" "${qemu[@]}"
  for f in TWOPHMAP.out TWOPHMAP.plp stdout; do
    cmp -s "$work/deb-arm64-run/$f" "$work/deb-run/$f" || fail "arm64 deb: $f differs from the x86-64 program's"
  done
fi

zip=$(ls dist/*.zip 2>/dev/null || true)
if [ -z "$zip" ]; then
  [ "${CI:-}" != "true" ] || fail "no Windows .zip"
elif ! command -v wine >/dev/null 2>&1; then
  [ "${CI:-}" != "true" ] || fail "wine is missing (CI must install it)"
  echo "skipped: the Windows .zip under Wine (wine not installed)"
else
  echo "== $zip under Wine"
  mkdir -p "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$root/$zip")
  z=$(echo "$work"/zip/*)
  listing=$(cd "$z" && LC_ALL=C ls | tr '\n' ' ')
  [ "$listing" = "LISEZMOI.txt TWOPHMAP.plt twophmap-points.exe twophmap.exe wgnuplot.exe " ] || fail "zip: holds $listing"
  grep -q $'\r$' "$z/LISEZMOI.txt" || fail "zip: LISEZMOI.txt lacks Windows line ends"
  export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >/dev/null 2>&1 || true
  # Run from an empty folder, the unzipped one on PATH before gnuplot's, as
  # LISEZMOI.txt says; gnuplot is a stand-in that records how it was started
  # (tests/platform/wine/helper.exe sets the variables inside Wine).
  mkdir -p "$work/win-tools/gnuplot" "$work/zip-run"
  printf '0.5 0.5 P\n' >"$work/zip-run/TWOPHMAP.pts"
  x86_64-w64-mingw32-g++ -O2 -static tests/platform/wine/helper.cpp -o "$work/win-tools/helper.exe"
  x86_64-w64-mingw32-g++ -O2 -static tests/standin/gnuplot_standin.cpp -o "$work/win-tools/gnuplot/gnuplot.exe"
  z_w=$(winepath -w "$z" 2>/dev/null)
  run_w=$(winepath -w "$work/zip-run" 2>/dev/null)
  gp_w=$(winepath -w "$work/win-tools/gnuplot" 2>/dev/null)
  (cd "$work/zip-run" && printf '0,0\n0,0\n' | wine "$work/win-tools/helper.exe" --env \
    "PATH=$z_w;$gp_w;C:\\windows\\system32;C:\\windows" 'COMSPEC=C:\windows\system32\cmd.exe' \
    "TW_STANDIN_LOG=$(winepath -w "$work" 2>/dev/null)\\standin.log" -- "$z_w\\twophmap.exe" >"$work/zip.out" 2>"$work/zip.err") ||
    fail "zip: twophmap.exe failed"
  ! grep -q "launch was not" "$work/zip.out" || fail "zip: $(grep -a 'launch was not' "$work/zip.out")"
  grep -qxF "cwd=$run_w" "$work/standin.log" || fail "zip: gnuplot did not run in the working folder"
  grep -qxF "arg3=$z_w\\TWOPHMAP.plt" "$work/standin.log" ||
    fail "zip: gnuplot did not run on the script beside the launcher: $(grep '^arg' "$work/standin.log" | tr '\n' ' ')"
  grep -qxF "arg2=pts_present=1" "$work/standin.log" || fail "zip: the launcher did not have the points read"
  for f in TWOPHMAP.out TWOPHMAP.plp TWOPHMAP.reg; do
    cmp -s "$work/zip-run/$f" "$work/deb-run/$f" || fail "zip: $f differs from the Linux program's"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "package tests: $failures failure(s)"
  exit 1
fi
echo "package tests: all passed"
