# What the editor tests share (sourced by bash): failing with the logs, a fresh home, an Xvfb of
# the test's own, a network namespace with no network (the editors ask the internet for news and
# updates as they start), and the frames and zc-host's reference.
# The sourcing script sets work (its folder, emptied here) before it sources this.

rm -rf "$work" && mkdir -p "$work" && cd "$work"

fail() {
  echo "FAILED: $*" >&2
  for log in *.log; do [ -s "$log" ] && { echo "--- $log" >&2; tail -30 "$log" >&2; }; done
  exit 1
}

nonet=(unshare -n)
"${nonet[@]}" true 2>/dev/null || nonet=(unshare -rn)
"${nonet[@]}" true 2>/dev/null || fail "no network namespace for the editor (unshare -n)"

# Nothing of the user's, nothing kept: settings, caches and installs go into the work folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
# Kdenlive marks a start under way in the temporary folder: one killed mid-start would make the
# next ask whether to reset its settings.
export TMPDIR=$work/tmp
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset FREI0R_PATH MLT_FREI0R_PLUGIN_PATH

children=()
cleanup() {
  local pid
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${children[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# An X server on a free display, wide enough for an editor's main window.
start_xvfb() {
  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>display 2>xvfb.log &
  children+=($!)
  for _ in $(seq 100); do [ -s display ] && break; sleep 0.1; done
  [ -s display ] || fail "Xvfb did not start"
  export DISPLAY=":$(cat display)"
}

# melt renders <args...> into <dir>/frame_NNNN.png from 0, every frame in turn (real_time=-1: its
# default drops the frames it is late for). melt 7.12 on a busy machine now and then ends at once,
# with status 0 and no frame written: such a run is made again, three times at most.
melt_frames() {
  local dir=$1
  shift
  for _ in 1 2 3; do
    rm -rf "$dir" && mkdir -p "$dir"
    melt -quiet "$@" -consumer "avformat:$dir/frame_%04d.png" vcodec=png pix_fmt=rgba \
      start_number=0 real_time=-1 >melt.log 2>&1 || fail "melt"
    [ -e "$dir/frame_0000.png" ] && return 0
  done
  fail "melt wrote no frame, three times"
}

# Waits up to <seconds> for a command to succeed; fails naming <what> otherwise.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$deadline" ]; do
    "$@" && return 0
    sleep 0.2
  done
  fail "$what (waited ${seconds} s)"
}

# A picture of the screen, or of the part of it that ffmpeg's crop filter names.
screenshot() {
  ffmpeg -v error -y -f x11grab -video_size 1280x800 -i "$DISPLAY" -frames:v 1 \
    ${2:+-vf crop=$2} "$1" || fail "no screenshot"
}

# The demo figure with alpha, 128x72 or the size given, as input frames 0 to 3 at 30 fps.
make_input() {
  mkdir -p input
  "$frames_tool" demo input "${1:-128x72}" 4 30 || fail "demo frames"
}

# zc-host's render of the input with the given parameters into <dir>.
reference() {
  local dir=$1
  shift
  "$host" render --sequence input/frame_%04d.png --fps 30 --frames 4 "$@" --out "$dir" \
    "$plugin" >"$dir.log" 2>&1 || fail "zc-host's reference"
}

# Frames <dir> match zc-host's <reference> within 2/255 (encoding aside they are equal), and
# differ from the input: the effect drew. A third argument compare-over-black compares with the
# reference over an editor's black track.
expect_reference_frames() {
  "$frames_tool" "${3:-compare}" "$2" "$1" 4 2 >compare.log 2>&1 ||
    fail "$1 differs from zc-host's $2"
  "$frames_tool" differs input "$1" 4 >/dev/null 2>&1 || fail "$1 is the input: no effect drawn"
}
