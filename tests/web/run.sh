#!/usr/bin/env bash
# The page's tests as one ctest entry (label page). They need the browser build,
# puppeteer-core and lighthouse, all made by scripts/web.sh --build-only. Without them
# the entry is skipped (status 77), unless VESPERA_WEB_BUILD names the build: then it
# must be there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site=${VESPERA_WEB_BUILD:-$here/../../build-web}
if [ ! -f "$site/vespera.wasm" ] || [ ! -d "$here/node_modules/puppeteer-core" ] || [ ! -d "$here/node_modules/lighthouse" ]; then
  echo "page: no browser build in $site, or no puppeteer-core or lighthouse: run scripts/web.sh --build-only"
  [ -n "${VESPERA_WEB_BUILD:-}" ] && exit 1
  exit 77
fi
cd "$here"
# One file at a time: each starts its own browser, and the figures want the machine.
exec node --test --test-concurrency=1 --test-timeout=180000
