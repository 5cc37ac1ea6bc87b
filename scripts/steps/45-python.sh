#!/usr/bin/env bash
# The Python package (python/) as a user installs it: `pip install .` offline into a fresh
# virtual environment of Debian's Python, which builds the converter's library from this tree;
# then its pytest suite, the Dask tests on a LocalCluster among them, compared with the
# release build's wp4conv.
# Needs: release-build
set -euo pipefail
cd "$(dirname "$0")/../.."
venv=build/python-venv
rm -rf "$venv" build/python-package
/usr/bin/python3 -m venv --system-site-packages "$venv"
CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) "$venv/bin/pip" install --quiet --no-index \
  --no-build-isolation .
# From build/: the package under test is the installed one, not python/'s sources.
cd build
WP4CONV_CLI="$PWD/release/bin/wp4conv" "../$venv/bin/python" -m pytest -p no:cacheprovider \
  ../python/tests
