#!/usr/bin/env bash
# Builds every benchmark (RelWithDebInfo, in BENCH_BUILD_DIR, default build-bench), runs each
# once in the short mode (MORVA_BENCH_SHORT=1) and prints one table of the figures they state:
# benchmark, ratio to its anchor or time per frame, goal, met. Exits 1 when a benchmark fails to
# run (a non-zero exit, a benchmark stopped with an error, or no figure stated) or leaves files
# behind in the working tree, its temporary folder or its data folders.
#
# Each benchmark runs with a temporary folder (TMPDIR) and data, configuration, cache and state
# folders (XDG_*) of its own under the build folder, which must be empty again afterwards; the
# working tree and the user's own data folder are compared before and after as well.
#
# Arguments: names of benchmark programs to run (e.g. bench_renderer_f3dex2_frame); none: all.
# BENCH_JOBS sets the build's jobs (default 4); BENCH_SKIP_BUILD=1 runs what is built.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${BENCH_BUILD_DIR:-build-bench}
jobs=${BENCH_JOBS:-4}

if [ "${BENCH_SKIP_BUILD:-0}" != 1 ]; then
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
  mkdir -p "$build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_BUILD_BENCH=ON \
    -DMORVA_SKIP_SANITIZE_SET=OFF > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
  mapfile -t targets < <(ninja -C "$build" -t targets all | grep -o '^bench_[A-Za-z0-9_]*' | sort -u)
  if [ ${#targets[@]} -eq 0 ]; then echo "bench.sh: no benchmark targets (is Google Benchmark installed?)"; exit 1; fi
  ninja -C "$build" -j "$jobs" "${targets[@]}" || exit 1
fi

if [ ! -d "$build/bench" ]; then echo "bench.sh: no benchmarks built in $build"; exit 1; fi
build=$(cd "$build" && pwd)
mapfile -t programs < <(find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort)
if [ $# -gt 0 ]; then
  wanted=" $* "
  selected=()
  for p in "${programs[@]}"; do [[ "$wanted" == *" $(basename "$p") "* ]] && selected+=("$p"); done
  programs=("${selected[@]}")
fi
if [ ${#programs[@]} -eq 0 ]; then echo "bench.sh: no benchmark programs in $build/bench"; exit 1; fi

runs=$build/bench-runs
rm -rf "$runs"
mkdir -p "$runs"
user_data=${XDG_DATA_HOME:-$HOME/.local/share}/MorvaVelmaran
tree_state() { git -C "$here" status --porcelain --untracked-files=all 2>/dev/null; }
data_state() { if [ -d "$user_data" ]; then find "$user_data" -printf '%P %s %T@\n' | sort; fi; }

# The GPU and window benchmarks need an X display and share one shader cache.
export MESA_SHADER_CACHE_DIR="$runs/mesa-shader-cache"
mkdir -p "$MESA_SHADER_CACHE_DIR"
export MORVA_BENCH_SHORT=1

run_all() {
  local failed=0 rows=() p name scratch log status tree_before data_before problems
  for p in "${programs[@]}"; do
    name=$(basename "$p")
    scratch="$runs/$name"
    mkdir -p "$scratch/tmp" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/state"
    log="$runs/$name.log"
    tree_before=$(tree_state)
    data_before=$(data_state)
    echo "bench.sh: $name" >&2
    (cd "$scratch" && TMPDIR="$scratch/tmp" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
      XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" "$p") > "$log" 2>&1
    status=$?
    problems=""
    [ $status -ne 0 ] && problems+="exit $status; "
    grep -q 'ERROR OCCURRED' "$log" && problems+="a benchmark stopped with an error; "
    grep -q '^figure: ' "$log" || problems+="no figure stated; "
    local left
    left=$(cd "$scratch" && find . -mindepth 1 -not -path './tmp' -not -path './data' -not -path './config' \
      -not -path './cache' -not -path './state' | head -5 | tr '\n' ' ')
    [ -n "$left" ] && problems+="left behind: $left; "
    [ "$(tree_state)" != "$tree_before" ] && problems+="changed the working tree; "
    [ "$(data_state)" != "$data_before" ] && problems+="changed $user_data; "
    if [ -n "$problems" ]; then
      failed=1
      rows+=("$name|FAILED: ${problems%; } (see $log)|||")
    fi
    while IFS= read -r line; do
      local rest figure goal met what
      rest=${line#figure: }
      figure=${rest%% goal: *}
      rest=${rest#* goal: }
      goal=${rest%% met: *}
      rest=${rest#* met: }
      met=${rest%% -- *}
      what=${rest#* -- }
      rows+=("$name|$figure|$goal|$met|$what")
    done < <(grep '^figure: ' "$log")
    rm -rf "$scratch"
  done
  {
    printf '%s|%s|%s|%s|%s\n' "benchmark" "figure" "goal" "met" "what"
    printf '%s\n' "${rows[@]}"
  } | column -t -s '|'
  return $failed
}

if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
  # Runs this script again under a virtual X server, without building.
  BENCH_SKIP_BUILD=1 BENCH_BUILD_DIR="$build" exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
run_all
status=$?
rm -rf "$runs/mesa-shader-cache"
if [ $status -ne 0 ]; then echo "bench.sh: some benchmarks failed (logs in $runs)"; fi
exit $status
