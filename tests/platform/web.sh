#!/usr/bin/env bash
# The browser page (the `web` target of the wasm build, twophmap.html) in
# Debian's Chromium, headless (web/test/page.test.mjs), against the x86-64
# programs on the same answers and points (label web).
#
#   tests/platform/web.sh WASM_BUILD X86_64_PROGRAM X86_64_POINTS_PROGRAM
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$1 native=$2 native_points=$3
page=$build/twophmap.html

need "the page's tests in Chromium" node chromium
need_built "$page" "cmake --build build-wasm --target web"
need_built "$native" "the x86-64 program"
need_built "$native_points" "the x86-64 points program"
need_built "$root/web/node_modules/playwright-core" "npm ci in web/, which the web target runs"
echo "   page: $(wc -c <"$page") bytes, $(gzip -9c "$page" | wc -c) gzipped"

# The points program is in the page where the wasm build has it.
points=0
[ -e "$build/twophmap-points.wasm" ] && points=1
TW_PAGE=$page TW_NATIVE=$native TW_NATIVE_POINTS=$native_points TW_PAGE_POINTS=$points \
  node --test "$root/web/test/page.test.mjs"
