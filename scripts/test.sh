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
# counted here with the reason it gave.
run_suite() {
  local rc=0 skipped note=""
  mkdir -p Testing
  ctest --output-on-failure --parallel "$(nproc)" 2>&1 | tee Testing/suite.log || rc=$?
  skipped=$(grep -c '(Skipped)$' Testing/suite.log || true)
  if [ "$skipped" -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || note=" (the full suite needs root)"
    echo "$skipped test cases skipped$note:"
    awk '/^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[^:]*: /, "", name) }
         /: Skipped$/ { getline reason; print "  " name ": " reason }' Testing/Temporary/LastTest.log | sort
  fi
  return $rc
}
run_suite
LC_ALL=C.UTF-8 LANG=C.UTF-8 TELEMOND_TEST_SYSTEM_LOCALE=1 run_suite
