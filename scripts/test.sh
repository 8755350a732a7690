#!/usr/bin/env bash
# Sets up the machine and runs every check of the engine:
#   build/       the engine and its benchmarks (g++; also its tests when the
#                sanitizer suites are left out);
#   build-fuzz/  one clang build under AddressSanitizer and
#                UndefinedBehaviorSanitizer: the fuzz targets and every test
#                suite;
#   build-tsan/  clang under ThreadSanitizer: the suites of the layers a state on a thread of its
#                own reaches: the QEL runtime and networking, the block world, the script API
#                (KelmScriptBindings, scriptapi/audio, scriptapi/ui), the GUI, the painter and
#                audio (with the audio engine's plug-in, whose fixtures the audio suites use)
#                and the database.
# KELM_SANITIZER_SUITES=0 runs the test suites in the g++ build instead, for a
# quicker local run (build-fuzz then builds only the fuzz targets, build-tsan
# nothing).
# The fuzz targets run for a bounded time on their seed corpora, then the test
# suites run through CTest. A failed build stops the command; after the
# builds every step runs even when an earlier one failed, and the command ends
# with the CTest summary of each suite and exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${KELM_JOBS:-$(nproc)}

bash "$root/scripts/install-deps.sh" || exit 1
bash "$root/scripts/setup-sample-fonts.sh" || exit 1
bash "$root/scripts/setup-gui-skin.sh" || exit 1
bash "$root/scripts/setup-creator.sh" || exit 1
bash "$root/scripts/setup-hello.sh" || exit 1

failed=()
summaries=()

# Each phase's CPU time (user and system, of every process it ran) and wall
# time, printed with the summary: where a run's time goes.
phases=()
children_cpu() {
  local stat
  read -ra stat < "/proc/$$/stat"
  echo $(( stat[15] + stat[16] ))
}
phase_begin() {
  phase_ticks=$(children_cpu)
  phase_start=$SECONDS
}
# A failed build ends the command, after the times of the phases before it.
stop() {
  for p in "${phases[@]}"; do echo "$p"; done
  exit 1
}
phase_end() {
  local ticks=$(( $(children_cpu) - phase_ticks ))
  phases+=("$(awk -v l="$1" -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v w=$(( SECONDS - phase_start )) \
    'BEGIN { printf "%-24s %6.1f CPU-min %6.1f min wall", l, t / hz / 60, w / 60 }')")
}

# A sanitizer report fails the program that caused it (also when the build
# lists a test program's cases). Known small leaks of the system libraries the
# window tests load, and the audio libraries' own threads, are suppressed by name.
# The leak check does not follow __tls_get_addr: LLVM 14's record of the dynamic TLS of
# libraries loaded at run time (the GL driver's) reads stale entries with this glibc, and
# its tracer then crashes at exit after the tests have passed. The engine's own thread
# storage is static TLS, which the check still scans.
export ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"

configure() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

clang=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DKELM_BUILD_BENCH=OFF)

sanitizer_suites=${KELM_SANITIZER_SUITES:-1}

# The g++ build: the engine and the benchmarks. The test suites run in the
# sanitizer builds, which check everything the g++ suites would and more; a
# run without them runs the g++ suites instead.
if [ "$sanitizer_suites" != 0 ]; then gxx_tests=OFF; else gxx_tests=ON; fi
# Its objects keep line tables only (KELM_DEBUG_INFO=lines): nothing of this
# build is debugged here, and full debug information cost a third of its time.
phase_begin
configure "$root/build" "-DKELM_BUILD_TESTS=$gxx_tests" -DKELM_DEBUG_INFO=lines || stop
cmake --build "$root/build" -j "$jobs" || stop
phase_end "build (g++)"

phase_begin
configure "$root/build-fuzz" "${clang[@]}" -DKELM_FUZZ=ON -DKELM_SANITIZE="address;undefined" || stop
if [ "$sanitizer_suites" != 0 ]; then
  cmake --build "$root/build-fuzz" -j "$jobs" || stop
  phase_end "build-fuzz (ASan+UBSan)"
  phase_begin
  configure "$root/build-tsan" "${clang[@]}" -DKELM_SANITIZE=thread \
    "-DKELM_TEST_LAYERS=qel;blockworld;KelmScriptBindings;gui;painter;audio;plugins;database;scriptapi/audio;scriptapi/ui" || stop
  cmake --build "$root/build-tsan" -j "$jobs" --target kelm_tests || stop
  phase_end "build-tsan (TSan)"
