#!/usr/bin/env bash
# Sets up and builds the program (scripts/setup.sh; the tests are left to
# scripts/test.sh), then starts the studio.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
VORNA_TARGET=vornakq "$here/scripts/setup.sh" "$here/build"
exec "$here/build/bin/vornakq" "$@"
