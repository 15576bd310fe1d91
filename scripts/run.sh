#!/usr/bin/env bash
# Installs what is needed, builds, makes the default database if there is none,
# and starts Telemond in ./run (its working directory: database, logs, pages, mail queue).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
mkdir -p run
cd run
[ -e KelmDB.MDB ] || ../build/tools/telemond-mkdb KelmDB.MDB
exec ../build/telemond
