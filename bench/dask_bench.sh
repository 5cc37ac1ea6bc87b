#!/usr/bin/env bash
# Dask beside the command line (bench/dask_bench.py): builds the release preset, installs the
# Python package into build/python-venv from that build, and runs the comparison. Arguments go
# to dask_bench.py (--docs=N, --to=FORMAT, --runs=N).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh python
build=${WP4_BENCH_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target wp4conv wp4gen wp4conv_library wp4filter
venv=build/python-venv
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
WP4CONV_BUILD_DIR="$build" "$venv/bin/pip" install --quiet --no-index --no-build-isolation .
cd build
exec "../$venv/bin/python" ../bench/dask_bench.py "../$build/bin/wp4conv" "../$build/bin/wp4gen" \
  dask-bench "$@"
