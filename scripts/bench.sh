#!/usr/bin/env bash
# Builds the release preset and runs the benchmark: bytes per second of the filter and of
# wp4conv on one generated document, then a table of each figure as a ratio to the floor of
# the design. Arguments go to wp4bench (--size=64M, --seed=2, --benchmark_repetitions=9, ...).
# WP4_BENCH_BUILD_DIR builds somewhere other than build/release.
# `scripts/bench.sh --dask [ARGS]` compares wp4conv.dask on a LocalCluster of 4 workers with
# wp4conv -r -j 4 instead (bench/dask_bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --dask ]; then
  shift
  exec bench/dask_bench.sh "$@"
fi
scripts/deps.sh bench
build=${WP4_BENCH_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target wp4bench
exec "$build/bin/wp4bench" "$@"
