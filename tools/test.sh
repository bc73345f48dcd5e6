#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the failure reports
# of a build that reads the floating-point flags instead of trapping and of
# one that finds them in its own arithmetic (as on WebAssembly), the short
# fuzz runs, the Windows build under Wine, the arm64 build under qemu-user,
# the WebAssembly module under Node and its page in Chromium, and the
# packages, where their tools are present. First installs the Debian
# packages that the tests need. The script only orders the builds; the
# checks are ctest entries of the native build, one label per part.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# Every Debian package the tests use, installed when missing (with the
# packages they recommend: only wine brings the `wine` command). The README
# lists the same set.
tools/deps.sh need --recommends cmake g++ make googletest libgtest-dev libpng-dev libbenchmark-dev \
  clang libclang-rt-14-dev gnuplot-nox g++-mingw-w64-x86-64 wine wine64 \
  dpkg-dev file lintian tmux g++-aarch64-linux-gnu qemu-user \
  lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 binaryen chromium
# Node.js and npm: Debian's, unless a Node.js of another origin (which brings
# its own npm and conflicts with Debian's npm package) is already there.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  tools/deps.sh need nodejs npm
fi

. tools/missing.sh
# Marks every process this run starts, so that what it leaves behind can be
# told from what others run on the machine.
export TW_TEST_RUN="$$.$(date +%s)"

# The other builds are checked from the native one, each under its label
# (tests/platform/platform.cmake): `ctest --test-dir build -L wine` reruns
# the Windows checks once build-win/ is built.
platform_builds=(-DTW_FLAGS_BUILD="$PWD/build-flags" -DTW_SOFT_BUILD="$PWD/build-soft" -DTW_WINDOWS_BUILD="$PWD/build-win"
  -DTW_ARM64_BUILD="$PWD/build-arm64" -DTW_WASM_BUILD="$PWD/build-wasm" -DTW_PACKAGES_DIR="$PWD/dist")
platform() {  # platform LABEL: the checks of that label
  ctest --test-dir build --output-on-failure -L "^$1\$"
}

echo "== build and test (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_TESTS=ON "${platform_builds[@]}" >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" -LE platform

echo "== build and test with sanitizers (build-san/)"
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DTW_TESTS=ON -DTW_SANITIZE=ON -DTW_BENCH=OFF >/dev/null
cmake --build build-san -j"$jobs"
ctest --test-dir build-san --output-on-failure -j"$jobs"

echo "== floating-point failures from the flags, not traps (build-flags/): the same reports"
cmake -S . -B build-flags -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_FP_FLAGS=ON -DTW_TESTS=ON -DTW_BENCH=OFF >/dev/null
cmake --build build-flags -j"$jobs" --target twophmap failure_test map_test format_test
platform flags

echo "== floating-point failures found by the program itself, no traps or flags (build-soft/): the same reports"
cmake -S . -B build-soft -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_FP_SOFT=ON -DTW_TESTS=ON -DTW_BENCH=OFF >/dev/null
cmake --build build-soft -j"$jobs" --target twophmap failure_test failure_position_test fpenv_test
platform soft

echo "== short fuzz runs"
if ! command -v clang++ >/dev/null 2>&1; then
  missing clang++ "fuzz runs"
elif ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  missing libclang-rt-14-dev "fuzz runs"
else
  tools/fuzz.sh "${FUZZ_SECONDS:-30}"
fi

echo "== Windows build under Wine (build-win/)"
if have_tools "Windows checks under Wine" x86_64-w64-mingw32-g++; then
  cmake --preset windows >/dev/null
  cmake --build build-win -j"$jobs"
  platform wine
fi

echo "== arm64 build under qemu-user (build-arm64/)"
if have_tools "arm64 checks under qemu-user" aarch64-linux-gnu-g++; then
  cmake --preset arm64 >/dev/null
  cmake --build build-arm64 -j"$jobs"
  platform arm64
fi

echo "== WebAssembly module under Node (build-wasm/)"
wasm_libs=(/usr/lib/wasm32-wasi/libc.a /usr/lib/wasm32-wasi/libc++.a)
if have_tools "WebAssembly module under Node" clang++-14 wasm-ld-14 node; then
  if ! ls "${wasm_libs[@]}" >/dev/null 2>&1; then
    missing "wasi-libc and libc++-14-dev-wasm32" "WebAssembly module under Node"
  else
    cmake --preset wasm >/dev/null
    cmake --build build-wasm -j"$jobs"
    platform wasm

    echo "== the browser page (build-wasm/twophmap.html)"
    # The web target installs the page's npm packages from the lock file.
    if have_tools "the page's tests in Chromium" npm chromium; then
      cmake --build build-wasm -j"$jobs" --target web
      platform web
    fi
  fi
fi

echo "== packages: .deb, .tar.gz (amd64, arm64), install, Windows .zip"
if have_tools "package checks" cpack dpkg-deb dpkg-shlibdeps file lintian gnuplot; then
  tools/package.sh >/dev/null
  platform packages
fi

# The Wine servers of the checks end with them: none may be left.
. tools/wine_stop.sh
left=$(wine_pids "TW_TEST_RUN=$TW_TEST_RUN")
if [ -n "$left" ]; then
  echo "error: Wine processes of the tests still running: $(echo $left)" >&2
  exit 1
fi
