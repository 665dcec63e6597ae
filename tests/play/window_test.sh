#!/usr/bin/env bash
# zc-host play in a real X server: Xvfb started here, the window driven by real input events
# (xdotool's XTEST), the output judged from the snapshots play writes.
#   window_test.sh <zc-host> <plugin> <zc_render_check> <zc_damage_plugin> <work dir> <case>
# Cases: arcs, script, slider, resize, watch, layout, pause, moment, record, interrupt, hint,
# snapshot.
#
# A window test waits for what it checks, never for a time: a line play prints, the window's size
# in the X server, or frames shown (see settle), each for as long as play runs, up to a limit no
# healthy run comes near, however slow the build or busy the machine.
set -euo pipefail

host=$1 plugin=$2 check=$3 damage=$4 work=$5 case=$6
# In the sanitizer build the window system's libraries, loaded and unloaded by GLFW, leave blocks
# whose stacks lie in unloaded code, which no suppression can name: leaks are checked by the play
# suite without a window; here AddressSanitizer and UBSan check everything else.
# A damaged plugin's crash in play's trial process is wanted as a user's build meets it, not caught
# by AddressSanitizer.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:handle_segv=0"
rm -rf "$work" && mkdir -p "$work" && cd "$work"

fail() {
  echo "FAILED ($case): $*" >&2
  for log in *.out *.err; do [ -s "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }; done
  exit 1
}

# An X server of our own on a free display, gone when the test ends.
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>display 2>xvfb.log &
xvfb=$!
player=""
cleanup() {
  [ -n "$player" ] && kill "$player" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s display ] && break; sleep 0.1; done
[ -s display ] || fail "Xvfb did not start"
export DISPLAY=":$(cat display)"

# The demo figure alone at a size: the plugin's dry output (Mix 0) is its input.
figure() {
  "$host" render --param Mix=0 --size "$1" --out "figure-$1" "$plugin" >/dev/null
  cp "figure-$1/frame_0000.png" "figure-$1.png"
}

# play in the background: out in <name>.out, errors in <name>.err.
start_play() {
  local name=$1
  shift
  timeout 300 "$host" play "$@" >"$name.out" 2>"$name.err" &
  player=$!
}

# Polls the command until it succeeds, while play runs, for at most two minutes.
poll() {
  for _ in $(seq 1200); do
    "$@" && return 0
    kill -0 "$player" 2>/dev/null || break
    sleep 0.1
  done
  "$@"
}

# True when the file holds at least `count` lines matching the pattern.
has_line() {
  [ "$(grep -cE "$2" "$1")" -ge "${3:-1}" ]
}

# Waits until the output file holds a line matching the pattern (or as many as the count).
wait_for() {
  local count=${3:-1}
  poll has_line "$1" "$2" "$count" || fail "not $count lines matching '$2' in $1"
}

window_id() {
  xdotool search --sync --name "zc-host play" | head -1
}

# A real key press on the window: the pointer over it gives it the keyboard. A pointer already
# there stays put, so that a click just made is taken where it was made, however late.
press() {
  local X Y WIDTH HEIGHT POINTER_X POINTER_Y
  eval "$(xdotool getwindowgeometry --shell "$(window_id)" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  eval "$(xdotool getmouselocation --shell | grep -E '^(X|Y)=' | sed 's/^/POINTER_/')"
  if ((POINTER_X < X || POINTER_Y < Y || POINTER_X >= X + WIDTH || POINTER_Y >= Y + HEIGHT)); then
    xdotool mousemove --window "$(window_id)" 1 1
  fi
  xdotool key "$1"
}

snapshots() {
  grep -c '^snapshot: ' "$1" || true
}

more_snapshots() {
  [ "$(snapshots "$1")" -gt "$2" ]
}

# Presses S and waits for the new snapshot; prints its path.
snapshot() {
  local before path
  before=$(snapshots "$1")
  press s
  poll more_snapshots "$1" "$before" || fail "S wrote no snapshot"
  path=$(grep '^snapshot: ' "$1" | tail -1 | sed 's/^snapshot: //')
  [ -f "$path" ] || fail "S wrote no snapshot"
  echo "$path"
}

# Waits until the window has drawn and shown what every input sent before asked for. S is
# answered at the start of a frame, and each S here is sent once the last was answered, so each
# lands in a later frame: an input is taken by the frame that answers the first, a change it makes
# is drawn by the next (a control's, or the window's new size), and that frame has been shown
# before the third answer.
settle() {
  local probe
  for _ in 1 2 3; do
    probe=$(snapshot "$1")
    rm -f "$probe"
  done
}

# The window's width and height in the X server.
window_size() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$(window_id)" | grep -E '^(WIDTH|HEIGHT)=')"
  echo "${WIDTH}x${HEIGHT}"
}

