#!/usr/bin/env bash
# GStreamer Editing Services, the engine of Pitivi: ges-launch-1.0 renders a timeline of one clip
# with the effect and two of its properties set (the filter as install.sh installs it for a user),
# and its frames must be zc-host's. The video track is held to RGBA at the clip's size and rate
# (GES converts to its own YUV otherwise), and layers are not mixed (GES's mixer composites the
# track over its background); the clip is the demo figure with alpha as lossless PNG in MOV. The
# last frame is left as picture.png in the work folder.
#   ges_test.sh <zc-host> <plugin> <zc_frei0r_frames> <work dir> <source dir> <build dir>
set -euo pipefail
host=$1 plugin=$2 frames_tool=$3 work=$4 source=$5 build=$6
here=$(cd "$(dirname "$0")" && pwd)
source "$here/EditorSession.sh"
export GST_REGISTRY=$work/gst-registry.bin

sh "$source/adapters/frei0r/install.sh" --built "$build" >install.log 2>&1 || fail "install.sh"
make_input 320x180
ffmpeg -v error -framerate 30 -i input/frame_%04d.png -c:v png clip.mov || fail "the clip"

ges-launch-1.0 --no-interactive -t video --disable-mixing \
  --video-caps "video/x-raw,format=RGBA,width=320,height=180,framerate=30/1" \
  +clip "file://$work/clip.mov" +effect "frei0r-filter-zem-corva intensity=0.75 material=Corvas" \
  -o "file://$work/ges.mov" -f "video/quicktime:image/png" >ges.log 2>&1 || fail "ges-launch-1.0"
mkdir -p ges
ffmpeg -v error -i ges.mov -fps_mode passthrough -start_number 0 ges/frame_%04d.png ||
  fail "no frames in ges.mov"
reference reference --param Intensity=3 --param Material=Corvas
expect_reference_frames ges reference
cp ges/frame_0003.png picture.png
echo "passed: $(tail -1 compare.log)"
