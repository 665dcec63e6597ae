#!/usr/bin/env bash
# Installs what is missing, builds the plugin and the host, and shows the plugin through zc-host.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake --preset default
cmake --build --preset default -j"$(nproc)" --target Zem_Corva zc-host
build/default/host/zc-host info build/default/Zem_Corva.so