sized() {
  [ "$(window_size)" = "$1" ]
}

# Waits until the window has this size.
wait_for_size() {
  poll sized "$1" || fail "the window is $(window_size), not $1"
}

# A picture of the window as the X server shows it.
window_shot() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$(window_id)" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
    -frames:v 1 "$1" || fail "no picture of the window"
}

# The panel is a column right of the picture: a click this far into it, this far down, lands on
# its first control's left end.
panel_click() {
  xdotool mousemove --window "$(window_id)" "$(($1 + 10))" 34 click 1
}

# Whether a picture's centre is more red or more blue.
hue() {
  local red _ blue
  read -r red _ blue < <(ffmpeg -loglevel error -i "$1" -vf "crop=1:1:iw/2:ih/2" \
    -f rawvideo -pix_fmt rgb24 - | od -An -tu1)
  [ "$red" -gt "$blue" ] && echo red || echo blue
}

# Seconds of the wall clock, to the millisecond.
now() {
  date +%s.%N
}

quit() {
  press q
  wait "$player" || fail "play ended with status $?"
  player=""
}

case $case in
arcs)
  # The window opens on the X server and the snapshot shows arcs along the figure.
  figure 320x180
  "$host" play --input figure-320x180.png --quit-after 20 --snapshot-at 20 shot.png "$plugin" \
    >play.out 2>play.err || fail "play ended with status $?"
  grep -qx "snapshot: shot.png" play.out || fail "no snapshot line"
  "$check" --arcs shot.png figure-320x180.png >check.out || fail "no arcs on the figure"
  # Without an X server there is no window, and play says so in one line.
  set +e
  DISPLAY= "$host" play --quit-after 1 "$plugin" >nodisplay.out 2>nodisplay.err
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "without a display: status $status"
  grep -qE '^zc-host play: no window' nodisplay.err && [ "$(wc -l <nodisplay.err)" -eq 1 ] ||
    fail "without a display: $(cat nodisplay.err)"
  ;;
script)
  # With a fixed time step play repeats itself frame for frame; a scripted Material changes it.
  common=(--size 320x180 --fps 30 --quit-after 45)
  "$host" play "${common[@]}" --snapshot-at 45 plain1.png "$plugin" >plain1.out 2>&1 ||
    fail "plain run"
  "$host" play "${common[@]}" --snapshot-at 45 plain2.png "$plugin" >plain2.out 2>&1 ||
    fail "plain run again"
  printf '# debris from half a second on\n0.5 Material=Corvas\n' >material.txt
  "$host" play "${common[@]}" --script material.txt --snapshot-at 45 corvas.png "$plugin" \
    >corvas.out 2>&1 || fail "scripted run"
  grep -qx 'at 0.5 s: Material = Corvas (9)' corvas.out || fail "the change was not reported"
  cmp -s plain1.png plain2.png || fail "two plain runs differ, so a difference proves nothing"
  cmp -s plain1.png corvas.png && fail "Material=Corvas left the picture as it was"
  ;;
slider)
  # A real click on the left end of the first slider (Intensity) takes the arcs away.
  figure 480x270
  start_play play --input figure-480x270.png "$plugin"
  wait_for play.out '^playing '
  before=$(snapshot play.out)
  panel_click 480
  settle play.out
  after=$(snapshot play.out)
  quit
  "$check" --arcs "$before" figure-480x270.png >before.out || fail "no arcs before the click"
  "$check" --no-arcs "$after" figure-480x270.png >after.out || fail "arcs after the click"
  ;;
resize)
  # The window grows for an output of the input's size; the plugin draws the whole new viewport.
  figure 400x240
  start_play play --input figure-400x240.png --size 320x180 "$plugin"
  wait_for play.out '^playing .* at 320x180$'
  size=$(window_size)
  xdotool windowsize "$(window_id)" "$((${size%x*} + 80))" 240
  wait_for play.out '^output 400x240$'
  shot=$(snapshot play.out)
  quit
  "$check" --arcs "$shot" figure-400x240.png >check.out || fail "no arcs over the new viewport"
  ;;
