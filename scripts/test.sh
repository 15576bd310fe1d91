#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build-test} bash scripts/build.sh -DTELEMOND_WERROR=ON
cd "${BUILD_DIR:-build-test}"
ctest --output-on-failure --parallel "$(nproc)"
