#!/usr/bin/env bash
# tests/scripts/env_switches_test.sh on small source trees: a tree whose README lists every
# variable it reads passes; a variable read but not listed (or listed only outside the section),
# an entry nothing reads, an entry listed twice and a README without the section each fail,
# naming the variable and where it is read.
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# tree <name> <README entries...>: reads MORVA_ONE to MORVA_FIVE in each way the check knows, and
# names MORVA_ in ways that are no read (a build option, a macro, the cartridge's name).
tree() {
  local t=$work/$1
  shift
  mkdir -p "$t/src/shell" "$t/lib" "$t/scripts" "$t/cmake"
  printf 'const char* v = std::getenv("MORVA_ONE");\ne.internal_name = "MORVA_QUENNITH";\n' > "$t/src/shell/a.cpp"
  printf 'LazySwitch s{"MORVA_TWO"};\n#ifdef MORVA_MACRO\n#endif\n' > "$t/lib/b.h"
  printf 'build=${MORVA_THREE:-build}\necho "$MORVA_FOUR"\n' > "$t/scripts/run.sh"
  printf 'set(x $ENV{MORVA_FIVE})\n' > "$t/cmake/x.cmake"
  printf 'option(MORVA_BUILD_X "x" ON)\n' > "$t/CMakeLists.txt"
  {
    printf '# T\n\n## Environment switches\n\nText naming `MORVA_SIX` in passing.\n\n### Group\n\n'
    for e in "$@"; do printf -- '- `%s` — what it does.\n' "$e"; done
    printf '\n## Later\n\n- `MORVA_SEVEN` — outside the section.\n'
  } > "$t/README.md"
  echo "$t"
}
all=(MORVA_ONE MORVA_TWO MORVA_THREE MORVA_FOUR MORVA_FIVE)

# expect <tree> <exit code> <text the output must hold>...
expect() {
  local t=$1 code=$2 out rc
  shift 2
  out=$(bash "$script" "$t" 2>&1)
  rc=$?
  if [ "$rc" -ne "$code" ]; then
    echo "FAIL $(basename "$t"): exit $rc, expected $code"; echo "$out"; failures=$((failures + 1)); return
  fi
  for want in "$@"; do
    if ! grep -qF -- "$want" <<<"$out"; then
      echo "FAIL $(basename "$t"): no \"$want\" in"; echo "$out"; failures=$((failures + 1))
    fi
  done
}

expect "$(tree whole "${all[@]}")" 0 "all 5 MORVA_ variables read are listed in README.md, each once"

expect "$(tree missing MORVA_ONE MORVA_TWO MORVA_THREE MORVA_FIVE)" 1 \
  "MORVA_FOUR: found in scripts/run.sh, not listed in README.md" "1 problem(s); 5 variable(s) read"

outside=$(tree outside MORVA_TWO MORVA_THREE MORVA_FOUR MORVA_FIVE)
printf -- '- `MORVA_ONE` — listed in another section.\n' >> "$outside/README.md"
expect "$outside" 1 "MORVA_ONE: found in src/shell/a.cpp, not listed in README.md"

expect "$(tree stale "${all[@]}" MORVA_SIX)" 1 "MORVA_SIX: listed in README.md, read nowhere"

expect "$(tree twice "${all[@]}" MORVA_TWO)" 1 "MORVA_TWO: listed more than once in README.md"

bare=$(tree bare "${all[@]}")
printf '# T\n\nNo switches.\n' > "$bare/README.md"
expect "$bare" 1 'README.md has no "## Environment switches" section'

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "env switches check: 6 trees as expected"
