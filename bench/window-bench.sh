#!/usr/bin/env bash
# The windowed show under its own Xvfb: frames a second, CPU per frame for the whole
# process and for its main thread alone (from /proc over a measured stretch), and the
# 99th percentile of the intervals between frames (from the trace's clock).
#   bench/window-bench.sh [-b BINARY] [-s SECONDS] [-k SCALE] [-m busy|help|nohelp] [-a "OPTIONS"]
# busy:   the busy show of bench/busy-show.script, measured after a 3 s warm-up;
# help:   the first 14 s, the help picture showing, no fireworks yet;
# nohelp: the same 14 s with the help picture gone (S pressed twice on frames 1 and 3).
# -a: more options for the show (e.g. "--shells grand").
# Every run is one sample: interleave binaries (A B A B) to compare on a busy machine.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=$root/build/vespera
seconds=20
scale=2
mode=busy
options=""
while getopts "b:s:k:m:a:" opt; do
  case $opt in
    b) binary=$OPTARG ;;
    s) seconds=$OPTARG ;;
    k) scale=$OPTARG ;;
    m) mode=$OPTARG ;;
    a) options=$OPTARG ;;
    *) sed -n '2,10p' "$0"; exit 2 ;;
  esac
done

work=$(mktemp -d)
xvfb_pid=""
show_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=bench/own-xvfb.sh
source "$root/bench/own-xvfb.sh"

# A display of our own.
start_own_xvfb window-bench 2048x2048x24  # room for a 1920 x 1080 or 1080 x 1920 window
export ALSOFT_DRIVERS=null

# An inactive show draws five frames a second: whatever the focus does under this
# bare Xvfb, the script makes it active first.
echo "1 activate" >"$work/script"
case $mode in
  busy) warm=3; cat "$root/bench/busy-show.script" >>"$work/script" ;;
  help) warm=1; seconds=13 ;;
  nohelp) warm=1; seconds=13; printf '1 key s\n3 key s\n' >>"$work/script" ;;
  *) echo "window-bench: unknown mode $mode" >&2; exit 2 ;;
esac
script=$work/script

# shellcheck disable=SC2086 # the extra options are words
"$binary" --scale "$scale" --seed 7 --script "$script" --trace "$work/trace" $options >/dev/null 2>"$work/stderr" &
show_pid=$!

# The trace grows in a temporary file beside its name until the run ends.
growing_trace() {
  local f
  for f in "$work"/.trace.tmp-*; do [ -e "$f" ] && echo "$f" && return; done
  echo "$work/trace"
}
# utime + stime in clock ticks of the process and of its main thread; frames traced.
sample() {
  local p t
  p=$(awk '{print $14 + $15}' "/proc/$show_pid/stat")
  t=$(awk '{print $14 + $15}' "/proc/$show_pid/task/$show_pid/stat")
  echo "$p $t $(cat "$(growing_trace)" 2>/dev/null | wc -l) $(date +%s.%N)"
}
# The warm-up starts once the first frames are traced (a busy machine starts slowly).
for _ in $(seq 600); do [ -s "$(growing_trace)" ] && break; sleep 0.1; done
sleep "$warm"
read -r p0 t0 f0 s0 < <(sample)
sleep "$seconds"
read -r p1 t1 f1 s1 < <(sample)
kill "$show_pid"
wait "$show_pid" 2>/dev/null || true
show_pid=""

ticks=$(getconf CLK_TCK)
# Frame intervals of the measured frames, from the show clock each trace line carries.
p99=$(sed -n "$((f0 + 1)),${f1}p" "$work/trace" | grep -o '"newTime":[0-9.e+-]*' | cut -d: -f2 |
  awk 'NR > 1 { print ($1 - last) * 1000 } { last = $1 }' | sort -g |
  awk '{ v[NR] = $1 } END { i = int(NR * 0.99); if (i < 1) i = 1; print (NR ? v[i] : "nan") }')
awk -v p="$((p1 - p0))" -v t="$((t1 - t0))" -v f="$((f1 - f0))" -v s0="$s0" -v s1="$s1" -v hz="$ticks" \
  -v mode="$mode" -v extra="${options:+ $options}" -v size="$((320 * scale))x$((480 * scale))" -v p99="$p99" 'BEGIN {
    if (f <= 0) { print "window-bench: no frames were drawn" > "/dev/stderr"; exit 1 }
    printf "%s%s %s: %.1f frames/s, process %.2f ms CPU/frame, main thread %.2f ms CPU/frame, p99 interval %.2f ms\n",
      mode, extra, size, f / (s1 - s0), p * 1000 / hz / f, t * 1000 / hz / f, p99 }'
