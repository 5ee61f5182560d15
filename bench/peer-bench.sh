#!/usr/bin/env bash
# The show beside the 2D fireworks hack of xscreensaver's extra modules (fireworkx), on
# one Xvfb screen of the size asked, one after the other, interleaved: CPU seconds a
# second for each, and the show's frames a second and main-thread CPU a frame.
#   bench/peer-bench.sh [-b BINARY] [-s SECONDS] [-r ROUNDS] [-m root|window] [-g WxH] [-a "OPTIONS"]
# root:   the screensaver in the root window (--root; fireworkx -root), default launch rate;
# window: the busy show (bench/busy-show.script) in a WxH window beside fireworkx in one.
# Installs xscreensaver-data-extra when fireworkx is missing (Debian).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=$root/build/vespera
seconds=15
rounds=2
mode=root
geometry=1920x1080
options=""
while getopts "b:s:r:m:g:a:" opt; do
  case $opt in
    b) binary=$OPTARG ;;
    s) seconds=$OPTARG ;;
    r) rounds=$OPTARG ;;
    m) mode=$OPTARG ;;
    g) geometry=$OPTARG ;;
    a) options=$OPTARG ;;
    *) sed -n '2,9p' "$0"; exit 2 ;;
  esac
done

peer=/usr/libexec/xscreensaver/fireworkx
if [ ! -x "$peer" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q xscreensaver-data-extra >/dev/null
fi

work=$(mktemp -d)
xvfb_pid=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=bench/own-xvfb.sh
source "$root/bench/own-xvfb.sh"

# A display of our own.
start_own_xvfb peer-bench "${geometry}x24"
export ALSOFT_DRIVERS=null
ticks=$(getconf CLK_TCK)

# utime + stime of the process and of its main thread in clock ticks, and the time.
sample() {
  echo "$(awk '{print $14 + $15}' "/proc/$pid/stat") $(awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat") $(date +%s.%N)"
}
# The trace grows in a temporary file beside its name until the run ends.
trace_lines() {
  local f
  for f in "$work"/.trace.tmp-*; do [ -e "$f" ] && wc -l <"$f" && return; done
  echo 0
}

measure() {  # name, then the command
  local name=$1
  shift
  "$@" >/dev/null 2>"$work/stderr" &
  pid=$!
  sleep 3
  read -r p0 t0 s0 < <(sample)
  local f0
  f0=$(trace_lines)
  sleep "$seconds"
  read -r p1 t1 s1 < <(sample)
  local f1
  f1=$(trace_lines)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  rm -f "$work"/trace "$work"/.trace.tmp-*
  awk -v name="$name" -v p="$((p1 - p0))" -v t="$((t1 - t0))" -v f="$((f1 - f0))" -v s="$(echo "$s1 - $s0" | bc)" \
    -v hz="$ticks" 'BEGIN {
      line = sprintf("%-9s %.3f CPU-s/s", name, p / hz / s)
      if (f > 0) line = line sprintf(", %.1f frames/s, %.2f ms CPU/frame, main thread %.2f ms/frame", f / s, p * 1000 / hz / f, t * 1000 / hz / f)
      print line }'
}

w=${geometry%x*}
h=${geometry#*x}
echo "1 activate" >"$work/script"
cat "$root/bench/busy-show.script" >>"$work/script"
for round in $(seq "$rounds"); do
  echo "round $round, $mode at $geometry"
  # shellcheck disable=SC2086 # the extra options are words
  if [ "$mode" = root ]; then
    measure vespera "$binary" --root --seed 7 --trace "$work/trace" $options
    measure fireworkx "$peer" -root
  else
    measure vespera "$binary" --size "$geometry" --seed 7 --script "$work/script" --trace "$work/trace" $options
    measure fireworkx "$peer" -geometry "${w}x${h}+0+0"
  fi
done