else
  cmake --build "$root/build-fuzz" -j "$jobs" --target fuzzers || stop
  phase_end "build-fuzz (fuzzers)"
fi

# Fuzz targets: every reader of outside bytes, each for a bounded time on a
# copy of its seed corpus, as many at once as there are jobs. The limits (inputs
# up to 64 KB, a minute each) and the leak suppressions are the targets' own
# defaults (fuzz/FuzzDefaults.cpp), so a target run alone finds what it finds here.
# Each target runs 20 seconds, or less on a machine with few cores: there the
# whole phase takes at most about six minutes of wall time, and no target
# runs less than 10 seconds (KELM_FUZZ_SECONDS sets the time of each).
fuzzers=$(find "$root/build-fuzz/fuzz" -type f -executable -name '*_fuzzer' | sort)
fuzzer_count=$(echo "$fuzzers" | grep -c . || true)
seconds=20
if [ "$fuzzer_count" -gt 0 ]; then
  fit=$(( 360 * jobs / fuzzer_count ))
  if [ "$fit" -lt "$seconds" ]; then seconds=$fit; fi
  if [ "$seconds" -lt 10 ]; then seconds=10; fi
fi
seconds=${KELM_FUZZ_SECONDS:-$seconds}
fuzz_one() {
  local fuzzer=$1 name work
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$work/"; fi
  if (cd "$work" && "$fuzzer" -max_total_time="$seconds" "$work" > "$work.log" 2>&1); then
    echo "fuzz: $name passed (${seconds}s)"
    rm -rf "$work" "$work.log"
    return 0
  fi
  tail -n 60 "$work.log"
  echo "fuzz: $name failed (log: $work.log)"
  echo "$name" >> "$fuzz_failures"
  return 1
}
# Each target that fails writes its name into a file, read once all have ended
# (the exit status of a job that ended minutes before the wait was lost once: a
# target that had passed counted as failed).
phase_begin
fuzz_failures=$(mktemp)
for fuzzer in $fuzzers; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  fuzz_one "$fuzzer" &
done
wait
while read -r name; do failed+=("fuzz $name"); done < "$fuzz_failures"
rm -f "$fuzz_failures"
phase_end "fuzz"

# run_suite <label> <build> [ctest options...]: runs one build's tests and
# keeps CTest's summary line.
run_suite() {
  local label=$1 dir=$2 log
  shift 2
  log=$(mktemp)
  phase_begin
  # A test that fails is run once more before it counts as failed: under load
  # the sanitizers' own exit-time machinery (LeakSanitizer stopping the GL
  # driver's threads) has crashed after a test passed. A fault that repeats
  # still fails, and the first failure stays in the log.
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2 "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  local summary
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
  summaries+=("$label: ${summary:-no test ran}")
  # Every test that passed only on its rerun is named: it is a fault to mend,
  # not one to carry. A test is a suite of a test program, named by its cases
  # that failed (scripts/ctest-cases.awk); so are the tests that failed.
  local cases reran failures
  cases=$(awk -f "$root/scripts/ctest-cases.awk" "$log")
  reran=$(sed -n 's/^reran *//p' <<< "$cases" | tr ' ' '\n' | sort -u | paste -sd ' ')
  failures=$(sed -n 's/^failed *//p' <<< "$cases" | tr ' ' '\n' | sort -u | paste -sd ' ')
  summaries+=("$label: passed only on a rerun: ${reran:-none}")
  if [ -n "$failures" ]; then summaries+=("$label: failed: $failures"); fi
  if [ "$status" -ne 0 ] || [ -z "$summary" ]; then failed+=("tests $label"); fi
  rm -f "$log"
  phase_end "tests $label"
}

if [ "$sanitizer_suites" != 0 ]; then
  run_suite "ASan+UBSan" "$root/build-fuzz"
  run_suite "TSan" "$root/build-tsan"
else
  run_suite "tests" "$root/build"
fi

echo
for p in "${phases[@]}"; do echo "$p"; done
for s in "${summaries[@]}"; do echo "$s"; done
if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