watch)
  # A rebuilt library is reloaded with the values set before; a broken one (text, a file cut
  # short as a linker leaves it for a moment, damaged headers, a library that crashes as it
  # loads) is refused and the old one keeps running. No private copy of the plugin is left
  # behind.
  figure 320x180
  cp "$plugin" live.so
  cp "$plugin" damaged.so
  printf '\377\377\377\377' | dd of=damaged.so bs=1 seek=32 conv=notrunc 2>/dev/null
  "$damage" dynamic-outside "$plugin" crashes.so
  "$damage" zero-code "$plugin" crashes-too.so
  mkdir tmp
  export TMPDIR=$PWD/tmp
  crashed='the plugin crashed while loading: segmentation fault'
  set +e
  "$host" play --quit-after 1 crashes.so >crashes.out 2>crashes.err
  status=$?
  set -e
  [ "$status" -eq 1 ] && [ "$(wc -l <crashes.err)" -eq 1 ] &&
    grep -q "^zc-host play: cannot load crashes\.so: $crashed$" crashes.err ||
    fail "play on a library that crashes: status $status"
  ! compgen -G 'tmp/zc-play-*' >/dev/null || fail "a crash left a private copy: $(ls tmp)"
  start_play play --watch --input figure-320x180.png --param Intensity=0 live.so
  wait_for play.out '^playing '
  kept='kept the plugin running, the rebuilt one failed: cannot open live\.so: it'
  echo "not a library" >live.so
  wait_for play.err "$kept is not a library"
  head -c 200000 "$plugin" >live.so
  wait_for play.err "$kept is cut short or damaged: segment"
  cp damaged.so live.so
  wait_for play.err "$kept is cut short or damaged: its program headers"
  cp crashes.so live.so
  wait_for play.err "the rebuilt one failed: cannot load live\.so: $crashed$"
  cp crashes-too.so live.so
  wait_for play.err "the rebuilt one failed: cannot load live\.so: $crashed$" 2
  kill -0 "$player" || fail "a broken library stopped play"
  cp "$plugin" live.so
  wait_for play.out '^reloaded live\.so$'
  shot=$(snapshot play.out)
  quit
  [ "$(grep -c '^reloaded ' play.out)" -eq 1 ] || fail "not exactly one reload"
  ! compgen -G 'tmp/zc-play-*' >/dev/null || fail "private copies left behind: $(ls tmp)"
  "$check" --no-arcs "$shot" figure-320x180.png >check.out || fail "Intensity 0 was not kept"
  ;;
layout)
  # At the default size the window is the output and the panel's column beside it: the picture
  # is shown whole, and H gives the column back without touching the output.
  figure 640x360
  start_play play --input figure-640x360.png --param Mix=0 "$plugin"
  wait_for play.out '^playing .* at 640x360$'
  size=$(window_size)
  [ "${size#*x}" = 360 ] && [ "${size%x*}" -gt 640 ] || fail "the window is $size"
  shot=$(snapshot play.out)
  settle play.out
  window_shot window.png
  "$check" --shown window.png "$shot" >shown.out || fail "the panel covers the picture"
  press h
  wait_for_size 640x360
  settle play.out
  window_shot hidden.png
  "$check" --shown hidden.png "$shot" >hidden.out || fail "without the panel"
  press h
  wait_for_size "$size"
  quit
  grep -q '^output ' play.out && fail "the output changed size: $(grep '^output ' play.out)"
  ;;
pause)
  # A pause freezes the picture, debris and all; a control changed while paused draws one frame.
  # The demo figure moves, which sets debris flying.
  start_play play --size 480x270 --param Material=Corvas "$plugin"
  wait_for play.out '^playing '
  # Debris needs the figure to have moved a while, in host time and in frames drawn.
  sleep 3
  settle play.out
  press space
  paused1=$(snapshot play.out)
  settle play.out
  paused2=$(snapshot play.out)
  cmp -s "$paused1" "$paused2" || fail "the picture moved while paused"
  panel_click 480
  settle play.out
  changed1=$(snapshot play.out)
  settle play.out
  changed2=$(snapshot play.out)
  quit
  cmp -s "$paused2" "$changed1" && fail "a control changed while paused left the picture as it was"
  cmp -s "$changed1" "$changed2" || fail "the picture moved while paused after the change"
  ;;
moment)
  # A control changed while paused redraws the moment the pause froze. The input is a keyed
  # rectangle that changes colour at every frame (a step of 1/32 s adds up exactly, so each frame
  # shows the next picture): another moment would show the other colour inside the arcs.
  mkdir sequence
  for picture in 0:0x3060c0 1:0xc06030; do
    ffmpeg -loglevel error -f lavfi -i "color=black@0.0:s=480x270,format=rgba" \
      -f lavfi -i "color=${picture#*:}:s=200x140,format=rgba" -filter_complex overlay=140:65 \
      -frames:v 1 "sequence/p_${picture%%:*}.png"
  done
  start_play play --sequence 'sequence/p_%d.png' --fps 32 "$plugin"
  wait_for play.out '^playing .* at 480x270$'
  settle play.out
  press space
  paused=$(snapshot play.out)
  panel_click 480
  settle play.out
  changed=$(snapshot play.out)
  quit
  ! cmp -s "$paused" "$changed" || fail "the control's change was not drawn"
  [ "$(hue "$paused")" = "$(hue "$changed")" ] ||
    fail "a control changed while paused drew another moment: $(hue "$paused") became $(hue "$changed")"
  [ "$(grep -c '^drew [0-9]* frames, ' play.out)" -eq 1 ] || fail "no frame rate at the end"
  ;;
