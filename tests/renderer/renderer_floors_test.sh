#!/usr/bin/env bash
# scripts/renderer_floors.sh on small renderer trees: a tree whose includes keep to their
# floors passes; an include that climbs (by folder or by a relative path) and a folder on no
# floor are each listed with their file and line, and fail the check.
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# tree <name>: a renderer of three floors, low < mid < high, each including what it may.
tree() {
  local t=$work/$1
  mkdir -p "$t/low" "$t/mid/sub" "$t/high"
  printf 'renderer_floor(low)\nrenderer_floor(mid STANDS_ON low)\nrenderer_floor(high STANDS_ON low mid)\n' > "$t/CMakeLists.txt"
  printf '#pragma once\n#include <cstdint>\n#include "rhi/rhi.h"\n' > "$t/low/a.h"
  printf '#include "low/a.h"\n#include "b.h"\n#include <nlohmann/json.hpp>\n' > "$t/mid/b.cpp"
  printf '#pragma once\n#include "../low/a.h"\n' > "$t/mid/sub/c.h"
  printf '#include "mid/sub/c.h"\n#include "low/a.h"\n' > "$t/high/d.cpp"
  echo "$t"
}

# expect <tree> <exit code> <text the listing must hold>...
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

clean=$(tree clean)
expect "$clean" 0 "no include climbs (3 floors)"

climb=$(tree climb)
printf '#pragma once\n#include <cstdint>\n#include "high/d.h"\n' > "$climb/low/a.h"
expect "$climb" 1 'low/a.h:3: includes "high/d.h": high (floor 3) is above low (floor 1)' "1 include(s) climb a floor, 0 folder(s) on no floor"

relative=$(tree relative)
printf '#pragma once\n#include "../../high/d.h"\n' > "$relative/mid/sub/c.h"
expect "$relative" 1 'mid/sub/c.h:2: includes "../../high/d.h": high (floor 3) is above mid (floor 2)'

stray=$(tree stray)
mkdir -p "$stray/extra"
printf '#pragma once\n' > "$stray/extra/e.h"
printf '#include "extra/e.h"\n' >> "$stray/high/d.cpp"
expect "$stray" 1 "extra/: folder on no floor" 'high/d.cpp:3: includes "extra/e.h": folder extra is on no floor'

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "renderer floors check: 4 trees as expected"
