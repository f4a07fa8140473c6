#!/bin/sh
# The window as a window manager sees it, on virtual X servers of two
# screen sizes: it opens at the largest 4:3 size in eighths that fits with a
# title bar (960 x 720 on 1366 x 768, 1280 x 960 on 1280 x 1024) on both
# render paths, and carries its own icon (_NET_WM_ICON, 64 x 64) when run
# from the build tree. On small screens, with a window manager (openbox) and
# without one, it opens at the largest 4:3 size that fits with its frame and
# lies wholly on the screen. A screenshot of each is left in OUTDIR.
#
#   window_on_x.sh PROGRAM OUTDIR
set -eu
binary=$1
out=$2
for tool in Xvfb xdotool xprop xwininfo import openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
. "$(dirname "$0")/x_display.sh"
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# check SCREEN WIDTH HEIGHT RENDERER: the program's window on a server of
# that screen size with SDL_RENDER_DRIVER=RENDERER.
check() {
  label="$1 $4"
  startDisplay "$1"
  (cd "$dir" && SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=$4 exec "$binary" --window \
    >"$dir/run.log" 2>&1) &
  program=$!
  pids="$pids $program"
  findWindow
  if [ -z "$window" ]; then
    fail "$label: no window"
    cat "$dir/run.log"
  else
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "${WIDTH}x${HEIGHT}" = "${2}x${3}" ] || fail "$label: the window is ${WIDTH}x${HEIGHT}, not ${2}x${3}"
    # xprop draws the icon the property holds, under its size.
    icon=$(xprop -id "$window" -notype _NET_WM_ICON | head -n 1)
    case "$icon" in
      *"Icon (64 x 64)"*) ;;
      *) fail "$label: no 64 x 64 icon: $icon" ;;
    esac
    sleep 0.5
    import -window "$window" "$out/window-$1-$4.png"
  fi
  kill "$program" "$server" 2>/dev/null || true
  wait "$program" "$server" 2>/dev/null || true
}

# fits SCREEN MANAGER: on a server of that screen size, with openbox or
# none, the window and its frame (_NET_FRAME_EXTENTS: left, right, top,
# bottom) lie wholly on the screen, and the window is the largest 4:3 size
# in whole pixels that fits there with its frame (these screens are all
# smaller than 640 x 480 with a frame).
fits() {
  screen=$1 manager=$2
  label="$screen with $manager"
  startDisplay "$screen"
  if [ "$manager" = openbox ]; then
    openbox --config-file /dev/null >"$dir/openbox.log" 2>&1 &
    pids="$pids $!"
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.1
    done
  fi
  (cd "$dir" && SDL_AUDIODRIVER=dummy exec "$binary" --window >"$dir/run.log" 2>&1) &
  program=$!
  pids="$pids $program"
  findWindow
  if [ -z "$window" ]; then
    fail "$label: no window"
    cat "$dir/run.log"
  else
    sleep 0.5
    screenWidth=${screen%x*}
    screenHeight=${screen#*x}
    set -- $(xprop -id "$window" -notype _NET_FRAME_EXTENTS | tr -dc '0-9 ')
    left=${1:-0} right=${2:-0} top=${3:-0} bottom=${4:-0}
    x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
    eval "$(xdotool getwindowgeometry --shell "$window")"
    across=$(((screenWidth - left - right) / 4))
    down=$(((screenHeight - top - bottom) / 3))
    units=$((across < down ? across : down))
    [ "${WIDTH}x${HEIGHT}" = "$((4 * units))x$((3 * units))" ] ||
      fail "$label: the window is ${WIDTH}x${HEIGHT}, not $((4 * units))x$((3 * units))"
    if [ $((x - left)) -lt 0 ] || [ $((y - top)) -lt 0 ] ||
      [ $((x + WIDTH + right)) -gt "$screenWidth" ] || [ $((y + HEIGHT + bottom)) -gt "$screenHeight" ]; then
      fail "$label: the window ${WIDTH}x${HEIGHT} at $x,$y (frame $left,$right,$top,$bottom) is not wholly on the screen"
    fi
    import -window root "$out/fits-$screen-$manager.png"
  fi
  kill $pids 2>/dev/null || true
  wait $pids 2>/dev/null || true
  pids=""
}

fits 800x480 openbox
fits 640x350 openbox
fits 640x350 none
fits 320x200 none

for renderer in software opengl; do
  check 1366x768 960 720 "$renderer"
  check 1280x1024 1280 960 "$renderer"
done
[ "$status" -eq 0 ] && echo "the window's size and icon are right on every screen and path"
exit $status
