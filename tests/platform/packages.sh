#!/usr/bin/env bash
# The packages that tools/package.sh built into dist/, tried as a user would,
# installing nothing on the machine; one part per ctest entry (label
# packages):
#   deb      the .deb: its Depends, lintian without an error, and the program
#            unpacked with dpkg-deb -x run from an empty folder (PNG drawn by
#            gnuplot)
#   tgz      the .tar.gz unpacked elsewhere, reached through links in
#            another folder
#   install  cmake --install of the package build to a temporary prefix, run
#            with only that bin on PATH
#   arm64    the arm64 .deb and .tar.gz checked the same way, their program
#            run under qemu-user, giving the x86-64 .deb's files
#   zip      the Windows .zip unpacked and twophmap.exe run under Wine from
#            an empty folder, the unzipped one on PATH: the same files as the
#            Linux program's, and its launcher wgnuplot.exe runs gnuplot (a
#            stand-in) on the script beside it, after twophmap-points has
#            listed the operating points
#
#   tests/platform/packages.sh PART DIST PACKAGE_BUILD WINDOWS_BUILD
set -euo pipefail
. "$(dirname "$0")/lib.sh"
part=$1 dist=$2 pkg_build=$3 win_build=$4
need "package checks" cmake dpkg-deb file gnuplot
need_built "$dist" "tools/package.sh builds the packages"
make_work pkg
. "$root/tools/wine_stop.sh"
cleanup_more() { wine_stop; }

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

# reference: the x86-64 .deb's program run as in part deb, into $work/deb-run.
reference() {
  mkdir -p "$work/deb-root"
  dpkg-deb -x "$(ls "$dist"/*_amd64.deb)" "$work/deb-root"
  run_map deb-run "$work/deb-root/usr/bin"
}

part_deb() {
  need "the .deb's check" lintian
  check_deb deb "$(ls "$dist"/*_amd64.deb)" "$work/deb-root"
  run_map deb-run "$work/deb-root/usr/bin"
}

part_tgz() {
  local tgz
  tgz=$(ls "$dist"/*-linux-x86_64.tar.gz)
  echo "== $tgz"
  mkdir -p "$work/opt" "$work/links"
  tar -xzf "$tgz" -C "$work/opt"
  ln -s "$work"/opt/*/bin/twophmap "$work"/opt/*/bin/wgnuplot.exe "$work/links/"
  run_map tgz-run "$work/links"
}

part_install() {
  echo "== cmake --install"
  need_built "$pkg_build/CMakeCache.txt" "tools/package.sh makes the package build"
  cmake --install "$pkg_build" --prefix "$work/prefix" >/dev/null
  run_map install-run "$work/prefix/bin"
}

part_arm64() {
  local deb tgz f qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
  need "the arm64 packages under qemu-user" lintian qemu-aarch64
  deb=$(ls "$dist"/*_arm64.deb 2>/dev/null || true)
  [ -n "$deb" ] || { missing "an arm64 .deb in $dist" "the arm64 packages"; exit 77; }
  reference
  check_deb "arm64 deb" "$deb" "$work/deb-arm64"
  [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "arm64 deb: Architecture $(dpkg-deb -f "$deb" Architecture)"
  file "$work/deb-arm64/usr/bin/twophmap" | grep -q 'ARM aarch64' || fail "arm64 deb: the program is not an arm64 one"
  run_map deb-arm64-run "$work/deb-arm64/usr/bin" "${qemu[@]}"
  tgz=$(ls "$dist"/*-linux-aarch64.tar.gz)
  echo "== $tgz"
  mkdir -p "$work/opt-arm64" "$work/links-arm64"
  tar -xzf "$tgz" -C "$work/opt-arm64"
  ln -s "$work"/opt-arm64/*/bin/twophmap "$work"/opt-arm64/*/bin/wgnuplot.exe "$work/links-arm64/"
  run_map tgz-arm64-run "$work/links-arm64" "${qemu[@]}"
  for f in TWOPHMAP.out TWOPHMAP.plp stdout; do
    cmp -s "$work/deb-arm64-run/$f" "$work/deb-run/$f" || fail "arm64 deb: $f differs from the x86-64 program's"
  done
}

part_zip() {
  local zip z listing z_w run_w gp_w f tools=$win_build/wine
  need "the Windows .zip under Wine" wine wineboot winepath
  zip=$(ls "$dist"/*.zip 2>/dev/null || true)
  [ -n "$zip" ] || { missing "a Windows .zip in $dist" "the Windows .zip under Wine"; exit 77; }
  # The helper sets the variables inside Wine; gnuplot is a stand-in that
  # records how it was started (both built with the Windows program).
  need_built "$tools/helper.exe" "built with the Windows program"
  need_built "$tools/gnuplot/gnuplot.exe" "built with the Windows program"
  reference
  echo "== $zip under Wine"
  mkdir -p "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$zip")
  z=$(echo "$work"/zip/*)
  listing=$(cd "$z" && LC_ALL=C ls | tr '\n' ' ')
  [ "$listing" = "LISEZMOI.txt TWOPHMAP.plt twophmap-points.exe twophmap.exe wgnuplot.exe " ] || fail "zip: holds $listing"
  grep -q $'\r$' "$z/LISEZMOI.txt" || fail "zip: LISEZMOI.txt lacks Windows line ends"
  # A Wine prefix of its own, ended with the check.
  export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >/dev/null 2>&1 || true
  # Run from an empty folder, the unzipped one on PATH before gnuplot's, as
  # LISEZMOI.txt says.
  mkdir -p "$work/zip-run"
  printf '0.5 0.5 P\n' >"$work/zip-run/TWOPHMAP.pts"
  z_w=$(winepath -w "$z" 2>/dev/null)
  run_w=$(winepath -w "$work/zip-run" 2>/dev/null)
  gp_w=$(winepath -w "$tools/gnuplot" 2>/dev/null)
  (cd "$work/zip-run" && printf '0,0\n0,0\n' | wine "$tools/helper.exe" --env \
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
}

case $part in
  deb|tgz|install|arm64|zip) "part_$part" ;;
  *) echo "packages.sh: unknown part $part" >&2; exit 2 ;;
esac
finish "packages $part"
