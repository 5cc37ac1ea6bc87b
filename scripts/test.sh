#!/usr/bin/env bash
# Builds each variant once and runs every test: the release suite, the whole suite under
# AddressSanitizer and UBSan, then each extra step in scripts/steps/ (in name order).
# `scripts/test.sh quick` runs the release suite alone. Each first installs what it uses
# (scripts/deps.sh test or quick).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-all}
case "$mode" in
  all) scripts/deps.sh test ;;
  quick) scripts/deps.sh quick ;;
  *)
    echo "usage: scripts/test.sh [quick]" >&2
    exit 64
    ;;
esac
jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"
if [ "$mode" = quick ]; then
  echo "release suite passed"
  exit 0
fi
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
for step in scripts/steps/*.sh; do
  [ -e "$step" ] || continue
  echo "== ${step##*/}"
  bash "$step"
done
echo "all tests passed"
