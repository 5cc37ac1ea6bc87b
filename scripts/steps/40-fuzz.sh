#!/usr/bin/env bash
# Bounded fuzzing: builds the fuzz preset once, then runs each libFuzzer target for a fixed
# time on seeds from fuzz/seeds, the test fixtures (the real documents among them) and the
# examples; WP4_CORPUS_DIR names a further folder of documents to seed from, WP4_FUZZ_SECONDS
# the time of each, WP4_FUZZ_TARGETS which to run (default "module state interface writers").
# A crash stops the step; its input is left in build/fuzz/artifacts/ and belongs, once fixed,
# in tests/fixtures/fuzz/<target>/, where the test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WP4_FUZZ_SECONDS:-60}
corpus_dir=${WP4_CORPUS_DIR:-}
build=build/fuzz

start=$(date +%s)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
echo "fuzz: built in $(($(date +%s) - start)) s"

# The state a new document starts from, as the 692 bytes VwSetData takes: margins 1440 and
# 10800, line height 240, single spacing, 24 half-points, decimal stops on '.'.
starting_state() {
  printf '\xa0\x05\0\0\x30\x2a\0\0'
  head -c 12 /dev/zero
  printf '\xf0\0\x02\0\x18\0.'
  head -c 665 /dev/zero
}

# Seeds in the input layout of each target: the module's inputs begin with four bytes for the
# host's setup (all 0: a plain host), the random-state target's with the length of the host's
# script (0) and the state; the writers' inputs are documents as they are. The interface
# target's inputs are scripts of calls: it has seeds of its own only.
prefix_for() {
  case "$1" in
    module) printf '\0\0\0\0' ;;
    state) printf '\0' && starting_state ;;
    *) ;;
  esac
}
make_seeds() {
  local target=$1 seeds=$build/seeds/$1 file n=0
  rm -rf "$seeds"
  mkdir -p "$seeds"
  find "fuzz/seeds/$target" "tests/fixtures/fuzz/$target" -type f -exec cp {} "$seeds"/ \; \
    2>/dev/null || true
  if [ "$target" != interface ]; then
    while IFS= read -r -d '' file; do
      { prefix_for "$target"; cat "$file"; } >"$seeds/doc-$((n += 1))"
    done < <(find ${corpus_dir:+"$corpus_dir"} tests/fixtures examples -type f \( -name '*.wp' -o -name '*.wp4' \) -print0 2>/dev/null)
  fi
  echo "$seeds"
}

# Inputs are in run-length form (fuzz/run_length.h), which reaches long repetitions cheaply;
# the longest input a mutation may grow to still matters for what the form does not cover.
# An expanded input can take a thousand times as long as a short one: the schedule favours
# the quick ones, or a minute would be spent on a few dozen long runs.
max_len_for() {
  case "$1" in
    interface) echo 65536 ;;
    *) echo 262144 ;;
  esac
}
# Seconds an input may take: the writers convert a run of 512 KB (a run of malformed codes,
# each a read of its own, traced twice, takes a few seconds under the sanitizers).
timeout_for() {
  case "$1" in
    writers) echo 30 ;;
    *) echo 10 ;;
  esac
}

status=0
for target in ${WP4_FUZZ_TARGETS:-module state interface writers}; do
  binary=$build/bin/fuzz_$target
  [ -x "$binary" ] || continue
  seeds=$(make_seeds "$target")
  work=$build/corpus/$target
  artifacts=$build/artifacts/$target/
  mkdir -p "$work" "$artifacts"
  log=$build/fuzz_$target.log
  set +e
  "$binary" -max_total_time="$seconds" -timeout="$(timeout_for "$target")" -rss_limit_mb=2048 \
    -max_len="$(max_len_for "$target")" -entropic_scale_per_exec_time=1 \
    -dict=fuzz/wp4.dict -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$work" "$seeds" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  echo "fuzz_$target: ${runs:-?} executions in ${seconds} s (${speed:-?}/s), ${cov:-cov: ?}, corpus $(ls "$work" | wc -l) inputs"
  if [ $rc -ne 0 ]; then
    grep -E 'broken guarantee|broken contract|broken output|ERROR|runtime error|SUMMARY' "$log" | head -5 || true
    echo "fuzz_$target: crash; input in $artifacts (add it to tests/fixtures/fuzz/$target/)" >&2
    status=1
  fi
done
exit $status
