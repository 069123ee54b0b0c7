#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then runs every test with CTest.
# A JACK server on its dummy backend and an Xvfb display are started for the
# device and screenshot tests when the packages are there, and stopped by
# process id afterwards.   VORNA_SANITIZE=1 runs the ASan/UBSan build.
# Arguments go to ctest (for example -R sequencer to run one folder's tests).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
[ "${VORNA_SANITIZE:-0}" = 1 ] && build=$here/build-asan
"$here/scripts/setup.sh" "$build"
if [ "${VORNA_SANITIZE:-0}" = 1 ]; then
  export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1"
fi

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

export VORNA_RUNTIME=$(mktemp -d /tmp/vorna-test-XXXXXX)
if command -v jackd >/dev/null 2>&1; then
  export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
  # A server name of this run's own, so runs in other clones never meet.
  export JACK_DEFAULT_SERVER=vornatest-$$
  jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 44100 -p 256 >"$VORNA_RUNTIME/jackd.log" 2>&1 &
  pids+=($!)
  if jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null 2>&1; then
    export VORNA_JACK_SERVER=$JACK_DEFAULT_SERVER
  else
    echo "test: the JACK dummy server did not start; the device tests that need it will be skipped" >&2
    cat "$VORNA_RUNTIME/jackd.log" >&2 || true
  fi
fi
if command -v Xvfb >/dev/null 2>&1; then
  # Xvfb picks a free display and writes its number to the file.
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$VORNA_RUNTIME/xdisplay" \
    >"$VORNA_RUNTIME/xvfb.log" 2>&1 &
  pids+=($!)
  xdisplay=""
  for _ in $(seq 100); do
    xdisplay=$(tr -dc 0-9 <"$VORNA_RUNTIME/xdisplay")
    [ -n "$xdisplay" ] && break
    sleep 0.1
  done
  [ -n "$xdisplay" ] && export VORNA_XVFB_DISPLAY=:$xdisplay
fi

cd "$build"
# A failed test runs once more: the device tests share one JACK server and
# its real-time clock, and on a machine loaded far beyond its cores their
# timing can miss. A test that fails twice fails the run.
ctest --output-on-failure -j "${VORNA_JOBS:-$(nproc)}" --timeout 600 --repeat until-pass:2 "$@"
