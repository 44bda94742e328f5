#!/usr/bin/env bash
# Draws parafold.ico with ImageMagick: a page whose short broken lines are folded into whole
# ones. Run by hand after changing the drawing; the .ico is kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 256x256 xc:none \
  -fill '#1f5fa8' -draw 'roundrectangle 8,8 247,247 40,40' \
  -fill white -draw 'roundrectangle 44,36 211,219 14,14' \
  -fill '#1f5fa8' \
  -draw 'rectangle 68,70 187,88' -draw 'rectangle 68,106 187,124' \
  -draw 'rectangle 68,142 187,160' -draw 'rectangle 68,178 140,196' \
  -fill '#f08c1a' -draw 'polygon 150,170 196,187 150,204' \
  "$work/256.png"
sizes=()
for size in 16 24 32 48 64; do
  convert "$work/256.png" -resize "${size}x${size}" "$work/$size.png"
  sizes+=("$work/$size.png")
done
convert "${sizes[@]}" "$work/256.png" parafold.ico
