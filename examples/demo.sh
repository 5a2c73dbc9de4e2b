#!/bin/sh
# The demonstration of `make run`: a sample picture through gaussian, median,
# resize and blend, each timed against the host's plain routines.
# Usage: examples/demo.sh BUILD_DIR OUTPUT_DIR
set -u
build=${1:-build}
out=${2:-$build/demo}
vexel="$build/vexel"
mkdir -p "$out" || exit 1
"$vexel" sample "$out/sample.png" --width 1920 --height 1080 || exit 1
echo "sample picture: $out/sample.png (1920x1080 RGB, 8-bit)"
step() {
  if ! "$vexel" run "$@" --time --quiet; then echo "  ($1 not run: see the line above)"; fi
}
step gaussian --radius 8 "$out/sample.png" "$out/gaussian.png"
step median --radius 3 "$out/sample.png" "$out/median.png"
step resize --width 1280 --filter lanczos "$out/sample.png" "$out/resize.png"
# The layer for the blend: the picture turned upside down.
"$vexel" run rotate 180 --quiet "$out/sample.png" "$out/layer.png" || cp "$out/sample.png" "$out/layer.png"
step blend --mode overlay --opacity 70 "$out/sample.png" "$out/layer.png" "$out/blend.png"
echo "outputs in $out: gaussian.png median.png resize.png blend.png"
