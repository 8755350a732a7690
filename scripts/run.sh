#!/usr/bin/env bash
# Sets up the machine, builds the engine and runs it on the bundled sample
# application (samples/hello). Without a display the engine runs in server
# mode: frames and scripts run, nothing is drawn. Extra arguments are passed
# to the engine as name="value" pairs (for example frames=20 or exitcode=0).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/setup-sample-fonts.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target kelm

args=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  args+=("servermode=true")
fi
# The log and other written files go to a folder of the user's, not the tree.
writable="${KELM_WRITABLE_PATH:-${XDG_DATA_HOME:-$HOME/.local/share}/kelm/hello}"
mkdir -p "$writable"
args+=("writablepath=$writable")

cd "$root/samples/hello"
echo "kelm: running samples/hello (log: $writable/log.txt)"
exec "$build/app/kelm" "${args[@]}" "$@"
