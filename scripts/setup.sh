#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive

# Mesa 25 (lavapipe with descriptor indexing) comes from bookworm-backports, taken
# from the same archive as the machine's own Debian source entry.
backports=/etc/apt/sources.list.d/morva-backports.sources
if [ ! -f "$backports" ]; then
  uri=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1=="deb" && $3 ~ /^bookworm$/ {print $2; exit}' /etc/apt/sources.list)
  fi
  uri=${uri:-http://deb.debian.org/debian}
  printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$uri" \
    | $SUDO tee "$backports" >/dev/null
fi

packages=(
  build-essential cmake ninja-build ccache lld pkg-config git python3 curl zip unzip file
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev nlohmann-json3-dev libconcurrentqueue-dev libimgui-dev libfmt-dev libstb-dev libturbojpeg0-dev
  libzstd-dev zstd libxxhash-dev zlib1g-dev libminizip-dev libsodium-dev
  libvulkan-dev libvulkan-volk-dev spirv-headers glslang-tools spirv-tools vulkan-validationlayers vulkan-tools
  xvfb xauth xdotool x11-utils
  liblzo2-dev libucl-dev
  libcapstone-dev
  libeigen3-dev
  libglm-dev
)

need_update=1
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
mesa_ok=0
v=$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null || true)
case "$v" in 2[5-9].*|[3-9][0-9].*) mesa_ok=1 ;; esac

if [ ${#missing[@]} -gt 0 ] || [ $mesa_ok -eq 0 ]; then
  $SUDO apt-get update -qq
  need_update=0
  if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if [ $mesa_ok -eq 0 ]; then
    $SUDO apt-get install -y -qq --no-install-recommends -t bookworm-backports mesa-vulkan-drivers
  fi
fi
echo "setup: all packages present"

# Dear ImGui's Vulkan back end is source in libimgui-dev's documentation folder, which systems
# that install no documentation leave out: looked for on every run and, where dpkg left it out,
# unpacked from the package into .cache/packages, where the build looks next. A download that
# fails on package lists this run did not fetch is tried again once they are fetched.
if ! backend=$(bash "$here/scripts/imgui_vulkan_source.sh" 2>/dev/null); then
  if [ $need_update -eq 1 ]; then $SUDO apt-get update -qq || true; fi
  backend=$(bash "$here/scripts/imgui_vulkan_source.sh") || exit 1
fi
echo "setup: Dear ImGui's Vulkan back end: $backend"
