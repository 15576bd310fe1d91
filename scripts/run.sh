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
# Said only when there is something to build: ninja's dry run (-n) says
# "no work to do" otherwise.
dry_run=$(cmake --build build --target telemond telemond-mkdb -- -n 2>&1 </dev/null || true)
if ! grep -q 'no work to do' <<<"$dry_run"; then
  echo "Building the program and the database tool (a few minutes the first time)"
fi
log=build/build.log
# Ninja's lines go to the log; a line at each quarter shows the build moving,
# printed as soon as that step is done.
progress() {
  local line done total shown=0 q
  while IFS= read -r line; do
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
    done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    q=$((4 * done / total))
    if [ "$q" -gt "$shown" ] && [ "$q" -lt 4 ]; then
      shown=$q
      echo "  $done of $total steps done"
    fi
  done
}
if ! cmake --build build --parallel "$(nproc)" --target telemond telemond-mkdb </dev/null 2>&1 |
  tee "$log" | progress; then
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
# Without a display the window cannot open; the build is kept for a later start.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): Telemond is built but not started." >&2
  echo "Start it from a terminal in a desktop session, from the top of this repository:" >&2
  echo "  cd run && ../build/telemond" >&2
  exit 1
fi
echo "Starting Telemond (again later: cd run && ../build/telemond)"
exec ../build/telemond
