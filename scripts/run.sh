#!/usr/bin/env bash
# Installs what the program needs, builds the program and the database tool,
# makes the default database if there is none, and starts Telemond in ./run
# (its working directory: database, logs, pages, mail queue).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

# Tests and benchmarks stay off here; a build directory configured before
# (by scripts/build.sh, say) keeps its settings.
if [ ! -f build/CMakeCache.txt ]; then
  echo "Configuring the build in ./build"
  mkdir -p build
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTELEMOND_TESTS=OFF -DTELEMOND_BENCH=OFF >build/configure.log 2>&1 ||
    { cat build/configure.log >&2; exit 1; }
fi
echo "Building the program and the database tool (a few minutes the first time)"
log=build/build.log
# Ninja's lines go to the log; a line at each quarter shows the build moving.
if ! cmake --build build --parallel "$(nproc)" --target telemond telemond-mkdb </dev/null 2>&1 |
  tee "$log" | awk -F'[][/]' '/^\[[0-9]+\/[0-9]+\]/ {
      q = int(4 * $2 / $3); if (q > shown && q < 4) { shown = q; printf "  %d of %d steps done\n", $2, $3; fflush() } }'; then
  tail -n 40 "$log" >&2
  echo "Build failed; the whole output is in $log" >&2
  exit 1
fi

mkdir -p run
cd run
if [ ! -e KelmDB.MDB ]; then
  echo "Creating the database run/KelmDB.MDB"
  ../build/tools/telemond-mkdb KelmDB.MDB
fi
echo "Starting Telemond (again later: cd run && ../build/telemond)"
exec ../build/telemond
