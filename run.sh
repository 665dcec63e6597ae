#!/usr/bin/env bash
# Installs what is missing, builds the plugin and the host, shows the plugin through zc-host and
# renders two seconds of the demo figure into out/demo/.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake --preset default
cmake --build --preset default -j"$(nproc)" --target Zem_Corva zc-host
build/default/host/zc-host info build/default/Zem_Corva.so
rm -rf out/demo
build/default/host/zc-host render --demo --frames 60 --size 1280x720 --out out/demo \
  build/default/Zem_Corva.so
