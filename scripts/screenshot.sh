#!/usr/bin/env bash
# Remakes docs/screenshot.png and docs/lit-sky.png, the README's pictures of the show, headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" -- vespera >/dev/null
ALSOFT_DRIVERS=null "${VESPERA_BUILD:-$root/build}/vespera" --headless --seed 11 --frames 270 \
  --script "$root/docs/screenshot.script" --screenshot "$root/docs/screenshot.png" >/dev/null
ALSOFT_DRIVERS=null "${VESPERA_BUILD:-$root/build}/vespera" --headless --seed 12 --frames 284 --lit-sky \
  --script "$root/docs/lit-sky.script" --screenshot "$root/docs/lit-sky.png" >/dev/null
