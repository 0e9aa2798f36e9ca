#!/usr/bin/env bash
# Renders the program icon and the start-window emblem from their SVG sources.
# Needs ImageMagick; run it after editing an SVG and commit the PNG files.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  convert -background none -density 384 tobrel.svg -resize "${size}x${size}" -depth 8 \
    -define png:exclude-chunks=date,time "tobrel-${size}.png"
done
convert -background none -density 384 emblem.svg -resize 48x48 -depth 8 \
  -define png:exclude-chunks=date,time emblem.png
