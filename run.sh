#!/usr/bin/env bash
# Installs what is missing, builds the plugin and the host, shows the plugin through zc-host and
# renders four seconds of the demo figure at 1280x720 into a video and a contact sheet.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake --preset default
cmake --build --preset default -j"$(nproc)" --target Zem_Corva zc-host
build/default/host/zc-host info build/default/Zem_Corva.so
# 96 frames at 24 fps with debris in the effect's own material: a minute or two on two cores
# with llvmpipe.
build/default/host/zc-host render --demo --frames 96 --fps 24 --size 1280x720 --param Material=Auto \
  --out-clip out/demo.mp4 --sheet out/demo-sheet.png build/default/Zem_Corva.so
echo
echo "The demo as a video:    $(pwd)/out/demo.mp4"
echo "Its contact sheet:      $(pwd)/out/demo-sheet.png"
