#!/usr/bin/env bash
# Builds each variant once and runs every test: installs what they use (scripts/deps.sh
# test), fetches what later steps download (scripts/fetch.sh: zlib's source, the browser
# test's npm packages) before the long builds, then the release suite, the whole suite under
# AddressSanitizer and UBSan, and each extra step in scripts/steps/ (in name order).
# `scripts/test.sh quick` installs less (scripts/deps.sh quick) and runs the release suite
# alone.
# A failed step does not stop the steps that do not need it. Each step's output is shown as it
# runs and kept in build/test-logs/STEP.log; the run ends with a table of the steps (passed,
# failed or skipped, and their time), the end of each failed step's log, and exits 1 naming
# the steps that failed.
set -uo pipefail
cd "$(dirname "$0")/.."
mode=${1:-all}
case "$mode" in
  all | quick) ;;
  *)
    echo "usage: scripts/test.sh [quick]" >&2
    exit 64
    ;;
esac
jobs=$(nproc)
logs=build/test-logs
mkdir -p "$logs"
rm -f "$logs"/*.log

names=() results=() times=()
declare -A result

# step NAME NEEDED... -- COMMAND...: runs COMMAND unless a NEEDED step did not pass.
step() {
  local name=$1 needed missing="" start status
  shift
  while [ "$1" != -- ]; do
    needed=$1
    shift
    [ "${result[$needed]:-}" = passed ] || missing+=" $needed"
  done
  shift
  names+=("$name")
  if [ -n "$missing" ]; then
    result[$name]=skipped
    results+=("skipped (needs${missing})")
    times+=("")
    echo "== $name: skipped, it needs${missing}"
    return
  fi
  echo "== $name"
  start=$SECONDS
  "$@" 2>&1 | tee "$logs/$name.log"
  status=${PIPESTATUS[0]}
  times+=("$((SECONDS - start)) s")
  if [ "$status" -eq 0 ]; then
    result[$name]=passed
    results+=(passed)
  else
    result[$name]=failed
    results+=("failed (status $status)")
  fi
}

step deps -- scripts/deps.sh "$([ "$mode" = quick ] && echo quick || echo test)"
[ "$mode" = quick ] || step fetch deps -- scripts/fetch.sh
step release-build deps -- sh -c \
  "cmake --preset release >/dev/null && cmake --build --preset release -j $jobs"
step release-tests release-build -- ctest --preset release -j "$jobs"
if [ "$mode" = all ]; then
  step asan-build deps -- sh -c "cmake --preset asan >/dev/null && cmake --build --preset asan -j $jobs"
  step asan-tests asan-build -- ctest --preset asan -j "$jobs"
  for script in scripts/steps/*.sh; do
    [ -e "$script" ] || continue
    name=${script##*/}
    name=${name%.sh}
    # A step names what else it needs on a line "# Needs: STEP...".
    needs=$(sed -n 's/^# Needs: *//p' "$script")
    # shellcheck disable=SC2086
    step "$name" deps $needs -- bash "$script"
  done
fi

echo
echo "Step              Result                          Time"
failed=()
for i in "${!names[@]}"; do
  printf '%-17s %-31s %s\n' "${names[$i]}" "${results[$i]}" "${times[$i]}"
  [ "${result[${names[$i]}]}" != failed ] || failed+=("${names[$i]}")
done
if [ ${#failed[@]} -eq 0 ]; then
  echo "all tests passed"
  exit 0
fi
for name in "${failed[@]}"; do
  echo
  echo "== the end of $logs/$name.log"
  tail -n 25 "$logs/$name.log"
done
echo
echo "test.sh: failed: ${failed[*]} (logs in $logs/)" >&2
exit 1
