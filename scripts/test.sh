#!/usr/bin/env bash
# Sets up and builds Vespera, then runs every test: the whole suite in the normal
# build and again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# page's tests in headless Chromium, and a short run of each fuzzer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

echo "== build"
scripts/setup.sh
echo "== tests"
ctest --test-dir build --output-on-failure -j2

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
VESPERA_BUILD="$root/build-asan" scripts/setup.sh -DVESPERA_SANITIZE=ON -DVESPERA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j2

echo "== the page in headless Chromium"
scripts/web.sh --build-only
(cd tests/web && node --test --test-timeout=180000)

if [ -x scripts/fuzz-caf.sh ] || [ -f scripts/fuzz-caf.sh ]; then
  echo "== fuzzing the sound-file reader"
  bash scripts/fuzz-caf.sh "${VESPERA_FUZZ_SECONDS:-60}"
fi
