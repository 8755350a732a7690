#!/usr/bin/env bash
# Makes the assets of the hello sample (samples/hello) that git does not keep: its block
# textures, the sky dome's textures and mesh, the GUI skin and the character, drawn by
# scripts/hello_assets.py with Creator's drawing functions, and its font
# (scripts/setup-sample-fonts.sh). Every run writes the same files.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v convert >/dev/null || { echo "setup-hello: ImageMagick's convert is missing (package imagemagick)" >&2; exit 1; }
/usr/bin/python3 -c "import PIL" 2>/dev/null || { echo "setup-hello: Pillow is missing (package python3-pil)" >&2; exit 1; }
bash "$root/scripts/setup-sample-fonts.sh"
exec /usr/bin/python3 "$root/scripts/hello_assets.py"
