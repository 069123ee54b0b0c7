#!/usr/bin/env bash
# Measures what a clean build costs: clones the checkout's HEAD (or the
# commit given) into a temporary folder, configures and builds it as CI does
# (scripts/setup.sh of that commit) with the compiler cache off, and prints
# the CPU time (user+sys of every compiler and linker) and the wall time.
#   scripts/build-cost.sh [commit] [-- cmake options...]
# VORNA_JOBS sets the parallel jobs (2 by default, a small CI machine's
# cores). Options after -- are added to the configure step, for example
#   scripts/build-cost.sh HEAD -- -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The temporary folder is removed afterwards unless VORNA_KEEP=1.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rev=HEAD
if [ $# -gt 0 ] && [ "$1" != -- ]; then rev=$1; shift; fi
[ "${1:-}" = -- ] && shift
extra=("$@")
jobs=${VORNA_JOBS:-2}

sha=$(git -C "$here" rev-parse --verify "$rev^{commit}")
work=$(mktemp -d "${TMPDIR:-/tmp}/vorna-build-cost-XXXXXX")
cleanup() { [ "${VORNA_KEEP:-0}" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

git clone -q --shared --no-checkout "$here" "$work/src"
git -C "$work/src" checkout -q --detach "$sha"

export CCACHE_DISABLE=1 VORNA_JOBS=$jobs
log=$work/build.log
start=$(date +%s.%N)
# Without options the build is exactly CI's: that commit's scripts/setup.sh.
# With options it is configured with them alone and built with cmake.
/usr/bin/time -f '%U %S' -o "$work/rusage" bash -c '
  set -e
  src=$1; shift
  if [ $# -eq 0 ]; then
    bash "$src/scripts/setup.sh" "$src/build"
  else
    cmake -S "$src" -B "$src/build" "$@"
    cmake --build "$src/build" -j "$VORNA_JOBS"
  fi
' _ "$work/src" "${extra[@]}" >"$log" 2>&1 || {
  echo "build-cost: the build failed; the end of its log:" >&2
  tail -40 "$log" >&2
  VORNA_KEEP=1
  exit 1
}
end=$(date +%s.%N)
read -r user sys <"$work/rusage"
objects=$(find "$work/src/build" -name '*.o' | wc -l)
awk -v u="$user" -v s="$sys" -v a="$start" -v b="$end" -v j="$jobs" -v c="${sha:0:10}" -v o="$objects" 'BEGIN {
  printf "commit %s, %d jobs, %d object files\n", c, j, o
  printf "cpu  %8.0f s  (user %.0f s + sys %.0f s, %.1f CPU-minutes)\n", u + s, u, s, (u + s) / 60
  printf "wall %8.0f s  (%.1f minutes)\n", b - a, (b - a) / 60
}'
