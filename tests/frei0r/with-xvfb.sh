#!/bin/sh
# Runs a command with DISPLAY on an Xvfb of its own (a free display Xvfb picks itself), and ends
# that Xvfb by its process id afterwards. The command's exit status is the script's.
set -u
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
tries=0
while [ ! -s "$dir/display" ] && [ "$tries" -lt 200 ]; do
  sleep 0.05
  tries=$((tries + 1))
done
if [ ! -s "$dir/display" ]; then
  echo "with-xvfb.sh: Xvfb did not start: $(cat "$dir/log")" >&2
  exit 1
fi
DISPLAY=":$(cat "$dir/display")" "$@"
