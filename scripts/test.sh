#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, and runs every test:
# once with the tests' US regional settings, once more in the locale a server
# has by default (C.UTF-8), with only the exact-text tests pinned to en_US.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tests
BUILD_DIR=${BUILD_DIR:-build-test} bash scripts/build.sh -DTELEMOND_WERROR=ON
cd "${BUILD_DIR:-build-test}"
ctest --output-on-failure --parallel "$(nproc)"
LC_ALL=C.UTF-8 LANG=C.UTF-8 TELEMOND_TEST_SYSTEM_LOCALE=1 ctest --output-on-failure --parallel "$(nproc)"
