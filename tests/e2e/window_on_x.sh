#!/bin/sh
# The window as a window manager sees it, on virtual X servers of two
# screen sizes: it opens at the largest 4:3 size in eighths that fits with a
# title bar (960 x 720 on 1366 x 768, 1280 x 960 on 1280 x 1024) on both
# render paths, and carries its own icon (_NET_WM_ICON, 64 x 64) when run
# from the build tree. A screenshot of each is left in OUTDIR.
#
#   window_on_x.sh PROGRAM OUTDIR
set -eu
binary=$1
out=$2
for tool in Xvfb xdotool xprop import; do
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

for renderer in software opengl; do
  check 1366x768 960 720 "$renderer"
  check 1280x1024 1280 960 "$renderer"
done
[ "$status" -eq 0 ] && echo "the window's size and icon are right on both screens and paths"
exit $status
