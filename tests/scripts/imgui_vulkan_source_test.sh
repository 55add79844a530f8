#!/usr/bin/env bash
# scripts/imgui_vulkan_source.sh on fake systems (a root folder with dpkg's status file and,
# or not, the back end's source under /usr/share/doc) with apt-get replaced by a stand-in that
# hands over a package built here or fails as apt does: the system's source is taken as it is;
# where dpkg left it out, the installed version's package is unpacked into the cache once and
# the cache used from then on, and unpacked again for another version; where it cannot be had,
# one line says what is missing and the command that brings it, and the last good copy stays.
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
rel=usr/share/doc/libimgui-dev/examples/backends/imgui_impl_vulkan.cpp

# package <version> <file>: a libimgui-dev .deb of that version, holding <file> as the back end
# (none when <file> is empty).
package() {
  local tree=$work/pkg-$1 deb=$work/libimgui-dev_$1_amd64.deb
  mkdir -p "$tree/DEBIAN" "$tree/usr/share/doc/libimgui-dev/examples/backends"
  printf 'Package: libimgui-dev\nVersion: %s\nArchitecture: amd64\nMaintainer: t <t@t>\nDescription: t\n' "$1" \
    >"$tree/DEBIAN/control"
  if [ -n "$2" ]; then printf '%s\n' "$2" >"$tree/$rel"; fi
  dpkg-deb -b --root-owner-group "$tree" "$deb" >/dev/null || { echo "cannot build $deb"; exit 1; }
}

# system <name> <installed version or ""> [with-doc]: a root folder whose dpkg has libimgui-dev
# of that version installed, with the back end's source where Debian puts it if asked.
system() {
  local r=$work/$1
  mkdir -p "$r/var/lib/dpkg"
  : >"$r/var/lib/dpkg/status"
  if [ -n "$2" ]; then
    printf 'Package: libimgui-dev\nStatus: install ok installed\nMaintainer: t <t@t>\nArchitecture: amd64\nVersion: %s\nDescription: t\n' \
      "$2" >"$r/var/lib/dpkg/status"
  fi
  if [ "${3:-}" = with-doc ]; then
    mkdir -p "$(dirname "$r/$rel")"
    echo "// system back end" >"$r/$rel"
  fi
  echo "$r"
}

# The stand-in apt-get: `download libimgui-dev=V` copies the package of version V built above
# into the current folder, or fails as apt does when there is none; every call is logged.
mkdir -p "$work/bin"
cat >"$work/bin/apt-get" <<EOF
#!/usr/bin/env bash
echo "\$*" >>"$work/apt-calls"
[ "\$1" = download ] || exit 100
v=\${2#libimgui-dev=}
if [ -f "$work/libimgui-dev_\${v}_amd64.deb" ]; then cp "$work/libimgui-dev_\${v}_amd64.deb" .; exit 0; fi
echo "E: Version '\$v' for 'libimgui-dev' was not found" >&2
exit 100
EOF
chmod +x "$work/bin/apt-get"

fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# run <case> <root> <cache> <exit code> <standard output> [<line on standard error>]: runs the
# script and checks its exit code, its output and that it says at most the one line.
run() {
  local name=$1 root=$2 cache=$3 code=$4 want_out=$5 want_err=${6:-} out err rc
  : >"$work/apt-calls"
  out=$(PATH="$work/bin:$PATH" bash "$script" --root "$root" --cache "$cache" 2>"$work/err")
  rc=$?
  err=$(cat "$work/err")
  [ "$rc" -eq "$code" ] || fail "$name: exit $rc, expected $code (stderr: $err)"
  [ "$out" = "$want_out" ] || fail "$name: printed \"$out\", expected \"$want_out\""
  [ "$err" = "$want_err" ] || fail "$name: said \"$err\", expected \"$want_err\""
  if ls -A "$cache" 2>/dev/null | grep -q '^\.'; then fail "$name: left $(ls -A "$cache" | grep '^\.')"; fi
}
calls() { # calls <case> <apt-get calls expected, one per line or "">
  [ "$(cat "$work/apt-calls")" = "$2" ] || fail "$1: apt-get called with \"$(cat "$work/apt-calls")\", expected \"$2\""
}
holds() { # holds <case> <file> <text>
  [ "$(cat "$2" 2>/dev/null)" = "$3" ] || fail "$1: $2 holds \"$(cat "$2" 2>/dev/null)\", expected \"$3\""
}

missing="imgui_impl_vulkan.cpp (Dear ImGui's Vulkan back end, in Debian's libimgui-dev) is missing"
package 1.86+ds-1+b1 "// packaged back end 1"
package 1.86+ds-2 "// packaged back end 2"
package 1.86+ds-3 ""

# The system's own copy is used as it is, and nothing is downloaded.
full=$(system full 1.86+ds-1+b1 with-doc)
run "system copy" "$full" "$work/cache-full" 0 "$full/$rel"
calls "system copy" ""

# Documentation left out: the installed version is downloaded and unpacked into the cache...
slim=$(system slim 1.86+ds-1+b1)
cache=$work/cache
run "left out" "$slim" "$cache" 0 "$cache/libimgui-dev/$rel"
calls "left out" "download libimgui-dev=1.86+ds-1+b1"
holds "left out" "$cache/libimgui-dev/$rel" "// packaged back end 1"
holds "left out" "$cache/libimgui-dev/version" "1.86+ds-1+b1"
[ ! -e "$cache/libimgui-dev/usr/lib" ] || fail "left out: more than the back ends' folder unpacked"
# ...and taken from there on the next run without a download.
run "again" "$slim" "$cache" 0 "$cache/libimgui-dev/$rel"
calls "again" ""

# Another version installed: its own package replaces the cached one.
system slim 1.86+ds-2 >/dev/null
run "upgraded" "$slim" "$cache" 0 "$cache/libimgui-dev/$rel"
calls "upgraded" "download libimgui-dev=1.86+ds-2"
holds "upgraded" "$cache/libimgui-dev/$rel" "// packaged back end 2"
holds "upgraded" "$cache/libimgui-dev/version" "1.86+ds-2"

# A version the archive does not serve: one line with the command and apt's reason; the last
# good copy stays, and is not taken for this version.
system slim 1.86+ds-9 >/dev/null
run "not served" "$slim" "$cache" 1 "" \
  "$missing: this system left out /usr/share/doc/libimgui-dev/examples/backends and \`apt-get download libimgui-dev=1.86+ds-9\` failed (E: Version '1.86+ds-9' for 'libimgui-dev' was not found)"
holds "not served" "$cache/libimgui-dev/version" "1.86+ds-2"

# A package without the back end.
system slim 1.86+ds-3 >/dev/null
run "no back end" "$slim" "$cache" 1 "" \
  "$missing: the package \`apt-get download libimgui-dev=1.86+ds-3\` brought does not hold /$rel"
holds "no back end" "$cache/libimgui-dev/version" "1.86+ds-2"

# libimgui-dev not installed at all.
bare=$(system bare "")
run "not installed" "$bare" "$work/cache-bare" 1 "" \
  "$missing: libimgui-dev is not installed; \`apt-get install libimgui-dev\` brings it"
calls "not installed" ""

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "imgui_vulkan_source check: 7 cases as expected"
