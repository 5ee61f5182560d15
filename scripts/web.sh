#!/usr/bin/env bash
# Builds the show for web browsers into build-web/ (index.html, vespera.js,
# vespera.wasm, vespera.data) and serves it on http://127.0.0.1:8080.
#   scripts/web.sh [--build-only]
# Installs what it needs: Debian's emscripten and stb (the browser build), chromium
# and puppeteer-core from npm (the browser tests; no browser is downloaded).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build_only=0
for arg in "$@"; do
  case "$arg" in
    --build-only) build_only=1 ;;
    *) echo "web.sh: unknown option $arg" >&2; echo "usage: scripts/web.sh [--build-only]" >&2; exit 2 ;;
  esac
done

missing=()
for p in emscripten libstb-dev chromium nodejs npm python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "web: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ ! -d "$root/tests/web/node_modules/puppeteer-core" ]; then
  echo "web: installing puppeteer-core"
  PUPPETEER_SKIP_DOWNLOAD=1 npm install --prefix "$root/tests/web" --no-audit --no-fund --silent
fi

# The pictures and sounds come from the desktop build's generator.
"$root/scripts/setup.sh" -- resources

# This machine's node does not look in Debian's folder of node modules.
export NODE_PATH=/usr/share/nodejs
web=${VESPERA_WEB_BUILD:-$root/build-web}
emcmake cmake -S "$root" -B "$web" -DCMAKE_BUILD_TYPE=Release -DVESPERA_WEB_RESOURCES="$root/build/Resources" >/dev/null
cmake --build "$web" -j2

[ $build_only -eq 1 ] && exit 0
echo "web: serving $web on http://127.0.0.1:8080 (Ctrl-C stops)"
cd "$web"
exec python3 -m http.server 8080 --bind 127.0.0.1
