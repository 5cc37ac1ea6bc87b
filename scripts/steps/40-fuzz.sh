#!/usr/bin/env bash
# Bounded fuzzing: builds the fuzz preset once, then runs each libFuzzer target for a fixed
# time on seeds from fuzz/seeds and the test fixtures (the real documents among them).
# A crash stops the step; its input is left in build/fuzz/artifacts/ and belongs, once fixed,
# in tests/fixtures/fuzz/<target>/, where the test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WP4_FUZZ_SECONDS:-60}
corpus_dir=${WP4_CORPUS_DIR:-tests/fixtures/corpus}
build=build/fuzz

start=$(date +%s)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
echo "fuzz: built in $(($(date +%s) - start)) s"

# Seeds in the input layout of each target: the module's inputs begin with four bytes for the
# host's setup (all 0: a plain host), the writers' inputs are documents as they are.
prefix_for() { case "$1" in module) printf '\0\0\0\0' ;; *) ;; esac; }
make_seeds() {
  local target=$1 seeds=$build/seeds/$1 file n=0
  rm -rf "$seeds"
  mkdir -p "$seeds"
  find "fuzz/seeds/$target" "tests/fixtures/fuzz/$target" -type f -exec cp {} "$seeds"/ \; \
    2>/dev/null || true
  while IFS= read -r -d '' file; do
    { prefix_for "$target"; cat "$file"; } >"$seeds/doc-$((n += 1))"
  done < <(find "$corpus_dir" tests/fixtures examples -type f \( -name '*.wp' -o -name '*.wp4' \) -print0 2>/dev/null)
  echo "$seeds"
}

status=0
for target in module writers; do
  binary=$build/bin/fuzz_$target
  [ -x "$binary" ] || continue
  seeds=$(make_seeds "$target")
  work=$build/corpus/$target
  artifacts=$build/artifacts/$target/
  mkdir -p "$work" "$artifacts"
  log=$build/fuzz_$target.log
  set +e
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict=fuzz/wp4.dict -print_final_stats=1 -artifact_prefix="$artifacts" \
    "$work" "$seeds" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz_$target: ${runs:-?} executions in ${seconds} s (${speed:-?}/s), corpus $(ls "$work" | wc -l) inputs"
  if [ $rc -ne 0 ]; then
    grep -E 'broken guarantee|ERROR|runtime error|SUMMARY' "$log" | head -5 || true
    echo "fuzz_$target: crash; input in $artifacts (add it to tests/fixtures/fuzz/$target/)" >&2
    status=1
  fi
done
exit $status
