#!/usr/bin/env bash
# The real obs program with the filter: an Xvfb of the test's own, a temporary home holding a
# profile and a scene collection, no network. The scene shows the demo figure twice over black,
# the filter on the left copy only; OBS records a few seconds, is stopped with SIGINT and must
# finish the recording, whose last frame must show arcs along the left figure's outline where the
# right one has none, and nothing far from it.
#   obs_program_test.sh <zc-host> <plugin> <zc_render_check> <work dir> <build dir>
# The module is installed from the build dir as install.sh installs it, or, with ZC_OBS_INSTALLED
# set to a plugins folder install.sh filled, copied from there.
set -euo pipefail

host=$1 plugin=$2 check=$3 work=$4 build=$5
rm -rf "$work" && mkdir -p "$work" && cd "$work"

fail() {
  echo "FAILED: $*" >&2
  for log in *.out *.log; do [ -s "$log" ] && { echo "--- $log" >&2; tail -40 "$log" >&2; }; done
  exit 1
}

# OBS asks the internet for updates as it starts: it runs in a network namespace of its own,
# which has no network. Without root a user namespace gives the right to make one.
nonet=(unshare -n)
"${nonet[@]}" true 2>/dev/null || nonet=(unshare -rn)
"${nonet[@]}" true 2>/dev/null || fail "no network namespace for OBS (unshare -n)"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
config=$XDG_CONFIG_HOME/obs-studio
mkdir -p "$config/plugins" "$config/basic/profiles/ZemCorva" "$config/basic/scenes" recordings
if [ -n "${ZC_OBS_INSTALLED:-}" ]; then
  cp -r "$ZC_OBS_INSTALLED/zem-corva" "$config/plugins/"
else
  cmake --install "$build" --component obs --prefix "$config/plugins" >install.log ||
    fail "cmake --install --component obs"
fi

# The demo figure alone: the plugin's dry output (Mix 0) is its input.
"$host" render --param Mix=0 --size 320x180 --out figure "$plugin" >figure.log
cp figure/frame_0000.png figure.png

# No first-run wizard, no question on quitting while recording.
cat >"$config/global.ini" <<EOF
[General]
FirstRun=true
ConfirmOnExit=false
EnableAutoUpdates=false

[Basic]
Profile=ZemCorva
ProfileDir=ZemCorva
SceneCollection=ZemCorva
SceneCollectionFile=ZemCorva
EOF
# Lossless full-range 4:4:4 video: the recorded pixels are the canvas's, within a level.
cat >"$config/basic/profiles/ZemCorva/basic.ini" <<EOF
[General]
Name=ZemCorva

[Video]
BaseCX=640
BaseCY=180
OutputCX=640
OutputCY=180
FPSType=1
FPSInt=10
ColorFormat=I444
ColorSpace=sRGB
ColorRange=Full

[Output]
Mode=Simple

[SimpleOutput]
FilePath=$work/recordings
RecQuality=Lossless
EOF
item() {
  echo "{\"name\": \"$1\", \"id\": $2, \"visible\": true, \"align\": 5,
         \"pos\": {\"x\": $3, \"y\": 0}, \"scale\": {\"x\": 1, \"y\": 1}}"
}
image() {
  echo "{\"id\": \"image_source\", \"versioned_id\": \"image_source\", \"name\": \"$1\",
         \"settings\": {\"file\": \"$work/figure.png\"}, \"filters\": [$2]}"
}
arcs='{"id": "zem_corva_filter", "versioned_id": "zem_corva_filter", "name": "Zem Corva",
       "settings": {"Intensity": 2.6, "Hue": 0.15, "Reach": 0.7}}'
cat >"$config/basic/scenes/ZemCorva.json" <<EOF
{
  "name": "ZemCorva",
  "current_scene": "Scene",
  "current_program_scene": "Scene",
  "scene_order": [{"name": "Scene"}],
  "sources": [
    {"id": "scene", "versioned_id": "scene", "name": "Scene",
     "settings": {"id_counter": 2, "items": [$(item with-arcs 1 0), $(item without 2 320)]}},
    $(image with-arcs "$arcs"),
    $(image without "")
  ]
}
EOF

# An X server of our own on a free display, gone when the test ends.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>display 2>xvfb.log &
xvfb=$!
obs=""
cleanup() {
  [ -n "$obs" ] && kill "$obs" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s display ] && break; sleep 0.1; done
[ -s display ] || fail "Xvfb did not start"
export DISPLAY=":$(cat display)"

# unshare makes the namespace and becomes obs: the process started here is obs itself.
"${nonet[@]}" obs --multi --disable-updater --disable-missing-files-check --profile ZemCorva \
  --collection ZemCorva --startrecording >obs.log 2>&1 &
obs=$!
for _ in $(seq 600); do
  grep -q "Recording Start" obs.log && break
  kill -0 "$obs" 2>/dev/null || fail "obs ended before it recorded"
  sleep 0.1
done
grep -q "Recording Start" obs.log || fail "obs did not start recording"
sleep 3
kill -INT "$obs"
for _ in $(seq 300); do
  kill -0 "$obs" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$obs" 2>/dev/null && fail "obs did not end within 30 s of SIGINT"
status=0
wait "$obs" || status=$?
obs=""
[ "$status" -eq 0 ] || fail "obs ended with status $status after SIGINT"

grep -q "\[zem-corva\]" obs.log && fail "the module complained: $(grep '\[zem-corva\]' obs.log)"
recordings=(recordings/*)
[ "${#recordings[@]}" -eq 1 ] && [ -f "${recordings[0]}" ] || fail "not one recording"
# A recording OBS finished has its frame count written in its header.
frames=$(ffprobe -v error -select_streams v -show_entries stream=nb_frames -of csv=p=0 \
  "${recordings[0]}")
[[ "$frames" =~ ^[0-9]+$ ]] && [ "$frames" -ge 10 ] ||
  fail "the recording holds ${frames:-no} frames: unfinished"
ffmpeg -v error -sseof -0.5 -i "${recordings[0]}" -frames:v 1 -update 1 frame.png ||
  fail "no frame from the recording"
"$check" --arcs-beside frame.png figure.png >check.out || fail "no arcs on the left figure only"
echo "passed: $frames frames, $(cat check.out)"
