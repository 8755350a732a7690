#!/usr/bin/env bash
# Sets up the machine, builds the engine and runs it on the bundled sample
# application, Creator (samples/creator): a 1280 x 720 window on a block world.
# Without a display the engine runs it in server mode: the world is generated or
# loaded and the game loop runs, nothing is drawn, until the process is stopped
# (Ctrl+C or SIGTERM), when the world is saved. Extra arguments are passed to
# the engine as name="value" pairs (for example world=Garden, or frames=200 to
# stop after 200 game-loop steps in server mode).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/setup-sample-fonts.sh"
bash "$root/scripts/setup-creator.sh"
bash "$root/scripts/setup-hello.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target kelm

args=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  args+=("servermode=true")
fi
# The log and other written files go to a folder of the user's, not the tree.
writable="${KELM_WRITABLE_PATH:-${XDG_DATA_HOME:-$HOME/.local/share}/kelm/creator}"
mkdir -p "$writable"
args+=("writablepath=$writable/")

cd "$root/samples/creator"
echo "kelm: running samples/creator (worlds and log: $writable)"
exec "$build/kelm/kelm" "${args[@]}" "$@"
