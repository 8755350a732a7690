#!/usr/bin/env bash
# Sets up the machine, builds the engine with its tests, runs the fuzz targets
# for a bounded time on their seed corpora, then runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"

# Fuzz targets: every reader of outside bytes, built with clang and libFuzzer.
fuzz_build="$root/build-fuzz"
if ls "$root"/fuzz/*/CMakeLists.txt >/dev/null 2>&1; then
  cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DKELM_FUZZ=ON
  cmake --build "$fuzz_build" -j "$jobs" --target fuzzers
  seconds=${KELM_FUZZ_SECONDS:-20}
  for fuzzer in $(find "$fuzz_build/fuzz" -type f -executable -name '*_fuzzer' | sort); do
    name=$(basename "$fuzzer")
    work=$(mktemp -d)
    if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$work/"; fi
    echo "fuzz: $name for ${seconds}s"
    (cd "$work" && "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$work" \
        > "$work.log" 2>&1) || { tail -n 60 "$work.log"; echo "fuzz: $name failed"; exit 1; }
    rm -rf "$work" "$work.log"
  done
fi

ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
