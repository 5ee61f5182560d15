#!/usr/bin/env bash
# Installs what building, running and testing Vespera needs on Debian, skipping
# what is already there (a second run only checks), and configures and builds the
# given targets into build/ (or the folder in $VESPERA_BUILD).
#   scripts/setup.sh [cmake options...] -- [targets...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# The last lines: FFmpeg's libraries for video export and reading music, aubio for its beats, sox
# for the tests' made tracks; the desktop's own validators and the X tools that the tests drive
# windows with, the screensaver daemon among them.
packages=(cmake make g++ pkg-config libsdl2-dev libgles-dev libegl-dev libglx-dev libglx-mesa0 libgl1-mesa-dri libopenal-dev
          libpng-dev libcairo2-dev fonts-dejavu-core libgtest-dev libbenchmark-dev xvfb xauth
          libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libaubio-dev sox
          desktop-file-utils appstream man-db groff-base libxml2-utils xdotool x11-utils
          libx11-dev twm x11-apps xscreensaver)
# Callers that need more (the browser build) name it here.
read -r -a extra <<< "${VESPERA_EXTRA_PACKAGES:-}"
packages+=(${extra[@]+"${extra[@]}"})

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake_args=()
targets=()
seen_separator=0
for arg in "$@"; do
  if [ "$arg" = "--" ]; then seen_separator=1; continue; fi
  if [ $seen_separator -eq 0 ]; then cmake_args+=("$arg"); else targets+=("$arg"); fi
done

build=${VESPERA_BUILD:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${cmake_args[@]+"${cmake_args[@]}"} >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
else
  cmake --build "$build" -j"$(nproc)"
fi
