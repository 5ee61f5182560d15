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

# Kind and seconds after the burst at which it is fullest.
kinds=(peony:0.9 chrysanthemum:0.9 dahlia:1.3 willow:2.6 palm:2.0 crossette:1.1 strobe:1.0
       glitter:1.5 crackle:1.35 ring:0.9 double-ring:0.9 heart:1.1 star:1.1 multi-break:1.6)
tiles=()
for entry in "${kinds[@]}"; do
  kind=${entry%%:*} fullest=${entry#*:}
  run=("$build/vespera" --headless --seed 3 --shells "$kind" --launch-rate 0 --size 280x420
       --resources "$build/Resources" --script "$work/tap.script")
  "${run[@]}" --frames 420 --trace "$work/trace.jsonl" > /dev/null
  burst=$(grep -m1 -n '"stage":"bursting"' "$work/trace.jsonl" | cut -d: -f1)
  frames=$(awk -v b="$burst" -v s="$fullest" 'BEGIN { printf "%d", b - 1 + s * 60 }')
  "${run[@]}" --frames "$frames" --screenshot "$work/$kind.png" > /dev/null
  tiles+=("$kind=$work/$kind.png")
done
"$build/tools/vespera_sheet" "$out" 7 250 "${tiles[@]}"
echo "contact-sheet: wrote $out"
