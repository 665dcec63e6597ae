#!/bin/sh
# Puts the built frei0r filter where ffmpeg, melt and GStreamer look for it:
#   adapters/frei0r/install.sh                  ~/.frei0r-1/lib (for you alone)
#   adapters/frei0r/install.sh --prefix /usr/local   /usr/local/lib/frei0r-1 (everyone; needs root)
# Build it first: cmake --preset default && cmake --build --preset default --target zem_corva
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
built="${ZC_BUILD_DIR:-$root/build/default}/adapters/frei0r/zem_corva.so"
case "${1:-}" in
  "") target="$HOME/.frei0r-1/lib" ;;
  --prefix) target="${2:?--prefix needs a folder}/lib/frei0r-1" ;;
  *) echo "install.sh: unknown option '$1' (use no option, or --prefix <folder>)" >&2; exit 2 ;;
esac
if [ ! -f "$built" ]; then
  echo "install.sh: $built is not built: run cmake --build --preset default --target zem_corva" >&2
  exit 1
fi
mkdir -p "$target"
# A new file beside the old one, renamed over it: a running host keeps the copy it mapped.
cp "$built" "$target/.zem_corva.so.new"
mv -f "$target/.zem_corva.so.new" "$target/zem_corva.so"
echo "installed $target/zem_corva.so"
