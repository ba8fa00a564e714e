#!/usr/bin/env bash
# Remakes the tour's clips and still from their scene scripts: runs each scene with the program's windows,
# then encodes its frames (the primary screen's area, 480 × 300, 10 frames a second, H.264 without sound).
# Needs a built program (build/quorvane, or the one QUORVANE names) and ffmpeg; run from anywhere.
# With arguments, remakes only those: clip numbers 1 to 7, and 8 for the still (`make-media.sh 4 6`).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
program="${QUORVANE:-$root/build/quorvane}"
python3 "$here/scenes/write-scenes.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
# The desktop window draws the primary screen 12 px inside its edge.
crop="crop=1440:900:12:12,scale=480:300:flags=lanczos"
wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=(1 2 3 4 5 6 7 8)
for n in "${wanted[@]}"; do
  case "$n" in
    [1-7]) ;;
    8) continue ;;
    *) echo "make-media.sh: no clip $n (1 to 7, 8 for the still)" >&2; exit 2 ;;
  esac
  rm -rf "$work/frames" && mkdir -p "$work/frames"
  (cd "$work" && "$program" --script "$here/scenes/clip-$n.json" > /dev/null 2> "$work/log")
  ffmpeg -loglevel error -y -framerate 10 -i "$work/frames/f%03d.png" -vf "$crop,format=yuv420p" \
    -c:v libx264 -preset veryslow -crf 30 -tune animation -movflags +faststart -an "$here/onboardVideo-$n.mp4"
done
if [[ " ${wanted[*]} " == *" 8 "* ]]; then
  rm -rf "$work/frames" && mkdir -p "$work/frames"
  (cd "$work" && "$program" --script "$here/scenes/still-8.json" > /dev/null 2> "$work/log")
  ffmpeg -loglevel error -y -i "$work/frames/f000.png" -vf "crop=1440:900:12:12,scale=720:450:flags=lanczos" -q:v 5 \
    "$here/onboardImage-8.jpg"
fi
ls -l "$here"/onboardVideo-*.mp4 "$here"/onboardImage-8.jpg
