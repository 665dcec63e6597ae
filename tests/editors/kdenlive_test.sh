#!/usr/bin/env bash
# The real Kdenlive with the effect as install.sh installs it for a user (a fresh home, no
# network, an Xvfb of its own). It opens a project that holds the effect with two options and a
# keyframed Mix set as Kdenlive writes them, and saves it through its D-Bus interface: Kdenlive
# writes every parameter of the effect only when it has read the description (it drops an effect
# it has none for). melt then renders the saved project, which must give zc-host's frames.
# A picture of Kdenlive showing the effect's controls is left as picture.png in the work folder.
#   kdenlive_test.sh <zc-host> <plugin> <zc_frei0r_frames> <work dir> <source dir> <build dir>
set -euo pipefail
host=$1 plugin=$2 frames_tool=$3 work=$4 source=$5 build=$6
here=$(cd "$(dirname "$0")" && pwd)
source "$here/EditorSession.sh"

sh "$source/adapters/frei0r/install.sh" --built "$build" >install.log 2>&1 ||
  fail "install.sh"
make_input 320x180
sed "s|@WORK@|$work|g" "$here/project.kdenlive.in" >project.kdenlive
cp project.kdenlive project.written

start_xvfb
QT_LOGGING_RULES="*.debug=true;qt.*.debug=false;kf.*.debug=false" \
  timeout 150 "${nonet[@]}" dbus-run-session bash "$here/kdenlive_session.sh" >session.log 2>&1 ||
  true
grep -q "Failed to parse file.*zem_corva" kdenlive.log &&
  fail "Kdenlive could not read the description: $(grep 'Failed to parse file' kdenlive.log)"
cmp -s project.kdenlive project.written && fail "Kdenlive did not save the project"
grep -q "Opening a document with version" kdenlive.log || fail "Kdenlive did not open the project"

# Every parameter, named by its index: the three set kept, the others at the description's
# defaults, numbers as keyframes.
filter=$(sed -n '/<filter id="filter0">/,/<\/filter>/p' project.kdenlive)
for index in $(seq 0 20); do
  grep -q "<property name=\"$index\">" <<<"$filter" ||
    fail "the saved effect has no parameter $index: Kdenlive did not take the description"$'\n'"$filter"
done
for kept in '"9">00:00:00.000=0.5;00:00:00.100=1<' '"18">Luma Key<' '"20">75%<' \
  '"14">None<' '"1">00:00:00.000=0.5<'; do
  grep -qF "<property name=$kept" <<<"$filter" || fail "no <property name=$kept in"$'\n'"$filter"
done

# melt renders the timeline: the effect's frames over the black track. Mix only blends the
# finished picture with the input (debris, off here, would carry it on), so frame i is zc-host's
# frame i drawn with frame i's Mix.
mkdir -p reference
melt_frames melt project.kdenlive out=3
mixes=(0.5 0.6666667 0.8333333 1)
for frame in 0 1 2 3; do
  reference "mix$frame" --param "Mask Source=Luma Key" --param "Render Scale=75%" \
    --param "Mix=${mixes[$frame]}"
  cp "mix$frame/frame_000$frame.png" reference/
done
expect_reference_frames melt reference compare-over-black
echo "passed: $(grep -c '<property name=' <<<"$filter") properties saved; $(tail -1 compare.log)"
