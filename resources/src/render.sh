#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Re-renders the toolbar pictures (32 px and @2x at 64 px) and the application icon from the SVG
# sources beside this script.
# Needs rsvg-convert (Debian package librsvg2-bin). The build itself only uses the committed PNGs.
set -eu
src=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$src")
for svg in "$src"/*.svg; do
    name=$(basename "$svg" .svg)
    [ "$name" = vorlen ] && continue   # the application icon, below
    rsvg-convert -w 32 -h 32 "$svg" -o "$out/$name.png"
    rsvg-convert -w 64 -h 64 "$svg" -o "$out/$name@2x.png"
    echo "rendered $name.png and $name@2x.png"
done
# The application icon, in the freedesktop hicolor theme layout that cmake --install copies.
for size in 48 128 256; do
    mkdir -p "$out/icons/hicolor/${size}x${size}/apps"
    rsvg-convert -w $size -h $size "$src/vorlen.svg" -o "$out/icons/hicolor/${size}x${size}/apps/vorlen.png"
done
echo "rendered the application icon vorlen.png at 48, 128 and 256 px"
