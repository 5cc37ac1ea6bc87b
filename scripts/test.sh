#!/usr/bin/env bash
# Builds each variant once and runs every test: the release suite, the whole suite under
# AddressSanitizer and UBSan, then each extra step in scripts/steps/ (in name order).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
for step in scripts/steps/*.sh; do
  [ -e "$step" ] || continue
  echo "== ${step##*/}"
  bash "$step"
done
echo "all tests passed"
