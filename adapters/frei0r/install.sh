#!/bin/sh
# Builds the frei0r filter and puts it where ffmpeg, melt and GStreamer look for it, or takes it
# away again. Run it as your own user:
#   adapters/frei0r/install.sh                      ~/.frei0r-1/lib, for you alone
#   adapters/frei0r/install.sh --prefix /usr/local  /usr/local/lib/frei0r-1, for everyone (the
#                                                   copy asks sudo where the folder is not yours)
#   adapters/frei0r/install.sh --uninstall [--prefix /usr/local]   removes what these put there
# The build (tools/build-face.sh frei0r) installs the Debian packages it needs that are missing.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${ZC_BUILD_DIR:-$root/build/install}"

action=install
prefix=
while [ $# -gt 0 ]; do
  case "$1" in
    --uninstall) action=uninstall ;;
    --prefix) prefix="${2:?--prefix needs a folder}"; shift ;;
    *) echo "install.sh: unknown option '$1' (use --prefix <folder>, --uninstall)" >&2; exit 2 ;;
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

install_filter() {
  as=$(sudo_for "$lib")
  $as mkdir -p "$lib"
  # A new file beside the old one, renamed over it: a running host keeps the copy it mapped.
  $as cp "$build/adapters/frei0r/zem_corva.so" "$lib/.zem_corva.so.new"
  $as mv -f "$lib/.zem_corva.so.new" "$lib/zem_corva.so"
  echo "installed $lib/zem_corva.so"
}

uninstall_filter() {
  if [ ! -e "$lib/zem_corva.so" ]; then
    echo "no $lib/zem_corva.so to remove"
    return
  fi
  as=$(sudo_for "$lib")
  $as rm -f "$lib/zem_corva.so"
  remove_empty_folders "$lib" "$top"
  echo "removed $lib/zem_corva.so"
}

# What an install puts in place: for each word, an install_ and an uninstall_ function.
things="filter"

if [ "$action" = install ]; then
  "$root/tools/build-face.sh" frei0r
fi
for thing in $things; do
  "${action}_$thing"
done
