#!/usr/bin/env bash
# Finds the source of Dear ImGui's Vulkan back end, which the inspector builds from Debian's
# libimgui-dev: the package ships its back ends as source among the examples under
# /usr/share/doc, which systems that install no documentation (a path-exclude in
# /etc/dpkg/dpkg.cfg.d/, as slim container images have) never unpack. There the installed
# version's package is downloaded and unpacked into the cache folder the build also looks in
# (CMakeLists.txt), leaving dpkg's rules for everything else as they are. Prints the source's
# path; where it cannot be had, prints one line saying what is missing and the command that
# brings it, and exits 1. Safe to run again: a cache that holds the installed version is kept.
#
#   imgui_vulkan_source.sh [--root DIR] [--cache DIR]
#
# --root: the root folder whose /usr/share/doc and dpkg database are read (default /);
# --cache: where packages are unpacked (default .cache/packages in the source tree).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=/
cache=$here/.cache/packages
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    *) echo "imgui_vulkan_source.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
root=${root%/}

package=libimgui-dev
source=usr/share/doc/$package/examples/backends/imgui_impl_vulkan.cpp
missing="imgui_impl_vulkan.cpp (Dear ImGui's Vulkan back end, in Debian's $package) is missing"

if [ -f "$root/$source" ]; then
  echo "$root/$source"
  exit 0
fi

status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Status} ${Version}' "$package" 2>/dev/null || true)
if [ "${status%% *}" != installed ]; then
  echo "$missing: $package is not installed; \`apt-get install $package\` brings it" >&2
  exit 1
fi
version=${status#* }

unpacked=$cache/$package
if [ -f "$unpacked/$source" ] && [ "$(cat "$unpacked/version" 2>/dev/null)" = "$version" ]; then
  echo "$unpacked/$source"
  exit 0
fi

# Downloaded and unpacked in a folder of its own inside the cache and moved into place whole, so
# that an interrupted run leaves either the last good copy or none.
mkdir -p "$cache"
work=$(mktemp -d "$cache/.$package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fetch="apt-get download $package=$version"
if ! (cd "$work" && $fetch) >"$work/log" 2>&1; then
  why=$(grep -m1 '^E:' "$work/log" || tail -n1 "$work/log")
  echo "$missing: this system left out /${source%/*} and \`$fetch\` failed (${why:-no message})" >&2
  exit 1
fi
# Only the back ends' folder is taken from the package.
debs=("$work"/*.deb)
mkdir "$work/tree"
if [ ! -f "${debs[0]}" ] \
    || ! { dpkg-deb --fsys-tarfile "${debs[0]}" | tar -x -C "$work/tree" "./${source%/*}"; } 2>>"$work/log" \
    || [ ! -f "$work/tree/$source" ]; then
  echo "$missing: the package \`$fetch\` brought does not hold /$source" >&2
  exit 1
fi
echo "$version" >"$work/tree/version"
rm -rf "$unpacked"
mv "$work/tree" "$unpacked"
echo "$unpacked/$source"
