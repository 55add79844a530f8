#!/usr/bin/env bash
# Lists every include line in the renderer that names a folder on a higher floor than the
# including file's own, and fails when there is one. The floors are the renderer_floor() lines
# of the renderer's CMakeLists.txt, from the ground up. A file in a folder on no floor, or an
# include of such a folder, is listed too: every folder takes its place among the floors.
#
#   scripts/renderer_floors.sh [renderer folder]      (default: src/renderer)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)/src/renderer}
root=${root%/}
floors=$(sed -n 's/^renderer_floor(\([A-Za-z0-9_]*\).*/\1/p' "$root/CMakeLists.txt")
if [ -z "$floors" ]; then
  echo "renderer_floors: no renderer_floor() lines in $root/CMakeLists.txt" >&2
  exit 2
fi
folders=$(cd "$root" && find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
stray=0
for d in $folders; do
  if ! grep -qx "$d" <<<"$floors" && [ -n "$(find "$root/$d" -type f -print -quit)" ]; then
    echo "$d/: folder on no floor"
    stray=$((stray + 1))
  fi
done

# Each line: file, line number, included path. Quoted and angle-bracket includes alike.
(cd "$root" && find . -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hlsl' -o -name '*.inc' \) \
    -printf '%P\n' | sort | xargs -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' || true) |
awk -v floors="$floors" -v folders="$folders" -v stray="$stray" '
BEGIN {
    n = split(floors, f, "\n")
    for (i = 1; i <= n; i++) level[f[i]] = i
    m = split(folders, d, "\n")
    for (i = 1; i <= m; i++) folder[d[i]] = 1
    bad = stray
}
{
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    line = rest; sub(/:.*/, "", line)
    path = rest; sub(/^[^"<]*["<]/, "", path); sub(/[">].*$/, "", path)
    own = file; sub(/\/.*/, "", own)
    if (!(own in level)) next          # listed above
    # A path relative to the including file: resolve it from the file'"'"'s folder.
    dir = file; sub(/\/[^\/]*$/, "", dir)
    if (path ~ /^\.\.?\//) {
        full = dir "/" path
        k = split(full, part, "/"); depth = 0
        for (j = 1; j <= k; j++) {
            if (part[j] == "." || part[j] == "") continue
            if (part[j] == "..") { if (depth > 0) depth--; continue }
            stack[++depth] = part[j]
        }
        target = depth > 1 ? stack[1] : own
    } else if (path ~ /\//) {
        target = path; sub(/\/.*/, "", target)
        if (!(target in folder)) next   # another library (rhi/, platform/, recomp/, ...)
    } else {
        next                           # a file beside the includer
    }
    if (!(target in level)) {
        print file ":" line ": includes \"" path "\": folder " target " is on no floor"; bad++
    } else if (level[target] > level[own]) {
        print file ":" line ": includes \"" path "\": " target " (floor " level[target] ") is above " own " (floor " level[own] ")"
        bad++
    }
}
END {
    if (bad > 0) { print bad - stray " include(s) climb a floor, " stray " folder(s) on no floor"; exit 1 }
    print "renderer floors: no include climbs (" n " floors)"
}'
