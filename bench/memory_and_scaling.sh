#!/usr/bin/env bash
# Peak memory of wp4conv on small and very large documents of the real mix (the real sample
# document and generated chapters, as the benchmark's), against the 8 MiB it must stay under,
# and its throughput with 1 to N workers on many documents. Not part of the test suite; run it
# on a quiet machine:
#   bench/memory_and_scaling.sh [BUILD_DIR]        (default build/release, already built)
# Documents are generated into a scratch directory under BUILD_DIR and removed at the end.
# RUNS (default 5) sets the runs per worker count; JOBS (default "1 2 4 8 ... nproc") the
# worker counts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
gen=$build/bin/wp4gen
conv=$build/bin/wp4conv
for tool in "$gen" "$conv" /usr/bin/time; do
  [ -x "$tool" ] || { echo "missing $tool (build the release preset first)" >&2; exit 1; }
done
runs=${RUNS:-5}
cores=$(nproc)
if [ -z "${JOBS:-}" ]; then
  JOBS="1"
  for n in 2 4 8 12 16 24 32 48 64; do [ "$n" -lt "$cores" ] && JOBS="$JOBS $n"; done
  JOBS="$JOBS $cores"
fi

scratch=$(mktemp -d "$build/scratch-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
need_kb=$((1024 * 1024 + 2 * 1024 * 1024))  # the 1 GB document, the documents of the curve, outputs
free_kb=$(df -Pk "$scratch" | awk 'NR == 2 {print $4}')
if [ "$free_kb" -lt "$need_kb" ]; then
  echo "need about 3 GB free under $build, have $((free_kb / 1024)) MB" >&2
  exit 1
fi

sample=tests/fixtures/corpus/cc0-sample-42.wp
limit_kb=$((8 * 1024))
echo "== peak memory (maximum resident set), wp4conv -t FORMAT DOC > /dev/null, real mix"
printf '%-8s %10s %10s %10s\n' format 1MB 64MB 1GB
for size in 1M 64M 1G; do
  "$gen" --size "$size" --seed 1 --real-mix "$sample" -o "$scratch/$size.wp"
done
over=""
for format in text html markdown rtf docx odt layout pdf; do
  row=()
  for size in 1M 64M 1G; do
    kb=$(/usr/bin/time -f %M "$conv" -q -t "$format" "$scratch/$size.wp" 2>&1 >/dev/null | tail -1)
    row+=("$kb")
  done
  printf '%-8s %8s KB %8s KB %8s KB   (spread %d KB)\n' "$format" "${row[@]}" \
    $(($(printf '%s\n' "${row[@]}" | sort -n | tail -1) - $(printf '%s\n' "${row[@]}" | sort -n | head -1)))
  for kb in "${row[@]}"; do [ "$kb" -le "$limit_kb" ] || over="$over $format"; done
done
if [ -n "$over" ]; then
  echo "over 8 MiB:$over"
else
  echo "every format under 8 MiB"
fi
rm -f "$scratch"/*.wp

# 120 documents of 8 MB: every worker count up to 15 that divides 120 gets equal shares.
echo "== wp4conv -t text -j N on 120 documents of 8 MB ($runs runs each; wall seconds)"
mkdir -p "$scratch/docs"
for i in $(seq 1 120); do "$gen" --size 8M --seed "$i" -o "$scratch/docs/doc$i.wp"; done
docs=("$scratch"/docs/*.wp)
printf '%4s %9s %9s %9s %10s %10s\n' N best median 'MB/s' speedup 'vs 0.8N'
base=""
for n in $JOBS; do
  times=()
  for run in $(seq 1 "$runs"); do
    rm -rf "$scratch/out"
    t=$( { /usr/bin/time -f %e "$conv" -q -t text -j "$n" -d "$scratch/out" "${docs[@]}" \
          >/dev/null; } 2>&1 | tail -1)
    times+=("$t")
  done
  sorted=($(printf '%s\n' "${times[@]}" | sort -g))
  best=${sorted[0]}
  median=${sorted[$((runs / 2))]}
  [ -z "$base" ] && base=$median
  awk -v n="$n" -v best="$best" -v median="$median" -v base="$base" 'BEGIN {
    speedup = base / median
    printf "%4d %9.3f %9.3f %9.1f %9.2fx %10.2f\n", n, best, median, 120 * 8 * 1.048576 / median,
      speedup, speedup / (0.8 * n)
  }'
done

# The machine's own ceiling under its present load: nproc separate single-worker processes,
# each on its share of the same documents.
times=()
for run in $(seq 1 "$runs"); do
  rm -rf "$scratch/out"
  start=$(date +%s.%N)
  for ((w = 0; w < cores; ++w)); do
    share=()
    for ((i = w; i < ${#docs[@]}; i += cores)); do share+=("${docs[$i]}"); done
    "$conv" -q -t text -j 1 -d "$scratch/out/$w" "${share[@]}" >/dev/null &
  done
  wait
  end=$(date +%s.%N)
  times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')")
done
sorted=($(printf '%s\n' "${times[@]}" | sort -g))
awk -v n="$cores" -v best="${sorted[0]}" -v median="${sorted[$((runs / 2))]}" -v base="$base" 'BEGIN {
  printf "%d separate processes: best %.3f s, median %.3f s, %.2fx\n", n, best, median,
    base / median
}'
echo "load average now: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$scratch/out"
