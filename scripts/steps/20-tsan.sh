#!/usr/bin/env bash
# ThreadSanitizer: builds the tsan preset's test program (and what it links, nothing more) and
# runs the Concurrent tests, where separate instances read on separate threads at once.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target wp4filter_tests -j "$(nproc)" >/dev/null
built=$(($(date +%s) - start))
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan --no-tests=error
echo "tsan: built in ${built} s, ran in $(($(date +%s) - start - built)) s"
