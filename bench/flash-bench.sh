#!/usr/bin/env bash
# Flashes a second, by the flash analyser, in a minute of each show that lights the sky
# most: the busy show (a tap every fourth frame), the same with the lit sky, a finale
# with the lit sky, and the grand show. Each is exported headless at 640 x 960 (.mkv:
# H.264, whose losses are far below the tenth of the luminance a flash needs) and
# analysed; one line a mode: the worst second's general and red flashes, the mean, and
# the verdict. The finale comes once the minute is out; its run ends once its sky is empty.
# Last, the lit sky's worst case found: red shells every 0.36 s at seven o'clock, whose
# warm horizon pulses red about three times a second.
#   bench/flash-bench.sh [-b BINARY] [-s SECONDS] [-a "OPTIONS"]   (-a: added to every mode, e.g. --calm)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=$root/build/vespera
analyser=$root/build/vespera_flashes
seconds=60
extra=""
while getopts "b:s:a:" opt; do
  case $opt in
    b) binary=$OPTARG ;;
    s) seconds=$OPTARG ;;
    a) extra=$OPTARG ;;
    *) sed -n '2,10p' "$0"; exit 2 ;;
  esac
done
frames=$((seconds * 60))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # name, then the show's options
  local name=$1
  shift
  # shellcheck disable=SC2086 # the extra options are words
  if ! "$binary" --headless --size 640x960 --seed 7 --frames "$frames" "$@" $extra --video "$work/show.mkv" 2>"$work/err"; then
    printf '%-22s the show failed: %s\n' "$name" "$(head -n 1 "$work/err")"
    return
  fi
  "$analyser" --json "$work/show.mkv" >"$work/result.json" || true
  python3 - "$name" "$work/result.json" <<'EOF'
import json, sys
name, path = sys.argv[1], sys.argv[2]
r = json.load(open(path))
worst = r.get("worst", {})
print(f"{name:<22} worst second {worst.get('second')}: {worst.get('general')} general, {worst.get('red')} red; "
      f"mean {r['mean']['general']:.2f} general, {r['mean']['red']:.2f} red a second; "
      f"{'pass' if r.get('pass') else 'FAIL'} ({r['frames'] / r['fps']:.1f} s)")
EOF
}

run busy --script "$root/bench/busy-show.script"
run "busy, lit sky" --script "$root/bench/busy-show.script" --lit-sky
frames=$(((seconds + 20) * 60)) run "finale, lit sky" --lit-sky --finale-at "$seconds"
run "grand show" --shells grand
# A show file's salvo holds at most 100 shells: one salvo after another to the end.
shells=$(((seconds - 6) * 25 / 9))
for ((at = 5; shells > 0; at += 36, shells -= 100)); do
  printf '%d peony 3in red x%d every 0.36\n' $at $((shells < 100 ? shells : 100))
done >"$work/red.show"
printf '1 key t\n2 key t\n' >"$work/seven.script"  # nine, twelve, seven
run "red salvo, lit sky" --lit-sky --launch-rate 0 --show "$work/red.show" --script "$work/seven.script"
