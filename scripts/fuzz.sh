#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (installing clang and its run-time libraries
# when missing) and fuzzes each target for a given time, seeded with its
# corpus under FOLDER/tests/data/fuzz/TARGET/.
#   scripts/fuzz.sh [seconds-per-target] [target-name-pattern]
# VORNA_FUZZ_JOBS (default 2) targets run side by side, one core each.
# New inputs the fuzzer finds go to build-fuzz/corpus/TARGET/; a crash,
# leak, hang or out-of-memory leaves its input in build-fuzz/crashes/TARGET/
# and makes the script fail. Copy such an input into the target's corpus
# once the reader is mended, so every test run replays it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
pattern=${2:-.}
build=$here/build-fuzz
jobs=${VORNA_FUZZ_JOBS:-2}

packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "fuzz: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$here"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORNA_FUZZ=ON \
  -DVORNA_BUILD_TESTS=OFF -DVORNA_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${VORNA_JOBS:-$jobs}" --target vorna_fuzzers

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/corpus" "$build/crashes" "$build/logs"

# One target: its seeds stay as they are; what the fuzzer adds goes to its
# own folder. The last status line gives executions and coverage.
run_one() {
  local target=$1 seeds=$2
  local work=$build/corpus/$target crashes=$build/crashes/$target log=$build/logs/$target.log
  mkdir -p "$work" "$crashes"
  local status=0
  "$build/bin-fuzz/$target" "$work" "$seeds" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$crashes/" >"$log" 2>&1 || status=$?
  local execs cov
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $target FAILED after ${execs:-?} executions ($cov); see $log and $crashes"
    return 1
  fi
  echo "fuzz: $target ok, ${execs:-?} executions, $cov"
}

failed=0
running=0
while IFS='=' read -r target seeds; do
  [ -n "$target" ] || continue
  [[ $target =~ $pattern ]] || continue
  run_one "$target" "$seeds" </dev/null &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done <"$build/fuzz-targets.txt"
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
