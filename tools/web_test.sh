#!/usr/bin/env bash
# The browser page: builds the program for WebAssembly and the page
# (the `wasm` preset, build-wasm/twophmap.html), installs the page's npm
# packages from the lock file (npm ci) and runs the page's tests in Debian's
# Chromium, headless (web/test/page.test.mjs), against the x86-64 programs
# (build/twophmap, build/twophmap-points) on the same answers and points.
set -euo pipefail
cd "$(dirname "$0")/.."

. tools/missing.sh
have_tools "the page's tests in Chromium" node npm chromium clang++-14 || exit 0
if ! grep -q '"name": "wasm"' CMakePresets.json; then
  echo "skipped: the page's tests (no wasm preset in this tree)"
  exit 0
fi

start=$SECONDS
echo "== the page (build-wasm/twophmap.html)"
(cd web && npm ci --no-audit --no-fund --loglevel=error)
cmake --preset wasm >/dev/null
cmake --build build-wasm -j2 --target web
echo "   page: $(wc -c <build-wasm/twophmap.html) bytes, $(gzip -9c build-wasm/twophmap.html | wc -c) gzipped"

# The points program goes into the page where the build has it.
native=(twophmap)
points=0
if cmake --build build-wasm --target help | grep ' twophmap-points$' >/dev/null; then
  native+=(twophmap-points)
  points=1
fi
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j2 --target "${native[@]}" >/dev/null

echo "== the page in headless Chromium"
TW_PAGE=build-wasm/twophmap.html TW_NATIVE=build/twophmap TW_NATIVE_POINTS=build/twophmap-points TW_PAGE_POINTS=$points \
  node --test web/test/page.test.mjs
echo "   page tests in $((SECONDS - start)) s"
