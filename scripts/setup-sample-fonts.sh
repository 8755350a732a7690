#!/usr/bin/env bash
# Places the System face of the engine in the bundled sample application:
# samples/hello/fonts/DroidSansFallback.ttf, the name the font renderer asks
# for. It is WenQuanYi Micro Hei (fonts-wqy-microhei), which has Latin and CJK
# letters in one face; FreeType opens the collection's first face whatever the
# file's ending. The copy is not tracked by git.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source_face=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
target="$root/samples/hello/fonts/DroidSansFallback.ttf"

if [ ! -f "$source_face" ]; then
  echo "setup-sample-fonts: $source_face is missing (package fonts-wqy-microhei)" >&2
  exit 1
fi
mkdir -p "$(dirname "$target")"
if ! cmp -s "$source_face" "$target"; then
  cp "$source_face" "$target"
fi
