#!/usr/bin/env bash
# Builds the OBS filter and installs it in OBS's plugin folder for this user, or takes it away
# again. Run it as your own user, not with sudo:
#   adapters/obs/install.sh              ~/.config/obs-studio/plugins/zem-corva (under
#                                        $XDG_CONFIG_HOME where that is set, as OBS looks there)
#   adapters/obs/install.sh --uninstall  removes what that put there
# The build (tools/build-face.sh obs) installs the Debian packages it needs that are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${ZC_BUILD_DIR:-$root/build/install}"
plugins="${XDG_CONFIG_HOME:-$HOME/.config}/obs-studio/plugins"
module="$plugins/zem-corva"

case "${1:-}" in
  "") action=install ;;
  --uninstall) action=uninstall ;;
  *) echo "install.sh: unknown option '$1' (use no option, or --uninstall)" >&2; exit 2 ;;
esac

# The files an install puts in the module's folder: its library and its data as the source holds it.
module_files() {
  echo bin/64bit/zem-corva.so
  (cd "$root/adapters/obs" && find data -type f | sort)
}

install_module() {
  cmake --install "$build" --component obs --prefix "$plugins" >/dev/null
  echo "installed $module; restart OBS to find the filter \"Zem Corva\""
}

uninstall_module() {
  if [ ! -d "$module" ]; then
    echo "no $module to remove"
    return
  fi
  module_files | while read -r file; do rm -f "$module/$file"; done
  # The folders those files were in, deepest first, each only where it is left empty.
  (cd "$module" && find . -mindepth 1 -type d -print0 | sort -rz | xargs -0r rmdir --ignore-fail-on-non-empty)
  rmdir --ignore-fail-on-non-empty "$module"
  echo "removed $module"
}

# What an install puts in place: for each word, an install_ and an uninstall_ function.
things=(module)

if [ "$action" = install ]; then
  "$root/tools/build-face.sh" obs
fi
for thing in "${things[@]}"; do
  "${action}_$thing"
done
