#!/usr/bin/env bash
# Makes the assets of the bundled sample application samples/creator that git does not keep
# (block textures, the sky dome's textures and mesh, the GUI skin, the character model, the
# sounds and the status font): scripts/creator_assets.py draws them with Pillow and
# ImageMagick from fixed seeds, so every run writes the same files (in about a second).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v convert >/dev/null || { echo "setup-creator: ImageMagick's convert is missing (package imagemagick)" >&2; exit 1; }
/usr/bin/python3 -c "import PIL" 2>/dev/null || { echo "setup-creator: Pillow is missing (package python3-pil)" >&2; exit 1; }
exec /usr/bin/python3 "$root/scripts/creator_assets.py"
