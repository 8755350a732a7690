#!/usr/bin/env bash
# Draws the GUI's default skin with ImageMagick: "Texture/dxutcontrols.dds"
# (512 x 512, DXT5) with one flat colour per rectangle the control prototypes
# fall back to, the tool tip's "Texture/UnCheckBox2.png", "Texture/whitedot.png"
# (when absent) and the four arrow images of the highlights. The colours are
# exact in RGB565, so the compressed texture gives them back unchanged inside
# each rectangle. The files go into the tests' root (tests/data/gui); git
# ignores them. The sample applications draw skins of their own
# (scripts/setup-creator.sh, scripts/setup-hello.sh).
# Usage: scripts/setup-gui-skin.sh [extra target folder ...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v convert >/dev/null || { echo "setup-gui-skin: ImageMagick's convert is missing (package imagemagick)" >&2; exit 1; }

# rectangle (left top right bottom, exclusive) and colour, drawn in this order
rects=(
  "136 0 272 54 #ff0000"      # button background
  "14 90 241 113 #00ff00"     # edit box background
  "8 82 14 90 #0000ff"        # edit box top-left border
  "14 82 241 90 #0000ff"      # edit box top border
  "241 82 246 90 #0000ff"     # edit box top-right border
  "8 90 14 113 #0000ff"       # edit box left border
  "241 90 246 113 #0000ff"    # edit box right border
  "8 113 14 121 #0000ff"      # edit box bottom-left border
  "14 113 241 121 #0000ff"    # edit box bottom border
  "241 113 246 121 #0000ff"   # edit box bottom-right border
  "13 124 241 265 #ffff00"    # container background
  "13 123 241 160 #00ffff"    # list box background
  "17 269 241 287 #ff00ff"    # list box selection
  "243 144 265 155 #848284"   # scroll bar track
  "243 124 265 144 #ff8200"   # scroll bar up/left
  "243 155 265 176 #8400ff"   # scroll bar down/right
  "266 123 286 167 #08ff84"   # scroll bar thumb
  "1 290 280 331 #84ff00"     # slider background
  "248 55 289 96 #0082ff"     # slider button
)

draw_args=()
for r in "${rects[@]}"; do
  read -r l t rr b colour <<<"$r"
  draw_args+=(-fill "$colour" -draw "rectangle $l,$t,$((rr - 1)),$((b - 1))")
done

make_skin() {
  local dir="$1/Texture"
  mkdir -p "$dir/tovui/common"
  convert -size 512x512 xc:'#000000' "${draw_args[@]}" -alpha set -define dds:compression=dxt5 -define dds:mipmaps=0 "$dir/dxutcontrols.dds"
  # the tool tip's nine-tile frame: a dark 6-pixel border around a light centre
  convert -size 32x32 xc:'#f8fcf8' -fill '#404040' -draw "rectangle 0,0,31,5" -draw "rectangle 0,26,31,31" \
    -draw "rectangle 0,0,5,31" -draw "rectangle 26,0,31,31" "$dir/UnCheckBox2.png"
  [ -f "$dir/whitedot.png" ] || convert -size 4x4 xc:'#ffffff' "$dir/whitedot.png"
  for side in left top right bottom; do
    convert -size 16x16 xc:'#f8fc00' "$dir/tovui/common/highlight_4out_$side.png"
  done
}

targets=("$root/tests/data/gui" "$@")
for target in "${targets[@]}"; do
  make_skin "$target"
done
