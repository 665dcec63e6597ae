#!/usr/bin/env bash
# Builds one face of the effect for its install.sh, from what that face needs and nothing more:
#   tools/build-face.sh frei0r    the frei0r filter, zem_corva.so
#   tools/build-face.sh obs       the OBS filter, zem-corva.so
# It installs the missing Debian packages of that face first (tools/install-deps.sh --for), then
# builds with the install preset in build/install (ZC_BUILD_DIR elsewhere), a tree both faces
# share: a release build of the faces alone, without tests, benchmarks or zc-host, warnings left
# as warnings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ZC_BUILD_DIR:-$root/build/install}"
case "${1:-}" in
  frei0r) target=zem_corva ;;
  obs) target=zem-corva ;;
  *) echo "build-face.sh: which face? frei0r or obs" >&2; exit 2 ;;
esac

"$root/tools/install-deps.sh" --for "$1"
cd "$root"
cmake --preset install -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "$target"
