#!/usr/bin/env bash
# Installs every Debian package the Kelm engine needs to build, run and test.
# Packages already present are skipped; when nothing is missing apt is not touched.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ cmake ninja-build ccache pkg-config git
  # script VM and Lua modules
  libluajit-5.1-dev luajit lua-filesystem libtolua++5.1-dev
  # Boost
  libboost1.74-dev libboost-filesystem1.74-dev libboost-thread1.74-dev libboost-date-time1.74-dev
  # compression, database, HTTP
  zlib1g-dev libsqlite3-dev libcurl4-openssl-dev
  # images and fonts
  libpng-dev libjpeg-dev libstb-dev libfreetype-dev libharfbuzz-dev fonts-dejavu-core
  # the System face (Latin and CJK) and the font test faces
  fonts-wqy-microhei fonts-droid-fallback xfonts-base python3-fonttools
  # GL uniform cache hash table; S3TC reference for benchmarks
  uthash-dev libsquish-dev
  # XML and JSON
  libtinyxml-dev libjsoncpp-dev nlohmann-json3-dev
  # models and shaders
  libtinygltf-dev libassimp-dev glslang-dev glslang-tools spirv-tools spirv-cross libspirv-cross-c-shared-dev
  # window, GL, input
  libsdl2-dev libepoxy-dev libegl-dev libgl-dev libgl1-mesa-dri
  # audio and MIDI
  libopenal-dev libasound2-dev libmpg123-dev libvorbis-dev libogg-dev libfluidsynth-dev timgm6mb-soundfont
  # physics and CAD
  libbullet-dev libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev libocct-visualization-dev libocct-ocaf-dev libtbb-dev
  # Python grammar parser
  antlr4 libantlr4-runtime-dev
  # effect text scanner and parser generators
  bison flex libfl-dev
  # web views
  libwebkit2gtk-4.1-dev
  # tests, benchmarks, fuzzing; GL call recording and replay for the frame benchmark
  libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev apitrace
  # the linker (the default one takes three times the CPU time)
  lld
  # benchmark peers loaded at run time
  lua-cjson
  # test and benchmark peers (header-only)
  libeigen3-dev libglm-dev
  # image test peers (files made and read back by ImageMagick and Pillow)
  imagemagick python3-pil
  # test peers and headless display
  xvfb xauth xdotool xclip lame vorbis-tools socat zip unzip curl python3 python3-websockets sqlite3
  # STL checker and JSON reader for the CAD reader and writer tests
  admesh jq
  # a Windows symbol font (Wingdings) for the CAD text feature test
  fonts-wine
  # STL reader of the KelmX model STL export tests
  python3-stl
  # self-signed certificates for the URL request tests' HTTPS peer
  openssl
  # the movie-codec plug-in's encoders and muxers; ffprobe checks what it wrote
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev ffmpeg
)

# Node.js runs the pinned glTF validator of the CAD writer tests (tests/package.json).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

# The npm test peers of tests/package.json, installed with npm ci (exactly the
# versions of its lock file) when missing or older than the lock file.
install_npm_peers() {
  local tests_dir
  tests_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests" && pwd)"
  local stamp="$tests_dir/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$tests_dir/package-lock.json" -nt "$stamp" ]; then
    echo "install-deps: installing the npm test peers in $tests_dir"
    (cd "$tests_dir" && npm ci --no-audit --no-fund)
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  install_npm_peers
  exit 0
fi

echo "install-deps: installing ${#missing[@]} package(s): ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
install_npm_peers
