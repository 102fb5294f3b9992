#!/bin/sh
# Renders the picture strip and the program icon from their SVG sources.
# The PNGs are kept in the repository, so only a change of a source needs this
# (Debian package librsvg2-bin).
set -eu
cd "$(dirname "$0")"

rsvg-convert --width 72 --height 36 images/imagelist.svg -o images/imagelist.png
for size in 16 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" icons/orvik.svg -o "icons/orvik-$size.png"
done
