#!/usr/bin/env bash
# Renders the committed PNG icons, the page logo and the raw 32x32 RGBA default window icon
# from zelvo-mark.svg. Needs rsvg-convert (librsvg2-bin) and ImageMagick; the build does not.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 256; do
  rsvg-convert -w ${size} -h ${size} zelvo-mark.svg -o icon-${size}.png
done
rsvg-convert -w 256 -h 256 zelvo-mark.svg -o ../../page/logo.png
convert icon-32.png -depth 8 RGBA:icon-32.rgba
