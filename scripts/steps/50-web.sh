#!/usr/bin/env bash
# The browser's converter: builds the wasm preset (the WebAssembly module and the page, in
# build/wasm/site) and runs the filter's tests under node; then the browser test, Debian's
# Chromium headless against the page served from 127.0.0.1, which compares what the page shows
# and downloads with the release build's wp4conv; then prints the module's size and its speed
# in the browser as a ratio to the command line's. Each part is bounded in time. The test
# writes its screenshots over the README's (web/screenshots/), so that they show the page as
# it is.
# Needs: release-build fetch
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
jobs=$(nproc)

scripts/deps.sh web
scripts/fetch.sh >/dev/null
cmake --preset wasm >/dev/null
timeout 900 cmake --build --preset wasm -j "$jobs"
timeout 300 ctest --preset wasm
built=$((SECONDS - start))

# The native converter the page is compared with, and the generator of the 20 MB document.
linux_build=${WP4_LINUX_BUILD:-build/release}
[ -f "$linux_build/CMakeCache.txt" ] || cmake --preset release >/dev/null
timeout 900 cmake --build "$linux_build" --target wp4conv wp4gen -j "$jobs" >/dev/null
export WP4CONV=$PWD/$linux_build/bin/wp4conv WP4GEN=$PWD/$linux_build/bin/wp4gen
export WP4_SITE=$PWD/build/wasm/site

WP4_SCREENSHOT_DIR=$PWD/web/screenshots timeout 600 node --test web/tests/

big=build/wasm/speed-20m.wp
[ -f "$big" ] || "$WP4GEN" --size 20M -o "$big"
timeout 300 node web/speed.mjs "$big" text html docx
echo "web: built in ${built} s, tested in $((SECONDS - start - built)) s"
