#!/usr/bin/env bash
# Fetches what the builds and tests download, so that a registry that cannot be reached shows
# at once rather than after the long builds: zlib's source from the Debian archive apt reads
# (scripts/fetch-zlib-source.sh), for the WebAssembly build, and the browser test's npm
# packages (web/package-lock.json) from the npm registry. Does nothing for what is already
# there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/fetch-zlib-source.sh
# npm ci leaves node_modules/.package-lock.json, newer than the lock file it installed.
installed=web/node_modules/.package-lock.json
if [ ! -f "$installed" ] || [ web/package-lock.json -nt "$installed" ]; then
  (cd web && timeout 300 npm ci --no-audit --no-fund --loglevel=error)
  echo "fetch: the browser test's npm packages in web/node_modules"
fi
