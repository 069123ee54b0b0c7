#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then starts the studio.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build"
exec "$here/build/bin/vornakq" "$@"
