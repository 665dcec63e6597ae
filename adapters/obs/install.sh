#!/usr/bin/env bash
# Builds the OBS filter and installs it in OBS's plugin folder for this user.
set -euo pipefail
cd "$(dirname "$0")/../.."

tools/install-deps.sh
cmake --preset release
cmake --build --preset release -j"$(nproc)" --target zem-corva
plugins="${XDG_CONFIG_HOME:-$HOME/.config}/obs-studio/plugins"
cmake --install build/release --component obs --prefix "$plugins"
echo "Installed in $plugins/zem-corva; restart OBS to find the filter \"Zem Corva\"."
