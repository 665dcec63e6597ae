# Inside the test's D-Bus session: Kdenlive opens project.kdenlive; once it answers on the bus,
# its Save action writes the project back; then a picture of it, and its end.
kdenlive project.kdenlive >kdenlive.log 2>&1 &
kdenlive=$!
# Saved once Kdenlive has the effect from its description: it then writes every parameter
# (Reach, 1, is not in the project it opened). Until then, or for good without the description,
# it is asked again, for two minutes at most (a first start on a busy machine builds its caches).
saved() { grep -q '<property name="1">' project.kdenlive; }
deadline=$((SECONDS + 120))
# Asked only once the project is loaded, which Kdenlive's window title then names: Kdenlive asked
# to save a document it is still opening crashes (on its undo stack).
opened() { xdotool search --name "^project / " >/dev/null 2>&1; }
while [ "$SECONDS" -lt "$deadline" ]; do
  opened && dbus-send --session --print-reply --dest=org.kde.kdenlive-$kdenlive /kdenlive/MainWindow_1 \
    org.kde.KMainWindow.activateAction string:file_save >/dev/null 2>&1 && sleep 1 && saved && break
  kill -0 $kdenlive 2>/dev/null || break
  sleep 0.5
done
# The clip picked on the timeline shows the effect's controls beside the monitor: the picture,
# once the timeline has settled (Kdenlive ignores the two actions for a few seconds after load).
sleep 4
for action in zoom_fit select_timeline_clip; do
  dbus-send --session --print-reply --dest=org.kde.kdenlive-$kdenlive /kdenlive/MainWindow_1 \
    org.kde.KMainWindow.activateAction string:$action >/dev/null 2>&1
done
sleep 3
ffmpeg -v error -y -f x11grab -video_size 1280x800 -i "$DISPLAY" -frames:v 1 -vf crop=876:780:0:0 \
  picture.png
# The project is saved: nothing is lost by ending Kdenlive at once (its own way out takes ten
# seconds, and it does not end on SIGTERM).
kill -KILL $kdenlive 2>/dev/null
wait $kdenlive
