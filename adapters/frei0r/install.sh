#!/bin/sh
# Puts the built frei0r filter where ffmpeg, melt and GStreamer look for it, and the editors'
# descriptions of it where Kdenlive and Shotcut look:
#   adapters/frei0r/install.sh                  ~/.frei0r-1/lib and Kdenlive's
#                                               ~/.local/share/kdenlive/effects (for you alone)
#   adapters/frei0r/install.sh --prefix /usr/local   /usr/local/lib/frei0r-1 and
#                                               /usr/local/share/kdenlive/effects (everyone; root)
#   adapters/frei0r/install.sh --shotcut DIR    also Shotcut's filter folder into the Shotcut
#                                               tree DIR (DIR/share/shotcut/qml/filters; /usr
#                                               for Debian's package, with root)
# Build it first: cmake --preset default && cmake --build --preset default --target zem_corva
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${ZC_BUILD_DIR:-$root/build/default}"
built="$build/adapters/frei0r/zem_corva.so"
prefix=""
shotcut=""
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="${2:?--prefix needs a folder}"; shift 2 ;;
    --shotcut) shotcut="${2:?--shotcut needs the folder of a Shotcut tree, e.g. /usr}"; shift 2 ;;
    *) echo "install.sh: unknown option '$1' (use --prefix <folder>, --shotcut <folder>)" >&2; exit 2 ;;
  esac
done
if [ -n "$prefix" ]; then target="$prefix/lib/frei0r-1"; else target="$HOME/.frei0r-1/lib"; fi
if [ ! -f "$built" ]; then
  echo "install.sh: $built is not built: run cmake --build --preset default --target zem_corva" >&2
  exit 1
fi

# A new file beside the old one, renamed over it: a running program keeps the copy it read.
put() {
  mkdir -p "$2"
  cp "$1" "$2/.$(basename "$1").new"
  mv -f "$2/.$(basename "$1").new" "$2/$(basename "$1")"
  echo "installed $2/$(basename "$1")"
}

put "$built" "$target"

# The editors' files, made with the filter from the plugin's parameters. Kdenlive reads its
# users' effects from the XDG data folder, everyone's from <prefix>/share; Shotcut has no folder
# of its own per user, only the filters beside its program.
install_editors() {
  editors="$build/adapters/editors"
  if [ -n "$prefix" ]; then
    put "$editors/kdenlive/frei0r_zem_corva.xml" "$prefix/share/kdenlive/effects"
  else
    put "$editors/kdenlive/frei0r_zem_corva.xml" "${XDG_DATA_HOME:-$HOME/.local/share}/kdenlive/effects"
  fi
  if [ -n "$shotcut" ]; then
    put "$editors/shotcut/zem_corva/meta.qml" "$shotcut/share/shotcut/qml/filters/zem_corva"
    put "$editors/shotcut/zem_corva/ui.qml" "$shotcut/share/shotcut/qml/filters/zem_corva"
    # A portable Shotcut sets FREI0R_PATH to its own frei0r folder and looks nowhere else.
    if [ -d "$shotcut/lib/frei0r-1" ] && [ "$shotcut/lib/frei0r-1" != "$target" ]; then
      put "$built" "$shotcut/lib/frei0r-1"
    fi
  fi
}
install_editors
