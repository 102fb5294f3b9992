#!/bin/sh
# Renders the program icon from its SVG source. The PNGs are kept in the
# repository, so only a change of the source needs this (Debian package
# librsvg2-bin). The picture strip and the Stop picture are drawn from their
# SVG files by the program itself, at the screen's pixel density.
set -eu
cd "$(dirname "$0")"

for size in 16 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" icons/orvik.svg -o "icons/orvik-$size.png"
done
