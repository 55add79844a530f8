#!/usr/bin/env bash
# Sets up, configures, builds and runs every test through CTest: the tests that read outside data
# or run fuzzers (CTest label `sanitize`) are built with AddressSanitizer and UBSan in a second
# folder and run there, the others in the first. MORVA_SANITIZE_TESTS=0 runs every test in the
# first folder and makes no second.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
build=${MORVA_BUILD_DIR:-build}
jobs=${MORVA_JOBS:-$(nproc)}
# The benchmarks are not tests and are left out unless MORVA_BUILD_BENCH=1: building them took a
# seventh of a two-core CI run.
bench=OFF
if [ "${MORVA_BUILD_BENCH:-0}" = 1 ]; then bench=ON; fi
# With the sanitizer stage on, the tests of its set run only there (see morva_test).
skip_set=ON
if [ "${MORVA_SANITIZE_TESTS:-1}" = 0 ]; then skip_set=OFF; fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_BUILD_BENCH=$bench \
  -DMORVA_SKIP_SANITIZE_SET=$skip_set
cmake --build "$build" -j "$jobs"
# Every test shares one shader cache for the software Vulkan device, so that a pipeline is
# compiled once per run rather than once per test (tests that set their own HOME would each
# start from an empty one): a window test's first frame came in less than half the time.
export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-$(cd "$build" && pwd)/mesa-shader-cache}
# The software Vulkan device rasterizes on one thread per core by default and hands every draw
# to them; with CTest running a test per core, those threads mostly wake each other up: a
# render-to-memory test used up to four times the processor time it uses drawing on its own thread.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
# The sanitizer folder is built while the plain tests run, in the idle scheduling class: on two
# cores the tests left a seventh of the processor time unused (programs waiting on windows, on the
# programs they start, on their own threads), and the build, all processor work, takes up that time
# instead of running after them. It runs only when a core would otherwise idle, so the tests
# run as they do alone (measured: the same time, with over two minutes of the build's processor
# time done beside them; at nice 10 the tests took a third longer). Its output goes to a log in its
# folder, printed once the build ends.
sanitize=${MORVA_SANITIZE_BUILD_DIR:-build-asan}
sanitize_build=
if [ "${MORVA_SANITIZE_TESTS:-1}" != 0 ]; then
  cmake -S . -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_SANITIZE=ON -DMORVA_BUILD_BENCH=OFF
  # Where the idle class cannot be had (a container that forbids it), the build waits for the
  # tests: at any niceness it would take their processor time.
  if chrt --idle 0 true 2>/dev/null; then
    chrt --idle 0 cmake --build "$sanitize" -j "$jobs" --target morva_sanitize_tests > "$sanitize/build.log" 2>&1 &
    sanitize_build=$!
  else
    sanitize_build=after
  fi
fi
# Tests that open windows get a virtual X server; tests that must run without a
# display remove DISPLAY themselves.
tests_status=0
(cd "$build" && xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --output-on-failure -j "$jobs" --timeout 600 "$@") || tests_status=$?

if [ -n "$sanitize_build" ]; then
  if [ "$tests_status" != 0 ] && [ "$sanitize_build" = after ]; then exit "$tests_status"; fi
  build_status=0
  if [ "$sanitize_build" = after ]; then
    cmake --build "$sanitize" -j "$jobs" --target morva_sanitize_tests || build_status=$?
  else
    wait "$sanitize_build" || build_status=$?
    cat "$sanitize/build.log"
  fi
  if [ "$tests_status" != 0 ]; then exit "$tests_status"; fi
  if [ "$build_status" != 0 ]; then exit "$build_status"; fi
  # The test programs print every sanitizer report on standard error and stop at the first;
  # programs they start stop at the first report too.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
  (cd "$sanitize" && xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest -L '^sanitize$' --output-on-failure -j "$jobs" --timeout 600 "$@")
fi
exit "$tests_status"
