# Inside the test's D-Bus session: Kdenlive opens project.kdenlive; once it answers on the bus,
# its Save action writes the project back; then its end, asked for on the bus too (Kdenlive does
# not end on SIGTERM).
kdenlive project.kdenlive >kdenlive.log 2>&1 &
kdenlive=$!
saved() { ! cmp -s project.kdenlive project.written; }
for _ in $(seq 300); do
  if dbus-send --session --print-reply --dest=org.kde.kdenlive-$kdenlive /kdenlive/MainWindow_1 \
    org.kde.KMainWindow.activateAction string:file_save >/dev/null 2>&1; then
    for _ in $(seq 50); do saved && break; sleep 0.1; done
    saved && break
  fi
  kill -0 $kdenlive 2>/dev/null || break
  sleep 0.2
done
dbus-send --session --dest=org.kde.kdenlive-$kdenlive /kdenlive/MainWindow_1 \
  org.kde.kdenlive.MainWindow.exitApp >/dev/null 2>&1
for _ in $(seq 100); do kill -0 $kdenlive 2>/dev/null || break; sleep 0.1; done
kill -KILL $kdenlive 2>/dev/null
wait $kdenlive
