#!/usr/bin/env bash
# The Windows x64 build: cross-built with mingw-w64 and run under Wine, in a prefix of the build
# tree. Runs the module's table check, the test program and the Windows host processes.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
build=build/mingw
jobs=$(nproc)

cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"

export WINEPREFIX="$PWD/$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# One server for every program of the step, and Wine's background processes started apart
# from any output that is read.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine wineboot </dev/null >/dev/null 2>&1

ctest --preset mingw -j "$jobs"
tests=$(wine "$build/bin/wp4filter_tests.exe" --gtest_list_tests </dev/null | grep -c '^  ')

echo "windows: wp4filter.dll exports and imports checked, $tests tests passed under Wine," \
  "host processes passed ($((SECONDS - start)) s)"
