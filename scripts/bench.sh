#!/usr/bin/env bash
# Builds the release preset and runs the benchmark: wp4conv on 64 MiB of the real mix, each
# format beside its I/O floor and its design floor and as a ratio to text, the module's own
# speed, the peers, and the table of targets (bench/README.md says what each figure is).
# Arguments go to wp4bench (--size=1G, --seed=2, --baseline=OTHER/wp4conv, --small-docs,
# --benchmark_repetitions=9, ...). With --deflate first it measures the deflate libraries
# instead, on the word/document.xml of that document's DOCX.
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
cmake --build "$build" -j "$(nproc)" --target wp4bench wp4gen
if [ "${1:-}" = --deflate ]; then
  shift
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  "$build/bin/wp4gen" --size 64M --seed 1 --real-mix tests/fixtures/corpus/cc0-sample-42.wp \
    -o "$scratch/real.wp"
  "$build/bin/wp4conv" -q -t docx -o "$scratch/real.docx" "$scratch/real.wp"
  /usr/bin/python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[2], "wb") as out:
    out.write(z.read("word/document.xml"))' "$scratch/real.docx" "$scratch/document.xml"
  rm -f "$scratch/real.wp" "$scratch/real.docx"
  "$build/bin/wp4bench" --deflate="$scratch/document.xml" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true "$@"
  exit
fi
exec "$build/bin/wp4bench" "$@"
