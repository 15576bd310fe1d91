#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, and runs every test:
# once with the tests' US regional settings, once more in the locale a server
# has by default (C.UTF-8), with only the exact-text tests pinned to en_US.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tests
BUILD_DIR=${BUILD_DIR:-build-test} bash scripts/build.sh -DTELEMOND_WERROR=ON
cd "${BUILD_DIR:-build-test}"

# Each test case is a ctest test; one that cannot run here (as a user without
# root, those that need namespaces, port 445 or ICMP) is listed as skipped, and
# counted here with the reason it gave. Each pass is named before it starts and
# counted at the end; after a failed pass the next one does not run, and the
# run ends with status 1.
passes=("the tests' US regional settings"
        "LC_ALL=C.UTF-8 LANG=C.UTF-8 TELEMOND_TEST_SYSTEM_LOCALE=1, the locale left to the environment")
summary=()
run_suite() {
  local n=$1 name=${passes[$1 - 1]} log=Testing/suite-$1.log rc=0 skipped note="" run passed failed
  echo "== Pass $n of ${#passes[@]}: $name =="
  mkdir -p Testing
  ctest --output-on-failure --parallel "$(nproc)" 2>&1 | tee "$log" || rc=$?
  skipped=$(grep -c '(Skipped)$' "$log" || true)
  if [ "$skipped" -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || note=" (the full suite needs root)"
    echo "$skipped test cases skipped$note:"
    awk '/^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[^:]*: /, "", name) }
         /: Skipped$/ { getline reason; print "  " name ": " reason }' Testing/Temporary/LastTest.log | sort
  fi
  # ctest's result line of each case: "  3/812 Test  #17: name ....   Passed    0.02 sec".
  run=$(grep -cE '^ *[0-9]+/[0-9]+ +Test +#[0-9]+: ' "$log" || true)
  passed=$(grep -E '^ *[0-9]+/[0-9]+ +Test +#[0-9]+: ' "$log" | grep -cE ' Passed +[0-9.]+ sec$' || true)
  failed=$((run - passed - skipped))
  summary[n - 1]="Pass $n ($name): $run cases run, $passed passed, $skipped skipped, $failed failed"
  [ "$rc" -eq 0 ] || [ "$failed" -gt 0 ] || summary[n - 1]+=" (ctest ended with status $rc)"
  return $rc
}
print_summary() {
  local i
  echo "== Summary =="
  for i in "${!passes[@]}"; do
    echo "${summary[i]:-Pass $((i + 1)) (${passes[i]}): not run}"
  done
}
status=0
run_suite 1 || status=1
[ "$status" -ne 0 ] || LC_ALL=C.UTF-8 LANG=C.UTF-8 TELEMOND_TEST_SYSTEM_LOCALE=1 run_suite 2 || status=1
print_summary
exit "$status"
