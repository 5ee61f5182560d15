#!/usr/bin/env bash
# Builds the show for web browsers into build-web/ (index.html, vespera.js,
# vespera.wasm, vespera.data, the sounds, icons, manifest and service worker, with
# brotli and gzip copies) and serves it on http://127.0.0.1:8080 the way a web host
# would: compressed, revalidated (scripts/serve-web.mjs).
#   scripts/web.sh [--build-only]
# Installs what it needs: Debian's emscripten and stb (the browser build), opus-tools
# and brotli (the page's sounds and compressed copies), node, chromium, and from npm
# puppeteer-core and lighthouse (the browser tests; no browser is downloaded).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build_only=0
for arg in "$@"; do
  case "$arg" in
    --build-only) build_only=1 ;;
    *) echo "web.sh: unknown option $arg" >&2; echo "usage: scripts/web.sh [--build-only]" >&2; exit 2 ;;
  esac
done

# Debian's packages (node and npm only where no other install provides them; they
# would conflict) and the pictures and sounds with the page's copies of them, made by
# the desktop build's generator.
extra="emscripten libstb-dev chromium opus-tools brotli"
command -v npm >/dev/null || extra="$extra nodejs npm"
VESPERA_EXTRA_PACKAGES="$extra" "$root/scripts/setup.sh" -- resources page-resources
if [ ! -d "$root/tests/web/node_modules/puppeteer-core" ] || [ ! -d "$root/tests/web/node_modules/lighthouse" ]; then
  echo "web: installing puppeteer-core and lighthouse"
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix "$root/tests/web" --no-audit --no-fund --silent
fi

# aubio built for browsers, which the page loads when a song is dropped on it.
if [ ! -f "$root/Platform/web/node_modules/aubiojs/build/aubio.js" ]; then
  echo "web: installing aubiojs"
  npm ci --prefix "$root/Platform/web" --no-audit --no-fund --silent
fi

# This machine's node does not look in Debian's folder of node modules.
export NODE_PATH=/usr/share/nodejs
web=${VESPERA_WEB_BUILD:-$root/build-web}
emcmake cmake -S "$root" -B "$web" -DCMAKE_BUILD_TYPE=Release -DVESPERA_WEB_PAGE="${VESPERA_BUILD:-$root/build}/page" >/dev/null
cmake --build "$web" -j2

[ $build_only -eq 1 ] && exit 0
echo "web: serving $web on http://127.0.0.1:8080 (Ctrl-C stops)"
exec node "$root/scripts/serve-web.mjs" "$web" 8080
