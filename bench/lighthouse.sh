#!/usr/bin/env bash
# The page's Lighthouse scores (mobile settings, as the page tests run it), repeated:
# each round audits every named browser build once, in turn (A B A B), and prints
# its performance, the times it is made of and the other three categories.
#   bench/lighthouse.sh [-r ROUNDS] [-c CPUS] [BUILD-WEB ...]
# Defaults: 3 rounds of build-web. -c runs the browser on those CPUs only (taskset's
# list, "0,1" for a two-core machine). Goals: performance 90, accessibility 95, best
# practices 95, SEO 90. Needs scripts/web.sh --build-only first.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rounds=3
cpus=
while getopts "r:c:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    c) cpus=$OPTARG ;;
    *) sed -n '2,8p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("$root/build-web")
for build in "${builds[@]}"; do
  [ -f "$build/vespera.wasm" ] || { echo "lighthouse.sh: no browser build in $build" >&2; exit 1; }
done
[ -d "$root/tests/web/node_modules/lighthouse" ] || { echo "lighthouse.sh: run scripts/web.sh --build-only first" >&2; exit 1; }

pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")
cd "$root/tests/web"
for round in $(seq "$rounds"); do
  for build in "${builds[@]}"; do
    # The test prints its figures as "# lighthouse ..." lines; the audit is its only part.
    out=$(VESPERA_WEB_BUILD=$build "${pin[@]}" node --test --test-name-pattern='scores of the page' app.test.mjs 2>&1) ||
      { echo "$out" | tail -30 >&2; exit 1; }
    figures=$(echo "$out" | sed -n 's/^# lighthouse \(performance\|accessibility\|best-practices\|seo\|total-blocking-time\|largest-contentful-paint\|interactive\): \([^(]*\).*/\1 \2/p' |
      tr '\n' ' ')
    echo "round $round $(basename "$(dirname "$build")")/$(basename "$build"): $figures"
  done
done
