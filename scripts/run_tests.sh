#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (headless; window tests on X
# servers of their own), then the sanitizer build of the test suite (scripts/run_sanitized_tests.sh).
# Both suites run even when the first fails; both summaries are printed and the script fails when
# either failed.
#
#   scripts/run_tests.sh              the normal and the sanitizer suite (what CI runs)
#   scripts/run_tests.sh --stress N   the normal suite N times in a row with twice as many parallel
#                                     jobs as processors; prints each failing test with its count
set -uo pipefail
cd "$(dirname "$0")/.."

stress=0
case "${1:-}" in
  "") ;;
  --stress)
    stress=${2:-}
    if ! [[ "$stress" =~ ^[1-9][0-9]*$ ]]; then
      echo "usage: $0 [--stress N]" >&2
      exit 2
    fi
    ;;
  *)
    echo "usage: $0 [--stress N]" >&2
    exit 2
    ;;
esac

set -e
bash scripts/setup.sh
bash scripts/build.sh
set +e
BUILD_DIR=${BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_CONTROLS_STYLE=Basic

# The names of the tests that failed in the last ctest run of the tree $1, one a line.
failed_tests() {
  local log="$1/Testing/Temporary/LastTestsFailed.log"
  [ -f "$log" ] && sed -n 's/^[0-9]*://p' "$log"
}

if [ "$stress" -gt 0 ]; then
  jobs=$((2 * $(nproc)))
  declare -A count=()
  failed_rounds=0
  summary=()
  for round in $(seq 1 "$stress"); do
    echo "=== stress round $round of $stress ($jobs parallel jobs)"
    rm -f "$BUILD_DIR/Testing/Temporary/LastTestsFailed.log"
    start=$(date +%s)
    ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$jobs" --timeout 600
    rc=$?
    names=$(failed_tests "$BUILD_DIR")
    if [ "$rc" -ne 0 ] && [ -z "$names" ]; then names="(ctest itself, status $rc)"; fi
    n=0
    while IFS= read -r name; do
      [ -n "$name" ] || continue
      count[$name]=$(( ${count[$name]:-0} + 1 ))
      n=$((n + 1))
    done <<<"$names"
    [ "$n" -eq 0 ] || failed_rounds=$((failed_rounds + 1))
    summary+=("round $round: $n failed in $(( $(date +%s) - start )) s${names:+: $(echo $names)}")
  done
  echo
  echo "=== stress summary: $stress rounds, $jobs parallel jobs"
  printf '%s\n' "${summary[@]}"
  if [ "${#count[@]}" -eq 0 ]; then
    echo "no test failed"
    exit 0
  fi
  echo "failing tests (rounds failed):"
  for name in "${!count[@]}"; do printf '%6d  %s\n' "${count[$name]}" "$name"; done | sort -rn
  exit 1
fi

rm -f "$BUILD_DIR/Testing/Temporary/LastTestsFailed.log"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 600
normal=$?
normal_failed=$(failed_tests "$BUILD_DIR")
# The same suite once more under AddressSanitizer + UndefinedBehaviorSanitizer with the leak check
# (PLOVERA_SKIP_SANITIZERS=1 leaves it out for a quick local run).
sanitized=skipped
sanitized_failed=
if [ "${PLOVERA_SKIP_SANITIZERS:-0}" != "1" ]; then
  rm -f "${ASAN_DIR:-build-asan}/Testing/Temporary/LastTestsFailed.log"
  bash scripts/run_sanitized_tests.sh
  sanitized=$?
  sanitized_failed=$(failed_tests "${ASAN_DIR:-build-asan}")
fi

echo
echo "=== summary"
report() {
  local name=$1 status=$2 failed=$3
  if [ "$status" = skipped ]; then
    echo "$name: skipped (PLOVERA_SKIP_SANITIZERS=1)"
  elif [ "$status" -eq 0 ]; then
    echo "$name: passed"
  else
    echo "$name: FAILED (status $status)${failed:+: $(echo $failed)}"
  fi
}
report "normal suite" "$normal" "$normal_failed"
report "sanitizer suite" "$sanitized" "$sanitized_failed"
[ "$normal" -eq 0 ] && { [ "$sanitized" = skipped ] || [ "$sanitized" -eq 0 ]; }
