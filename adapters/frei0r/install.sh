#!/bin/sh
# Builds the frei0r filter and puts it where ffmpeg, melt and GStreamer look for it, and the
# editors' descriptions of it where Kdenlive and Shotcut look, or takes them away again. Run it as
# your own user:
#   adapters/frei0r/install.sh                      ~/.frei0r-1/lib and Kdenlive's
#                                                   ~/.local/share/kdenlive/effects, for you alone
#   adapters/frei0r/install.sh --prefix /usr/local  /usr/local/lib/frei0r-1 and
#                                                   /usr/local/share/kdenlive/effects, for everyone
#                                                   (the copy asks sudo where a folder is not yours)
#   adapters/frei0r/install.sh --shotcut DIR        also Shotcut's filter folder into the Shotcut
#                                                   tree DIR (DIR/share/shotcut/qml/filters; /usr
#                                                   for Debian's package)
#   adapters/frei0r/install.sh --uninstall [--prefix P] [--shotcut DIR]   removes what these put
#   adapters/frei0r/install.sh --built DIR          installs what the build tree DIR holds (made
#                                                   with the presets), building nothing
# The build (tools/build-face.sh frei0r) installs the Debian packages it needs that are missing.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${ZC_BUILD_DIR:-$root/build/install}"

action=install
prefix=
shotcut=
built=
while [ $# -gt 0 ]; do
  case "$1" in
    --uninstall) action=uninstall ;;
    --prefix) prefix="${2:?--prefix needs a folder}"; shift ;;
    --built) built="${2:?--built needs a build folder}"; build=$built; shift ;;
    --shotcut) shotcut="${2:?--shotcut needs the folder of a Shotcut tree, e.g. /usr}"; shift ;;
    *) echo "install.sh: unknown option '$1' (use --prefix <folder>, --shotcut <folder>, --built <folder>, --uninstall)" >&2; exit 2 ;;
  esac
  shift
done
if [ -n "$prefix" ]; then
  # Where the three hosts look under a prefix; only the filter's own folder is ever removed.
  lib="$prefix/lib/frei0r-1"
  top="$lib"
else
  lib="$HOME/.frei0r-1/lib"
  top="$HOME/.frei0r-1"
fi

# Nothing, or sudo where the folder (or the nearest one there is above it) is not the user's.
sudo_for() {
  dir=$1
  while [ ! -d "$dir" ]; do dir=$(dirname "$dir"); done
  if [ -w "$dir" ]; then echo; else echo sudo; fi
}

# Removes folder $1 and those above it up to $2, each only while it is empty (as $as says).
remove_empty_folders() {
  dir=$1
  while $as rmdir "$dir" 2>/dev/null && [ "$dir" != "$2" ]; do dir=$(dirname "$dir"); done
}

# Puts file $1 into folder $2. A new file beside the old one, renamed over it: a running program
# keeps the copy it read.
put() {
  name=$(basename "$1")
  as=$(sudo_for "$2")
  $as mkdir -p "$2"
  $as cp "$1" "$2/.$name.new"
  $as mv -f "$2/.$name.new" "$2/$name"
  echo "installed $2/$name"
}

# Takes file $2 out of folder $1, then the folders up to $3 that it leaves empty.
take() {
  if [ ! -e "$1/$2" ]; then
    echo "no $1/$2 to remove"
    return
  fi
  as=$(sudo_for "$1")
  $as rm -f "$1/$2"
  remove_empty_folders "$1" "$3"
  echo "removed $1/$2"
}

install_filter() {
  put "$build/adapters/frei0r/zem_corva.so" "$lib"
}

uninstall_filter() {
  take "$lib" zem_corva.so "$top"
}

# The editors' files, made with the filter from the plugin's parameters. Kdenlive reads its users'
# effects from the XDG data folder, everyone's from <prefix>/share; Shotcut has no folder of its
# own per user, only the filters beside its program.
if [ -n "$prefix" ]; then
  kdenlive="$prefix/share/kdenlive/effects"
else
  kdenlive="${XDG_DATA_HOME:-$HOME/.local/share}/kdenlive/effects"
fi
shotcut_filter="$shotcut/share/shotcut/qml/filters/zem_corva"

install_editors() {
  editors="$build/adapters/editors"
  put "$editors/kdenlive/frei0r_zem_corva.xml" "$kdenlive"
  [ -n "$shotcut" ] || return 0
  put "$editors/shotcut/zem_corva/meta.qml" "$shotcut_filter"
  put "$editors/shotcut/zem_corva/ui.qml" "$shotcut_filter"
  # A portable Shotcut sets FREI0R_PATH to its own frei0r folder and looks nowhere else.
  if [ -d "$shotcut/lib/frei0r-1" ] && [ "$shotcut/lib/frei0r-1" != "$lib" ]; then
    put "$build/adapters/frei0r/zem_corva.so" "$shotcut/lib/frei0r-1"
  fi
}

uninstall_editors() {
  take "$kdenlive" frei0r_zem_corva.xml "$kdenlive"
  [ -n "$shotcut" ] || return 0
  take "$shotcut_filter" meta.qml "$shotcut_filter"
  take "$shotcut_filter" ui.qml "$shotcut_filter"
  if [ "$shotcut/lib/frei0r-1" != "$lib" ]; then
    take "$shotcut/lib/frei0r-1" zem_corva.so "$shotcut/lib/frei0r-1"
  fi
}

# What an install puts in place: for each word, an install_ and an uninstall_ function.
things="filter editors"

if [ "$action" = install ] && [ -z "$built" ]; then
  "$root/tools/build-face.sh" frei0r
fi
if [ "$action" = install ] && [ ! -f "$build/adapters/frei0r/zem_corva.so" ]; then
  echo "install.sh: $build holds no built filter (adapters/frei0r/zem_corva.so)" >&2
  exit 1
fi
for thing in $things; do
  "${action}_$thing"
done
