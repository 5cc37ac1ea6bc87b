#!/usr/bin/env bash
# scripts/test.sh as CI meets it when a step fails, run in a scratch copy with every command
# it calls stood in for (deps, fetch, cmake, ctest and two extra steps), so that nothing is
# built: the fetch comes before the builds, a failed step does not stop the others unless they
# need it, and the run ends with a table of the steps and exits 1 naming the failed ones.
#   check_test_script.sh REPOSITORY
set -uo pipefail
repo=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/scripts/steps" "$scratch/bin"
cp "$repo/scripts/test.sh" "$scratch/scripts/"
printf '#!/bin/sh\necho "deps $*"\n' >"$scratch/scripts/deps.sh"
printf '#!/bin/sh\necho fetched\nexit "${FETCH_STATUS:-0}"\n' >"$scratch/scripts/fetch.sh"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/cmake"
# The release suite fails, as ctest reports it.
printf '#!/bin/sh\ncase "$*" in *release*) echo "The following tests FAILED:"; echo "  7 - Conv.Broken (Failed)"; exit 8;; esac\n' \
  >"$scratch/bin/ctest"
printf 'echo tsan ran\n' >"$scratch/scripts/steps/20-tsan.sh"
printf '# Needs: release-build fetch\necho web ran\n' >"$scratch/scripts/steps/50-web.sh"
chmod +x "$scratch"/scripts/*.sh "$scratch"/bin/*
failures=0
fail() {
  echo "check_test_script: $*" >&2
  failures=$((failures + 1))
}
run() {
  (cd "$scratch" && PATH="$scratch/bin:$PATH" bash scripts/test.sh >out 2>err)
  echo $?
}

status=$(run)
out=$(cat "$scratch/out") err=$(cat "$scratch/err")
[ "$status" = 1 ] || fail "exit status $status, not 1"
[ "$(tail -n 1 <<<"$err")" = "test.sh: failed: release-tests (logs in build/test-logs/)" ] ||
  fail "the last line does not name the failed step: $err"
order=$(grep '^== ' <<<"$out" | sed -n '1,3p' | tr '\n' ' ')
[ "$order" = "== deps == fetch == release-build " ] || fail "the fetch is not before the builds: $order"
grep -q '^release-tests  *failed (status 8)  *[0-9]* s$' <<<"$out" || fail "no failed row: $out"
for passed in deps fetch release-build asan-build asan-tests 20-tsan 50-web; do
  grep -q "^$passed  *passed  *[0-9]* s$" <<<"$out" || fail "no passed row for $passed: $out"
done
grep -q 'Conv.Broken' <<<"$(sed -n '/^Step /,$p' <<<"$out")" ||
  fail "the failed step's log does not end the output"

# A failed fetch skips the step that needs it.
status=$(FETCH_STATUS=1 run)
out=$(cat "$scratch/out") err=$(cat "$scratch/err")
grep -q '^50-web  *skipped (needs fetch)' <<<"$out" || fail "the web step is not skipped: $out"
grep -q '^20-tsan  *passed' <<<"$out" || fail "the tsan step did not run: $out"
[ "$(tail -n 1 <<<"$err")" = "test.sh: failed: fetch release-tests (logs in build/test-logs/)" ] ||
  fail "the last line does not name both failed steps: $err"
[ "$failures" -eq 0 ] && echo "check_test_script: the summary names the failed steps"
exit $((failures > 0))
