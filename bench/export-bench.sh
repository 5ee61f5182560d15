#!/usr/bin/env bash
# Video export against rendering alone: for each size, the wall time of a headless run
# of the busy show with no video, then of the same run writing one, each as a real-time
# factor (show seconds per wall second), and export / render.
#   bench/export-bench.sh [-b BINARY] [-f FRAMES] [-k mp4|webm|mkv|gif] [-r RUNS] [-z "WxH WxH ..."]
# Defaults: 600 frames (10 s of show) as .mp4 at 640x960, 1080x1920 and 1920x1080, one
# run each. With -r, each time is the fastest of RUNS runs (other work on the machine
# only ever slows a run down).
# Every run is one sample: interleave binaries (A B A B) to compare on a busy machine.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=$root/build/vespera
frames=600
kind=mp4
runs=1
sizes="640x960 1080x1920 1920x1080"
while getopts "b:f:k:r:z:" opt; do
  case $opt in
    b) binary=$OPTARG ;;
    f) frames=$OPTARG ;;
    k) kind=$OPTARG ;;
    r) runs=$OPTARG ;;
    z) sizes=$OPTARG ;;
    *) sed -n '2,9p' "$0"; exit 2 ;;
  esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ALSOFT_DRIVERS=null

# Runs the show with extra options once; prints its wall seconds and peak resident KiB.
timed() {
  local start end
  start=$(date +%s.%N)
  # shellcheck disable=SC2068 # the extra options are words
  /usr/bin/time -f %M -o "$work/rss" "$binary" --headless --seed 7 --script "$root/bench/busy-show.script" \
    --frames "$frames" $@ >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $(tail -1 "$work/rss")"
}

for size in $sizes; do
  # Each round renders and then exports, so that both see much the same machine.
  render="" export="" rss=0
  for ((i = 0; i < runs; i++)); do
    read -r r _ < <(timed --size "$size")
    read -r e m < <(timed --size "$size" --video "$work/show.$kind")
    read -r render export rss < <(awk -v r="$r" -v e="$e" -v m="$m" -v br="$render" -v be="$export" -v bm="$rss" \
      'BEGIN { print (br == "" || r < br) ? r : br, (be == "" || e < be) ? e : be, (m > bm ? m : bm) }')
  done
  awk -v size="$size" -v f="$frames" -v r="$render" -v e="$export" -v rss="$rss" -v kind="$kind" 'BEGIN {
    s = f / 60
    printf "%s %d frames (%.1f s of show): render %.2f s (%.2fx real time), export .%s %.2f s (%.2fx real time, peak %d MiB), export/render %.2f\n",
      size, f, s, r, s / r, kind, e, s / e, rss / 1024, e / r }'
done
