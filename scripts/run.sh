#!/usr/bin/env bash
# Starts the studio, building first only the program and the libraries it
# links (not the tests, benchmarks and fuzz targets). The first run installs
# and configures through scripts/setup.sh; later runs go straight to the
# build, which has nothing to do when no source changed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
if [ ! -f "$build/CMakeCache.txt" ]; then
  VORNA_CONFIGURE_ONLY=1 "$here/scripts/setup.sh" "$build"
fi
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
fi
cmake --build "$build" -j "${VORNA_JOBS:-$(nproc)}" --target vornakq
exec "$build/bin/vornakq" "$@"
