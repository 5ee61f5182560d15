#!/usr/bin/env bash
# Sets up and builds Vespera, then runs every test: the whole suite in the normal
# build and again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# page's tests in headless Chromium, and a short run of each fuzzer.
# The suite's labels (unit, program, window) run twice; the page label once, alone,
# because it tests the browser build, which is the same whatever the desktop build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The tests run the program through the shell with paths as plain words.
case "$root" in
  *[[:space:]]*)
    echo "test.sh: the tests need a checkout whose path has no spaces; this one is at '$root' (the show itself runs from anywhere)" >&2
    exit 2 ;;
esac

echo "== build"
scripts/setup.sh
echo "== tests"
ctest --test-dir build --output-on-failure -j2 -LE '^page$'

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
VESPERA_BUILD="$root/build-asan" scripts/setup.sh -DVESPERA_SANITIZE=ON -DVESPERA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j2 -LE '^page$'

echo "== the page in headless Chromium"
scripts/web.sh --build-only
# Naming the build makes a missing one a failure rather than a skip; verbose for the figures.
VESPERA_WEB_BUILD="${VESPERA_WEB_BUILD:-$root/build-web}" ctest --test-dir build -V -L '^page$'

if [ -x scripts/fuzz-caf.sh ] || [ -f scripts/fuzz-caf.sh ]; then
  echo "== fuzzing the sound-file reader"
  bash scripts/fuzz-caf.sh "${VESPERA_FUZZ_SECONDS:-60}"
fi
