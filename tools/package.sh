#!/usr/bin/env bash
# Builds the packages into dist/: the Debian package and the .tar.gz from a
# release build (build-pkg/), the same two for arm64 from a release cross
# build (build-arm64-pkg/), and the Windows .zip from the MinGW build
# (build-win/, the `windows` preset), and the browser page twophmap.html
# from the WebAssembly build (build-wasm/, the `wasm` preset).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# dpkg-shlibdeps (dpkg-dev) and file find the libraries the .deb depends on.
tools/deps.sh need make dpkg-dev file g++-mingw-w64-x86-64 g++-aarch64-linux-gnu

rm -rf dist
mkdir dist

echo "== Linux packages (build-pkg/)"
cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DTW_TESTS=OFF -DTW_BENCH=OFF >/dev/null
cmake --build build-pkg -j2
rm -rf build-pkg/packages
(cd build-pkg && cpack >/dev/null)
cp build-pkg/packages/*.deb build-pkg/packages/*.tar.gz dist/

echo "== arm64 Linux packages (build-arm64-pkg/)"
if command -v aarch64-linux-gnu-g++ >/dev/null 2>&1; then
  cmake -S . -B build-arm64-pkg -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTW_TESTS=OFF -DTW_BENCH=OFF >/dev/null
  cmake --build build-arm64-pkg -j2
  rm -rf build-arm64-pkg/packages
  (cd build-arm64-pkg && cpack >/dev/null)
  cp build-arm64-pkg/packages/*.deb build-arm64-pkg/packages/*.tar.gz dist/
elif [ "${CI:-}" = "true" ]; then
  echo "error: aarch64-linux-gnu-g++ is missing (CI must install it)" >&2
  exit 1
else
  echo "skipped: the arm64 packages (aarch64-linux-gnu-g++ not installed)"
fi

echo "== Windows package (build-win/)"
if command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1; then
  cmake --preset windows >/dev/null
  cmake --build build-win -j2
  rm -rf build-win/packages
  (cd build-win && cpack >/dev/null)
  cp build-win/packages/*.zip dist/
elif [ "${CI:-}" = "true" ]; then
  echo "error: x86_64-w64-mingw32-g++ is missing (CI must install it)" >&2
  exit 1
else
  echo "skipped: the Windows .zip (x86_64-w64-mingw32-g++ not installed)"
fi
echo "== browser page (build-wasm/)"
if ! grep -q '"name": "wasm"' CMakePresets.json; then
  echo "skipped: the browser page (no wasm preset in this tree)"
elif command -v clang++-14 >/dev/null 2>&1 && command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  cmake --preset wasm >/dev/null
  cmake --build build-wasm -j2 --target web
  cp build-wasm/twophmap.html dist/
elif [ "${CI:-}" = "true" ]; then
  echo "error: clang++-14, node or npm is missing (CI must install them)" >&2
  exit 1
else
  echo "skipped: the browser page (clang++-14, node or npm not installed)"
fi
ls -l "$root/dist"
