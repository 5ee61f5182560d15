#!/usr/bin/env bash
# Sets up and builds Vespera if needed, then runs the show in a window.
# Options are passed on to the program (see `scripts/show.sh --help`).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" -- vespera >/dev/null
exec "${VESPERA_BUILD:-$root/build}/vespera" "$@"
