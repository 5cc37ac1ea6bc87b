#!/usr/bin/env bash
# Installs the Debian packages of one set, each set a choice of the lists in scripts/packages/:
#   build  the converter and the module (the quick start)
#   quick  build, and the release suite's (scripts/test.sh quick)
#   test   everything scripts/test.sh runs: the suites, the fuzz targets, the Windows build,
#          the browser's converter
#   web    build, and the browser's converter and its test (scripts/steps/50-web.sh)
#   python build, and the Python package and its tests (pip install ., scripts/steps/45-python.sh)
#   bench  build, and the benchmark's (scripts/bench.sh)
#   corpus bench, and the files of the identification corpus (scripts/identify-corpus.sh)
#   all    every list (the default)
# Packages already installed are left alone; nothing is asked of apt when none is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
set_name=${1:-all}
lists=scripts/packages
case "$set_name" in
  build) files=("$lists/build.txt") ;;
  quick) files=("$lists"/{build,tests}.txt) ;;
  test) files=("$lists"/{build,tests,harden,windows,web,python}.txt) ;;
  web) files=("$lists"/{build,web}.txt) ;;
  python) files=("$lists"/{build,python}.txt) ;;
  bench) files=("$lists"/{build,bench}.txt) ;;
  corpus) files=("$lists"/{build,bench,corpus}.txt) ;;
  all) files=("$lists"/*.txt) ;;
  *)
    echo "deps: no package set '$set_name' (build, quick, test, web, bench, corpus or all)" >&2
    exit 64
    ;;
esac
mapfile -t wanted < <(cat "${files[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
# The browser test runs npm. A machine with a node of its own (not Debian's, which would
# conflict with it) has its npm too; elsewhere Debian's nodejs and npm are installed.
if [[ " ${files[*]} " == *"/web.txt "* ]] && ! command -v npm >/dev/null; then
  wanted+=(nodejs npm)
fi
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "deps: missing packages (install them as root): ${missing[*]}" >&2
  exit 1
fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
