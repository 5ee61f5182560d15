#!/usr/bin/env bash
# Runs two builds of the program headless over the same table of cases and compares what
# they wrote byte for byte: the trace and the last frame's PNG (every frame for the
# recorded case) and the exit status. For changes that must not change the show.
#   tests/compare-runs.sh BASE_BINARY NEW_BINARY [CASE_PATTERN]
# Each binary draws with the Resources/ folder next to it. One line per case, then
# "N same, M differ"; the status is 1 when any case differs (its outputs are kept).
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: tests/compare-runs.sh BASE_BINARY NEW_BINARY [CASE_PATTERN]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
binaries=()
for binary in "$1" "$2"; do
  binary=$(realpath "$binary")
  [ -x "$binary" ] || { echo "compare-runs: $binary is no program" >&2; exit 2; }
  [ -d "$(dirname "$binary")/Resources" ] || { echo "compare-runs: no Resources/ beside $binary" >&2; exit 2; }
  binaries+=("$binary")
done
pattern=${3:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-runs.XXXXXX")
keep=0
trap '[ $keep -eq 1 ] || rm -rf "$work"' EXIT

# Every input kind a script has, a resize among them, on top of the committed scripts.
cat > "$work/all-events.script" <<'EOF'
10 tap 160 120
30 down 100 200
32 move 150 230
34 move 200 260
36 up 200 260
50 down 120 240 0
50 down 200 240 1
52 move 110 200 0
52 move 210 280 1
54 up 110 200 0
54 up 210 280 1
60 tilt 0.3 -0.9 0.1
80 key g
90 key t
100 key plus
110 key minus
120 resize 1000 700
130 tap 500 300
150 key p
170 key p
180 resign
200 activate
210 key i
230 key i
240 resize 333 500
250 key space
260 key l
270 key F
EOF

busy="$root/bench/busy-show.script"
shot="$root/docs/screenshot.script"
lit="$root/docs/lit-sky.script"
shapes="$root/tests/data/shapes-golden.script"
events="$work/all-events.script"
# name | options (each binary adds --headless --resources --trace --screenshot)
cases=(
  "plain-320x480|--seed 1 --frames 400 --size 320x480"
  "plain-400x600-first-launch|--seed 2 --frames 1000 --size 400x600"
  "readme-picture|--seed 11 --frames 270 --script $shot"
  "readme-lit-sky|--seed 12 --frames 284 --lit-sky --script $lit"
  "busy-1000x700|--seed 3 --frames 600 --size 1000x700 --script $busy"
  "busy-333x500|--seed 4 --frames 500 --size 333x500 --script $busy"
  "busy-scale-2|--seed 5 --frames 400 --scale 2 --script $busy"
  "busy-lit-sky-400x600|--seed 6 --frames 700 --size 400x600 --lit-sky --script $busy"
  "busy-sound-delay-400x600|--seed 7 --frames 600 --size 400x600 --sound-delay --script $busy"
  "screensaver-400x600|--seed 8 --frames 900 --size 400x600 --screensaver"
  "screensaver-lit-sky-1000x700|--seed 9 --frames 600 --size 1000x700 --screensaver --lit-sky"
  "screensaver-scale-2|--seed 15 --frames 300 --scale 2 --screensaver"
  "finale-to-the-end|--seed 10 --finale-at 20"
  "finale-lit-sky-sound-delay-333x500|--seed 14 --frames 900 --size 333x500 --finale-at 5 --lit-sky --sound-delay --script $busy"
  "shapes-golden-1000x700|--seed 13 --frames 260 --size 1000x700 --script $shapes"
  "every-event-and-resize|--seed 16 --frames 300 --script $events"
  "plain-1000x700|--seed 16 --frames 1000 --size 1000x700"
  "recorded-every-frame|--seed 17 --frames 300 --size 400x600 --script $shot --record @frames"
)

same=0
differ=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  options=${entry#*|}
  [ -z "$pattern" ] || [[ "$name" == *$pattern* ]] || continue
  pids=()
  for side in base new; do
    [ $side = base ] && binary=${binaries[0]} || binary=${binaries[1]}
    out="$work/$name/$side"
    mkdir -p "$out"
    # shellcheck disable=SC2086  # the options are words
    ALSOFT_DRIVERS=null "$binary" --headless --resources "$(dirname "$binary")/Resources" \
      ${options//@frames/$out/frames} --trace "$out/trace.jsonl" --screenshot "$out/last.png" \
      >"$out/stdout" 2>"$out/stderr" &
    pids+=($!)
  done
  statuses=()
  for pid in "${pids[@]}"; do
    status=0
    wait "$pid" || status=$?
    statuses+=("$status")
  done

  base="$work/$name/base"
  new="$work/$name/new"
  problems=()
  [ "${statuses[0]}" = "${statuses[1]}" ] || problems+=("status ${statuses[0]} / ${statuses[1]}")
  [ "${statuses[0]}" = 0 ] || problems+=("base status ${statuses[0]}")
  # "music":null is what a build without music writes, and one from before music
  # wrote nothing there: the same show.
  cmp -s <(sed 's/,"music":null//' "$base/trace.jsonl") <(sed 's/,"music":null//' "$new/trace.jsonl") ||
    problems+=("trace")
  cmp -s "$base/last.png" "$new/last.png" || problems+=("screenshot")
  frames=""
  if [ -d "$base/frames" ]; then
    count=$(find "$base/frames" -name 'frame-*.png' | wc -l)
    frames=", $count frames"
    [ "$count" -gt 0 ] && diff -rq "$base/frames" "$new/frames" >/dev/null || problems+=("recorded frames")
  fi
  lines=$(wc -l 2>/dev/null < "$base/trace.jsonl" || echo 0)
  if [ ${#problems[@]} -eq 0 ]; then
    same=$((same + 1))
    printf 'same    %-36s %s trace lines%s\n' "$name" "$lines" "$frames"
    rm -rf "${work:?}/$name"
  else
    differ=$((differ + 1))
    keep=1
    printf 'DIFFER  %-36s %s\n' "$name" "$(IFS=,; echo "${problems[*]}")"
  fi
done

echo "$same same, $differ differ"
if [ $differ -gt 0 ]; then
  echo "outputs of the cases that differ: $work"
  exit 1
fi
