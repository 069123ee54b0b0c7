#!/usr/bin/env bash
# Runs a command against a JACK dummy server of its own that runs with
# real-time scheduling, as jackd does by default on a user's machine.
# The shared test server runs without it, and there a client whose cycle
# is late on a busy machine has that cycle's output dropped by the server.
# Exits 77 (skipped) where this machine does not allow real-time threads.
#   scripts/with-rt-jack.sh <command> [arguments...]
set -uo pipefail
if ! command -v jackd >/dev/null 2>&1; then
  echo "with-rt-jack: jackd is not installed" >&2
  exit 77
fi
if ! chrt -f 10 true 2>/dev/null; then
  echo "with-rt-jack: this machine does not allow real-time scheduling" >&2
  exit 77
fi
name=vornart-$$
log=$(mktemp /tmp/vorna-rtjack-XXXXXX.log)
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=$name
jackd -n "$name" -R -P 70 -d dummy -r 44100 -p 256 >"$log" 2>&1 &
server=$!
stop() { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$log"; }
trap stop EXIT
if ! jack_wait -s "$name" -w -t 10 >/dev/null 2>&1; then
  echo "with-rt-jack: the real-time server did not start" >&2
  cat "$log" >&2
  exit 77
fi
if grep -q "Cannot use real-time scheduling" "$log"; then
  echo "with-rt-jack: the server runs without real-time scheduling" >&2
  exit 77
fi
export VORNA_JACK_SERVER=$name
"$@"
