#!/usr/bin/env bash
# Configures and builds into ./build (or $BUILD_DIR). Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELEMOND_TESTS=ON -DTELEMOND_BENCH=ON "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
