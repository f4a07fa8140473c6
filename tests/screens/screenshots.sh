#!/bin/sh
# Screenshots of the same moment of the start-up animation in real terminals:
# Debian's xterm (in its VT340 mode, which shows sixel images) under a
# virtual X server with cells, halves and sixel, beside the window's own
# picture; and tmux, which shows no images, left to choose by itself.
#
#   screenshots.sh SCENE OUTDIR
#
# SCENE is the built animation_scene. Writes into OUTDIR terminal-cells.png,
# terminal-halves.png, terminal-sixel.png, window.png, side-by-side.png and
# tmux.txt, and checks them: the sixel picture matches the console's own
# pixels, and the sweep gets finer from cells to halves to sixel.
set -eu
scene=$1
out=$2
mkdir -p "$out"
here=$(dirname "$0")
for tool in Xvfb xterm import convert xdotool tmux python3; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing"; exit 1; }
done

fail() {
  echo "FAIL: $*"
  status=1
}
status=0
pids=""
tmuxSocket="brintle-shots-$$"
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  tmux -L "$tmuxSocket" kill-server 2>/dev/null || true
}
trap cleanup EXIT

# A display of our own: the server picks a free number and tells it.
rm -f "$out/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$out/display" 2>"$out/xvfb.log" &
pids="$pids $!"
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
display=":$(cat "$out/display")"
export DISPLAY="$display"

# Waits until the scene has drawn everything and said so in file $1.
waitReady() {
  for _ in $(seq 300); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

# 80 x 25 cells in a font with the block elements, no border: the window
# is the grid, and its size tells the cell size.
for mode in cells halves sixel; do
  rm -f "$out/ready-$mode"
  xterm -ti vt340 -b 0 -fa "DejaVu Sans Mono" -fs 12 -geometry 80x25+0+0 -bg black -fg grey \
    -e "$scene" "--terminal-graphics=$mode" "$out/ready-$mode" "$out/screen.ppm" &
  pid=$!
  pids="$pids $pid"
  if waitReady "$out/ready-$mode"; then
    sleep 0.5
    window=$(xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    cellWidth=$((WIDTH / 80))
    cellHeight=$((HEIGHT / 25))
    import -window "$window" "$out/terminal-$mode.png"
    convert "$out/terminal-$mode.png" "$out/terminal-$mode.ppm"
  else
    fail "xterm with $mode never got ready"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done

rm -f "$out/ready-window"
SDL_VIDEODRIVER=x11 "$scene" --window "$out/ready-window" "$out/window-screen.ppm" &
pid=$!
pids="$pids $pid"
if waitReady "$out/ready-window"; then
  sleep 0.5
  window=$(xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  import -window "$window" "$out/window.png"
else
  fail "the window never got ready"
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

# Side by side at one height.
convert "$out/terminal-cells.png" "$out/terminal-halves.png" "$out/terminal-sixel.png" \
  \( "$out/window.png" -resize "x$((25 * cellHeight))" \) -bordercolor grey30 -border 4 +append \
  "$out/side-by-side.png"

# The same moment everywhere: both scenes drew the same pixels.
cmp -s "$out/screen.ppm" "$out/window-screen.ppm" || fail "the scenes differ"

# The sixel image covers the animation area's 80 x 18 cells and shows the
# console's pixels, each pixel the one under its centre.
area=$((80 * cellWidth * 18 * cellHeight))
differing=$(python3 "$here/compare.py" match "$out/screen.ppm" "$out/terminal-sixel.ppm" \
  "$cellWidth" "$cellHeight")
echo "cells of ${cellWidth} x ${cellHeight}; sixel pixels unlike the console's: $differing of $area"
[ "$differing" -lt $((area / 100)) ] || fail "the sixel picture is not the console's"

# Colour changes along one pixel row in the middle of the area: the sweep
# gets finer from cells to halves to sixel.
cells=$(python3 "$here/compare.py" changes "$out/terminal-cells.ppm" "$cellHeight")
halves=$(python3 "$here/compare.py" changes "$out/terminal-halves.ppm" "$cellHeight")
sixel=$(python3 "$here/compare.py" changes "$out/terminal-sixel.ppm" "$cellHeight")
echo "colour changes along a row: cells $cells, halves $halves, sixel $sixel"
[ "$cells" -le 79 ] || fail "cells change colour inside a cell"
[ "$halves" -gt "$cells" ] || fail "halves are no finer than cells"
[ "$halves" -le 159 ] || fail "halves change colour inside a half"
[ "$sixel" -gt "$halves" ] || fail "sixel is no finer than halves"

# tmux shows no images and answers the queries itself: halves, by itself.
rm -f "$out/ready-tmux"
tmux -L "$tmuxSocket" -f /dev/null new-session -d -x 80 -y 25 \
  "$scene --terminal '$out/ready-tmux' '$out/tmux-screen.ppm'"
if waitReady "$out/ready-tmux"; then
  sleep 0.5
  tmux -L "$tmuxSocket" capture-pane -p >"$out/tmux.txt"
  grep -q "▌" "$out/tmux.txt" || fail "tmux shows no half blocks"
else
  fail "tmux never got ready"
fi
exit $status
