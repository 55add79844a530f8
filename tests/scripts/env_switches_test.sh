#!/usr/bin/env bash
# Every MORVA_ environment variable that the program, its tools, its scripts and its benchmarks
# read has its own entry in the README's "Environment switches" section, and every entry there
# names a variable something still reads.
#
#   env_switches_test.sh [source root]      (default: the tree this script is in)
#
# A variable counts as read where its whole name stands in a string literal of a C++ or Python
# source ("MORVA_NAME": getenv, platform::env_switch, LazySwitch and the like all take one), as
# $MORVA_NAME or ${MORVA_NAME...} in a shell script, or as $ENV{MORVA_NAME} in a CMake file.
# Build settings (-DMORVA_... cache variables, compile definitions) are none of these. An entry is
# a list line beginning "- `MORVA_NAME`" in that section. Tests' own switches, which only the
# tests set for programs they start, are not looked for.
set -uo pipefail
export LC_ALL=C
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
root=${root%/}
readme=$root/README.md

# String literals that are no environment variable.
not_switches=(
  MORVA_QUENNITH  # the cartridge's internal name (src/shell/variants.cpp)
)

if [ ! -f "$readme" ]; then
  echo "env_switches: no README.md in $root" >&2
  exit 2
fi

folders=()
for d in src lib tools scripts bench cmake .ci; do [ -d "$root/$d" ] && folders+=("$root/$d"); done

# Lines "<name> <file>": every place a name is read.
reads=$(
  {
    if [ ${#folders[@]} -gt 0 ]; then
      find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inc' -o -name '*.py' \) \
        -exec grep -oHE '"MORVA_[A-Z0-9_]+"' {} + | sed -E 's/^(.*):"(MORVA_[A-Z0-9_]+)"$/\2 \1/'
      find "${folders[@]}" -type f \( -name '*.sh' -o -path '*/.ci/*' \) \
        -exec grep -oHE '\$\{?MORVA_[A-Z0-9_]+' {} + | sed -E 's/^(.*):\$\{?(MORVA_[A-Z0-9_]+)$/\2 \1/'
      find "${folders[@]}" -type f \( -name '*.cmake' -o -name 'CMakeLists.txt' \) \
        -exec grep -oHE '\$ENV\{MORVA_[A-Z0-9_]+\}' {} + | sed -E 's/^(.*):\$ENV\{(MORVA_[A-Z0-9_]+)\}$/\2 \1/'
    fi
    [ -f "$root/CMakeLists.txt" ] &&
      grep -oHE '\$ENV\{MORVA_[A-Z0-9_]+\}' "$root/CMakeLists.txt" | sed -E 's/^(.*):\$ENV\{(MORVA_[A-Z0-9_]+)\}$/\2 \1/'
  } | sed "s|  *$root/| |" | sort -u
)
for n in "${not_switches[@]}"; do reads=$(grep -v "^$n " <<<"$reads"); done
read_names=$(cut -d' ' -f1 <<<"$reads" | sed '/^$/d' | sort -u)

# The section's entries, in order (a name twice is listed twice).
entries=$(awk '
  /^## / { inside = ($0 ~ /^## Environment switches[[:space:]]*$/); next }
  inside && match($0, /^- `MORVA_[A-Z0-9_]+`/) { print substr($0, 4, RLENGTH - 4) }
' "$readme")
if [ -z "$entries" ]; then
  echo "env_switches: README.md has no \"## Environment switches\" section with \"- \`MORVA_...\`\" entries"
  exit 1
fi

listed=$(sort -u <<<"$entries")
problems=0
while read -r name; do
  [ -z "$name" ] && continue
  echo "$name: found in $(awk -v n="$name" '$1 == n { print $2 }' <<<"$reads" | paste -sd, -), not listed in README.md"
  problems=$((problems + 1))
done < <(comm -23 <(echo "$read_names") <(echo "$listed"))
while read -r name; do
  [ -z "$name" ] && continue
  echo "$name: listed in README.md, read nowhere"
  problems=$((problems + 1))
done < <(comm -13 <(echo "$read_names") <(echo "$listed"))
while read -r name; do
  [ -z "$name" ] && continue
  echo "$name: listed more than once in README.md"
  problems=$((problems + 1))
done < <(sort <<<"$entries" | uniq -d)

count=$(grep -c . <<<"$read_names")
if [ "$problems" -ne 0 ]; then
  echo "env_switches: $problems problem(s); $count variable(s) read"
  exit 1
fi
echo "env_switches: all $count MORVA_ variables read are listed in README.md, each once"
