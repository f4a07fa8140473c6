#!/bin/sh
# Full screen and back, with a window manager (openbox) and without one: F11
# makes the window cover the 1366 x 768 screen and show the picture as full
# screen shows it, and a second F11 puts it back at its size and place with
# the picture it had. Without a window manager the picture must be the one
# shown under openbox, pixel for pixel but for the blinking cursor's cell.
# The screenshots are left in OUTDIR.
#
#   window_full_screen.sh PROGRAM OUTDIR
set -eu
binary=$1
out=$2
for tool in Xvfb xdotool xwininfo import compare openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
. "$(dirname "$0")/x_display.sh"
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The window's place and size as X has it: X Y WIDTH HEIGHT.
geometry() {
  xwininfo -id "$window" |
    sed -n 's/.*Absolute upper-left X: *//p; s/.*Absolute upper-left Y: *//p; s/.*Width: *//p; s/.*Height: *//p' |
    tr '\n' ' '
}

# settle WANT: waits up to five seconds for the geometry WANT.
settle() {
  for _ in $(seq 50); do
    [ "$(geometry)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# How many pixels two screenshots of one size differ in.
differing() {
  compare -metric AE "$1" "$2" null: 2>&1 || true
}

# run MANAGER: the program on a server of its own, F11 twice; screenshots of
# the window before, in full screen and after, as MANAGER-0/1/2.png.
run() {
  manager=$1
  startDisplay 1366x768
  if [ "$manager" = openbox ]; then
    openbox --config-file /dev/null >"$dir/openbox.log" 2>&1 &
    pids="$pids $!"
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.1
    done
  fi
  (cd "$dir" && SDL_AUDIODRIVER=dummy exec "$binary" --window >"$dir/run.log" 2>&1) &
  pids="$pids $!"
  findWindow
  if [ -z "$window" ]; then
    fail "$manager: no window"
    cat "$dir/run.log"
    return
  fi
  sleep 0.5
  before=$(geometry)
  import -window "$window" "$out/$manager-0.png"
  xdotool key --window "$window" F11
  settle "0 0 1366 768 " || fail "$manager: in full screen the window is $(geometry), not 0 0 1366 768"
  sleep 0.5
  import -window "$window" "$out/$manager-1.png"
  xdotool key --window "$window" F11
  settle "$before" || fail "$manager: back from full screen the window is $(geometry), not $before"
  sleep 0.5
  import -window "$window" "$out/$manager-2.png"
  kill $pids 2>/dev/null || true
  wait $pids 2>/dev/null || true
  pids=""
}

run openbox
run none
# The cursor's cell blinks: at most its pixels may differ.
for shot in 1 2; do
  n=$(differing "$out/openbox-$shot.png" "$out/none-$shot.png")
  [ "$n" -le 400 ] 2>/dev/null || fail "without a window manager, shot $shot differs from openbox's in $n pixels"
done
n=$(differing "$out/none-0.png" "$out/none-2.png")
[ "$n" -le 400 ] 2>/dev/null || fail "back from full screen, the picture differs from the first in $n pixels"
[ "$status" -eq 0 ] && echo "full screen and back are the same with and without a window manager"
exit $status