record)
  # A recording lasts as long as the time it was recorded for, whatever rate the window keeps.
  figure 640x360
  start_play play --input figure-640x360.png "$plugin"
  wait_for play.out '^playing '
  started=$(now)
  press r
  wait_for play.out '^recording to '
  sleep 6
  press r
  stopped=$(now)
  wait_for play.out '^recording: '
  quit
  video=$(grep '^recording: ' play.out | sed 's/^recording: //')
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
  wall=$(awk -v a="$started" -v b="$stopped" 'BEGIN { print b - a }')
  awk -v d="$duration" -v w="$wall" 'BEGIN { exit !(d > w - 1.0 && d < w + 1.0) }' ||
    fail "a recording of $wall s lasts $duration s"
  ;;
interrupt)
  # Ctrl-C at the terminal, which signals the whole foreground process group, ends play as Q
  # does, a recording under way finished and kept, and then as the signal says.
  start_play play --size 320x180 "$plugin"
  wait_for play.out '^playing '
  press r
  wait_for play.out '^recording to '
  settle play.out
  kill -INT -- "-$player"
  set +e
  wait "$player"
  status=$?
  set -e
  player=""
  [ "$status" -eq 130 ] || fail "play ended with status $status on Ctrl-C"
  video=$(sed -n 's/^recording: //p' play.out)
  [ -n "$video" ] && [ -f "$video" ] || fail "Ctrl-C left no recording"
  frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$video")
  [ "${frames:-0}" -ge 1 ] || fail "the kept recording $video holds no frame"
  ! compgen -G '*.partial.*' >/dev/null || fail "a partial file is left: $(ls ./*.partial.*)"
  ;;
hint)
  # An opaque input through Mask Source "Alpha": render's hint, said once however many frames.
  ffmpeg -loglevel error -f lavfi -i color=gray:s=320x180 -frames:v 1 gray.png
  for mask in "Alpha (ZemAlpha)" "Luma Key"; do
    "$host" play --input gray.png --param "Mask Source=$mask" --quit-after 10 "$plugin" \
      >play.out 2>play.err || fail "play with $mask ended with status $?"
    "$host" render --input gray.png --param "Mask Source=$mask" --frames 2 --out frames "$plugin" \
      >render.out 2>render.err || fail "render with $mask"
    sed -n 's/^zc-host render: \(.*no transparency.*\)/\1/p' render.err >render.hint
    sed -n 's/^zc-host play: //p' play.err >play.hint
    cmp -s render.hint play.hint || fail "with $mask play says '$(cat play.hint)'"
    [ "$(wc -l <play.hint)" -eq "$([ "$mask" = "Alpha (ZemAlpha)" ] && echo 1 || echo 0)" ] ||
      fail "with $mask: $(wc -l <play.hint) hints"
  done
  ;;
snapshot)
  # A snapshot asked for and not written is an error: play ended first, or the file cannot be.
  # A missing folder is made, as render makes its outputs' folders.
  "$host" play --quit-after 2 --snapshot-at 2 new/folder/shot.png "$plugin" >new.out 2>new.err ||
    fail "a snapshot in a new folder: status $?"
  [ -f new/folder/shot.png ] || fail "no snapshot in the new folder"
  start_play play --snapshot-at 1000000 never.png "$plugin"
  wait_for play.out '^playing '
  press q
  set +e
  wait "$player"
  status=$?
  player=""
  # The snapshot's folder, made before the first frame, is a file by the time the snapshot is due.
  start_play unwritable --snapshot-at 100 gone/shot.png "$plugin"
  wait_for unwritable.out '^playing '
  rmdir gone && touch gone
  wait "$player"
  unwritable=$?
  player=""
  set -e
  [ "$status" -eq 1 ] && grep -q 'before the snapshot at frame 1000000' play.err ||
    fail "ended before the snapshot: status $status"
  [ "$unwritable" -eq 1 ] && [ "$(wc -l <unwritable.err)" -eq 1 ] &&
    grep -q 'gone/shot.png' unwritable.err && ! grep -q '^snapshot: ' unwritable.out ||
    fail "an unwritable snapshot: status $unwritable"
  ;;
*)
  fail "unknown case"
  ;;
esac
echo "passed: $case"
