#!/usr/bin/env bash
# Draws the application icon (a note sheet with a pencil stroke on a rounded tile) and writes the
# packaging icons beside this script. Run by hand when the picture changes; the results are
# committed. Needs ImageMagick and png2icns (icnsutils).
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 1024x1024 xc:none \
  -fill '#2563eb' -draw 'roundrectangle 48,48 975,975 200,200' \
  -fill '#ffffff' -draw 'roundrectangle 250,190 774,834 48,48' \
  -stroke '#93c5fd' -strokewidth 36 \
  -draw 'line 330,360 694,360' -draw 'line 330,480 694,480' -draw 'line 330,600 560,600' \
  -stroke none -fill '#f59e0b' -draw 'polygon 600,740 860,480 930,550 670,810' \
  -fill '#1e3a8a' -draw 'polygon 600,740 670,810 575,835' \
  "$work/master.png"

resize() { convert "$work/master.png" -filter Lanczos -resize "$1x$1" -strip "PNG32:$2"; }
resize 32 32x32.png
resize 128 128x128.png
resize 256 128x128@2x.png
for size in 16 32 48 64 128 256 512; do resize "$size" "$work/$size.png"; done
png2icns icon.icns "$work"/{16,32,48,128,256,512}.png >/dev/null
convert "$work"/{16,32,48,64,256}.png icon.ico
