#!/usr/bin/env bash
# The real Shotcut with the filter folder as install.sh --shotcut puts it into a Shotcut tree (a
# copy of Debian's program with its share/shotcut beside it; a fresh home, no network, an Xvfb of
# its own). It must list the filter as it starts and show the filter's controls when its row is
# picked on a clip that carries it, with no QML warning from our files; melt must render that
# clip's project to zc-host's frames. Shotcut's window is left as picture.png in the work folder.
#   shotcut_test.sh <zc-host> <plugin> <zc_frei0r_frames> <work dir> <source dir> <build dir>
set -euo pipefail
host=$1 plugin=$2 frames_tool=$3 work=$4 source=$5 build=$6
here=$(cd "$(dirname "$0")" && pwd)
source "$here/EditorSession.sh"

# Shotcut finds its QML beside its program: ../share/shotcut.
system=/usr/share/shotcut/qml
mkdir -p tree/bin tree/share/shotcut/qml/filters
cp "$(command -v shotcut)" tree/bin/
for entry in "$system"/*; do
  [ "$(basename "$entry")" = filters ] || ln -s "$entry" tree/share/shotcut/qml/
done
for entry in "$system"/filters/*; do ln -s "$entry" tree/share/shotcut/qml/filters/; done
sh "$source/adapters/frei0r/install.sh" --built "$build" --shotcut "$work/tree" >install.log 2>&1 ||
  fail "install.sh --shotcut"
[ -f tree/share/shotcut/qml/filters/zem_corva/ui.qml ] || fail "install.sh put no ui.qml"

make_input 320x180
# A clip with the filter as Shotcut keeps it: its folder's name, properties by index, numbers as
# frei0r's 0..1, options by label.
cat >clip.mlt <<EOF
<?xml version="1.0" encoding="utf-8"?>
<mlt LC_NUMERIC="C" version="7.12.0" producer="producer0">
 <profile description="320x180 30 fps" width="320" height="180" progressive="1"
   sample_aspect_num="1" sample_aspect_den="1" display_aspect_num="16" display_aspect_den="9"
   frame_rate_num="30" frame_rate_den="1" colorspace="709"/>
 <producer id="producer0" in="0" out="3">
  <property name="length">4</property>
  <property name="resource">$work/input/frame_%04d.png</property>
  <property name="ttl">1</property>
  <property name="begin">0</property>
  <property name="mlt_service">pixbuf</property>
  <filter id="filter0">
   <property name="mlt_service">frei0r.zem_corva</property>
   <property name="shotcut:filter">zem_corva</property>
   <property name="0">0.75</property>
   <property name="3">0.3</property>
   <property name="14">Corvas</property>
   <property name="20">Full</property>
  </filter>
 </producer>
</mlt>
EOF

start_xvfb
"${nonet[@]}" tree/bin/shotcut --noupgrade "$work/clip.mlt" >shotcut.log 2>&1 &
shotcut=$!
children+=("$shotcut")
opened() { grep -q "MainWindow::open> \"$work/clip.mlt\"" shotcut.log; }
wait_for 60 "Shotcut did not open the clip" opened
# The Filters tab, then the filter's row, where Shotcut's default layout puts them, until the
# filter's controls show. Where they go, Shotcut leaves a plain panel when it has none to show:
# the panel must come to stand out from its own average colour.
mkdir -p panel flat
controls_shown() {
  xdotool mousemove 103 397 click 1 sleep 0.5 mousemove 103 165 click 1 sleep 1
  screenshot panel/frame_0000.png 340:240:262:130
  ffmpeg -v error -y -i panel/frame_0000.png -pix_fmt rgba \
    -vf format=rgba,scale=1:1:flags=area,scale=340:240:flags=neighbor flat/frame_0000.png
  ! "$frames_tool" compare flat panel 1 16 >/dev/null 2>&1
}
wait_for 30 "no controls shown for the filter" controls_shown
screenshot picture.png
kill "$shotcut" 2>/dev/null || true

grep -q 'added filter "Zem Corva"' shotcut.log || fail "Shotcut did not list the filter"
grep -E "zem_corva/(meta|ui)\.qml" shotcut.log && fail "Shotcut warned about our QML"

melt_frames melt clip.mlt
reference reference --param Intensity=3 --param Hue=0.3 --param Material=Corvas \
  --param "Render Scale=Full"
expect_reference_frames melt reference
echo "passed: $(tail -1 compare.log)"
