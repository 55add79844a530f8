#!/usr/bin/env bash
# Sets up, builds and starts the program. Arguments are passed to it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
build=${MORVA_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_BUILD_TESTS=OFF -DMORVA_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/src/shell/morva" ]; then
  exec "$build/src/shell/morva" "$@"
fi
echo "The libraries are built; the program itself (morva) is not part of this build yet."
