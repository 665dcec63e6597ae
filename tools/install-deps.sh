#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, only those that are missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libglew-dev libegl-dev libegl1-mesa-dev libgl-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
  glslang-tools glslang-dev spirv-tools clang-format mesa-vulkan-drivers libvulkan-dev
  libcli11-dev fonts-dejavu-core ffmpeg bsdutils pandoc
  clang libclang-rt-dev
  libglfw3-dev libimgui-dev xvfb xdotool
  obs-studio libobs-dev libx11-dev
  frei0r-plugins-dev melt gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad
  gstreamer1.0-gl
  kdenlive shotcut ges1.0-tools dbus-daemon
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
