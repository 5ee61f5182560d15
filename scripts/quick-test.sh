#!/usr/bin/env bash
# The edit-build-test loop: builds the tests into build/ (or the folder in $VESPERA_BUILD)
# and runs the unit label, the in-process tests, two at a time. Options go to ctest: -R NAME
# narrows the run, -L LABEL (program, window, page) runs another label instead.
# Needs what scripts/setup.sh installs; scripts/test.sh runs everything.
#   scripts/quick-test.sh [ctest options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VESPERA_BUILD:-$root/build}

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target vespera_tests

label=(-L '^unit$')
for arg in "$@"; do
  case "$arg" in -L|-LE|--label-regex|--label-exclude) label=() ;; esac
done
exec ctest --test-dir "$build" --output-on-failure -j2 ${label[@]+"${label[@]}"} "$@"
