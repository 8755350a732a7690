#!/usr/bin/env bash
# Sets up the machine, builds the engine and runs it on the bundled sample
# application. Extra arguments are passed to the engine as name="value" pairs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target kelm

exec "$build/app/kelm" "$@"
