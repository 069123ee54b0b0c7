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
# The build runs only when a source or build file changed since the last
# build of this script: asking make to walk every library's dependencies
# takes seconds on its own.
program=$build/bin/vornakq
stamp=$build/vornakq.built
if [ ! -x "$program" ] || [ ! -f "$stamp" ] || [ -n "$(find "$here" -path "$build" -prune -o \
    -path "$here/.git" -prune -o \( -name '*.cpp' -o -name '*.h' -o -name 'CMakeLists.txt' \
    -o -name '*.cmake' -o -name '*.html' \) -newer "$stamp" -print -quit)" ]; then
  touch "$stamp.next"
  cmake --build "$build" -j "${VORNA_JOBS:-$(nproc)}" --target vornakq
  # Files changed during the build are newer than the stamp: looked at again.
  mv "$stamp.next" "$stamp"
fi
exec "$program" "$@"
