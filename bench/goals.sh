#!/usr/bin/env bash
# Every figure of the full-HD goals in one command, for one build or two side by side
# (rounds of A then B): the 1080p screensaver (--root) and the busy 640 x 960 window
# beside fireworkx, the busy window's frames and main thread, the idle 1920 x 1080
# window, export against render alone at 1920 x 1080, and with -m ten minutes of the
# 1080p screensaver's resident size. One labelled line a figure.
#   bench/goals.sh [-b BINARY] [-c OTHER_BINARY] [-r ROUNDS] [-m]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binaries=("$root/build/vespera")
rounds=2
memory=0
while getopts "b:c:r:m" opt; do
  case $opt in
    b) binaries[0]=$OPTARG ;;
    c) binaries+=("$OPTARG") ;;
    r) rounds=$OPTARG ;;
    m) memory=1 ;;
    *) sed -n '2,7p' "$0"; exit 2 ;;
  esac
done

label() { sed "s|^|$1  |"; }
for round in $(seq "$rounds"); do
  for binary in "${binaries[@]}"; do
    name="$(basename "$(dirname "$binary")") r$round"
    bash "$root/bench/peer-bench.sh" -b "$binary" -r 1 -m root -g 1920x1080 | grep -v '^round' | label "$name root 1920x1080:"
    bash "$root/bench/peer-bench.sh" -b "$binary" -r 1 -m window -g 640x960 | grep -v '^round' | label "$name window 640x960:"
    bash "$root/bench/window-bench.sh" -b "$binary" -k 2 | label "$name"
    bash "$root/bench/window-bench.sh" -b "$binary" -m nohelp -a "--size 1920x1080" | label "$name"
    bash "$root/bench/export-bench.sh" -b "$binary" -z 1920x1080 | label "$name"
  done
done
if [ "$memory" -eq 1 ]; then
  for binary in "${binaries[@]}"; do
    bash "$root/bench/memory-bench.sh" -b "$binary" | tail -1 | label "$(basename "$(dirname "$binary")") root 1920x1080 memory:"
  done
fi
