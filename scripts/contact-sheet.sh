#!/usr/bin/env bash
# docs/shells.png: one frame of every catalogue kind at its fullest, labelled. The show
# draws each: a tap launches the kind, a first run's trace tells when it bursts, and a
# second run stops at its fullest and writes the frame.
#   scripts/contact-sheet.sh [BUILD_DIR] [OUT.png]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=${2:-$here/docs/shells.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '# one tap in the middle of the sky\n1 tap 160 190\n' > "$work/tap.script"

# Kind, seconds after the burst at which it is fullest, and the seed that draws it
# (seeds chosen so the sheet shows the palette's range).
kinds=(peony:0.9:3 chrysanthemum:0.8:2 dahlia:1.3:4 willow:2.6:5 palm:1.3:6 crossette:1.1:7 strobe:1.0:8
       glitter:1.5:9 crackle:1.5:10 ring:0.9:11 double-ring:0.9:16 heart:1.1:13 star:1.1:14 multi-break:1.6:15)
tiles=()
for entry in "${kinds[@]}"; do
  IFS=: read -r kind fullest seed <<<"$entry"
  run=("$build/vespera" --headless --seed "$seed" --shells "$kind" --launch-rate 0 --size 280x420
       --resources "$build/Resources" --script "$work/tap.script")
  "${run[@]}" --frames 480 --trace "$work/trace.jsonl" > /dev/null
  burst=$(grep -m1 -n '"stage":"bursting"' "$work/trace.jsonl" | cut -d: -f1)
  frames=$(awk -v b="$burst" -v s="$fullest" 'BEGIN { printf "%d", b - 1 + s * 60 }')
  "${run[@]}" --frames "$frames" --screenshot "$work/$kind.png" > /dev/null
  tiles+=("$kind=$work/$kind.png")
done
# Fontconfig keeps its caches until exit: in a sanitizer build that is no leak of ours.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$build/tools/vespera_sheet" "$out" 7 250 "${tiles[@]}"
echo "contact-sheet: wrote $out"
