# Sourced by the tests that run the window on a virtual X server: a
# temporary directory $dir, the processes in $pids stopped and $dir removed
# on the way out, startDisplay, which starts a server of its own, and
# findWindow.
dir=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

# startDisplay WIDTHxHEIGHT: a server with one screen of that size, in
# DISPLAY once it takes clients; its process in $server. The server picks
# a free number and tells it; a loaded machine makes it take clients later,
# so this waits for that rather than for a fixed time.
startDisplay() {
  rm -f "$dir/display"
  Xvfb -displayfd 5 -screen 0 "${1}x24" -nolisten tcp 5>"$dir/display" 2>"$dir/xvfb.log" &
  server=$!
  pids="$pids $server"
  for _ in $(seq 300); do [ -s "$dir/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$dir/display")"
  for _ in $(seq 300); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
}

# findWindow: the program's window, once it shows, in $window (empty when
# none shows within ten seconds).
findWindow() {
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Brintle' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
  done
}
