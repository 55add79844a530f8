#!/usr/bin/env bash
# Runs the whole CTest suite of a built folder RUNS times (default 3), each run at -j$(nproc)
# beside a bounded CPU load (2 x nproc busy loops that end with the run), as a loaded CI machine
# would run it; then prints each entry that failed in any run. Exit 1 when any entry failed.
#
#   bash scripts/stress-tests.sh [RUNS]
#
# BUILD_DIR names the built folder (default: build, the one scripts/test.sh makes). Each run's
# output is kept in $BUILD_DIR/stress/run-<n>.log.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
case "$runs" in
  '' | *[!0-9]* | 0) echo "usage: $0 [RUNS]  (RUNS: a positive number)" >&2; exit 2 ;;
esac
build=${BUILD_DIR:-$here/build}
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "stress: no built test suite in $build (build it first: bash scripts/test.sh, or set BUILD_DIR)" >&2
  exit 2
fi
build=$(cd "$build" && pwd)
cores=$(nproc)
mkdir -p "$build/stress"

load=()
stop_load() {
  if [ ${#load[@]} -gt 0 ]; then
    kill "${load[@]}" 2>/dev/null || true
    wait "${load[@]}" 2>/dev/null || true
  fi
  load=()
}
suite=
# Stopped from outside: the suite's run and the load end with the script.
stop() {
  if [ -n "$suite" ]; then
    kill -- -"$suite" 2>/dev/null || true
    wait "$suite" 2>/dev/null || true
  fi
  stop_load
  exit "$1"
}
trap stop_load EXIT
trap 'stop 130' INT
trap 'stop 143' TERM

declare -A failed_runs=()
for run in $(seq 1 "$runs"); do
  for _ in $(seq 1 $((2 * cores))); do
    (while :; do :; done) &
    load+=($!)
  done
  log="$build/stress/run-$run.log"
  start=$(date +%s)
  set +e
  # In the background and waited for, so that a signal to the script is handled at once; in a
  # process group of its own, so that the X server, CTest and the tests all end with it.
  (cd "$build" && exec setsid xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure -j "$cores" --timeout 600) > "$log" 2>&1 &
  suite=$!
  wait "$suite"
  status=$?
  suite=
  set -e
  stop_load
  failures=()
  if [ -f "$build/Testing/Temporary/LastTestsFailed.log" ] && [ $status -ne 0 ]; then
    # Lines are "<number>:<entry>".
    mapfile -t failures < <(cut -d: -f2- "$build/Testing/Temporary/LastTestsFailed.log")
  fi
  if [ $status -ne 0 ] && [ ${#failures[@]} -eq 0 ]; then
    failures=("(ctest itself, exit $status: see $log)")
  fi
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1 || true)
  echo "stress run $run of $runs on $cores cores, $((2 * cores)) busy loops: $((($(date +%s) - start))) s; ${summary:-no summary}"
  for entry in "${failures[@]}"; do
    echo "  failed: $entry"
    failed_runs[$entry]="${failed_runs[$entry]:-}${failed_runs[$entry]:+,}$run"
  done
done

if [ ${#failed_runs[@]} -eq 0 ]; then
  echo "stress: every entry passed in all $runs runs ($cores cores); logs in $build/stress"
  exit 0
fi
echo "stress: entries that failed (runs):"
for entry in "${!failed_runs[@]}"; do
  echo "  $entry (${failed_runs[$entry]})"
done | sort
echo "logs in $build/stress"
exit 1
