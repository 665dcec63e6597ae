#!/usr/bin/env bash
# Installs the Debian packages that are missing, only those:
#   tools/install-deps.sh               everything the build and the tests need (test.sh, run.sh)
#   tools/install-deps.sh --for frei0r  what the frei0r filter is built from (its install.sh)
#   tools/install-deps.sh --for obs     what the OBS filter is built from (its install.sh)
# Package names given after these are installed too.
set -euo pipefail

# A face needs a compiler, CMake and the system's EGL and GL (headers and link names) besides its
# host's header; the module needs nothing else at run time.
face_build=(cmake g++ make libegl-dev libopengl-dev)
face_frei0r=(frei0r-plugins-dev)
face_obs=(libobs-dev)
everything=(
  cmake g++ make pkg-config
  libegl-dev libegl1-mesa-dev libgl-dev libopengl-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
  glslang-tools glslang-dev spirv-tools clang-format mesa-vulkan-drivers libvulkan-dev
  libcli11-dev fonts-dejavu-core ffmpeg bsdutils pandoc binutils
  clang libclang-rt-dev
  libglfw3-dev libimgui-dev xvfb xdotool
  obs-studio libobs-dev libx11-dev
  frei0r-plugins-dev melt gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad
  gstreamer1.0-gl
  kdenlive shotcut ges1.0-tools dbus-daemon
)

packages=("${everything[@]}")
if [ "${1:-}" = --for ]; then
  case "${2:-}" in
    frei0r) packages=("${face_build[@]}" "${face_frei0r[@]}") ;;
    obs) packages=("${face_build[@]}" "${face_obs[@]}") ;;
    *) echo "install-deps.sh: --for takes frei0r or obs" >&2; exit 2 ;;
  esac
  shift 2
fi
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
