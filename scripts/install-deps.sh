#!/usr/bin/env bash
# Installs everything rollcall needs to build, run and test on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config librsvg2-bin
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libxkbcommon-dev
  libqt6svg6 libxcb1-dev
  libzip-dev libfreexl-dev
  speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
  pulseaudio pulseaudio-utils
  xvfb x11-utils
  openbox xfwm4 dbus-daemon xdotool wmctrl
  fonts-wqy-microhei
  clang libclang-rt-14-dev valgrind
  procps
  debhelper lintian desktop-file-utils appstream
  weston qt6-wayland dbus at-spi2-core python3-gi gir1.2-atspi-2.0
)

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
