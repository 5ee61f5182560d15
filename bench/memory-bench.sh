#!/usr/bin/env bash
# Resident memory of the screensaver over a long run: the show in the root window of
# its own Xvfb (--root, default launch rate), VmRSS sampled every few seconds, then
# the first and last samples, the lowest and highest after the first minute.
#   bench/memory-bench.sh [-b BINARY] [-s SECONDS] [-i INTERVAL] [-g WxH] [-a "OPTIONS"]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=$root/build/vespera
seconds=600
interval=15
geometry=1920x1080
options=""
while getopts "b:s:i:g:a:" opt; do
  case $opt in
    b) binary=$OPTARG ;;
    s) seconds=$OPTARG ;;
    i) interval=$OPTARG ;;
    g) geometry=$OPTARG ;;
    a) options=$OPTARG ;;
    *) sed -n '2,5p' "$0"; exit 2 ;;
  esac
done

xvfb_pid=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
# shellcheck source=bench/own-xvfb.sh
source "$root/bench/own-xvfb.sh"
start_own_xvfb memory-bench "${geometry}x24"
export ALSOFT_DRIVERS=null

# shellcheck disable=SC2086 # the extra options are words
"$binary" --root --seed 7 $options >/dev/null 2>&1 &
pid=$!
samples=()
start=$(date +%s)
while :; do
  sleep "$interval"
  kill -0 "$pid" 2>/dev/null || { echo "memory-bench: the show ended early" >&2; exit 1; }
  now=$(($(date +%s) - start))
  kib=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  echo "$now s  VmRSS $kib KiB"
  samples+=("$now:$kib")
  [ "$now" -ge "$seconds" ] && break
done
printf '%s\n' "${samples[@]}" | awk -F: '
  NR == 1 { first = $2 }
  $1 >= 60 { if (lo == "" || $2 < lo) lo = $2; if ($2 > hi) hi = $2 }
  { last = $2 }
  END { printf "first %d KiB, last %d KiB; after the first minute %d to %d KiB (%+d KiB)\n", first, last, lo, hi, hi - lo }'
