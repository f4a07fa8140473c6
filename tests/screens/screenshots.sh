#!/bin/sh
# Screenshots of the same moment of the start-up animation in real terminals:
# Debian's xterm (in its VT340 mode, which shows sixel images) under a
# virtual X server with cells, halves and sixel, beside the window's own
# picture; and tmux, which shows no images, left to choose by itself.
#
#   screenshots.sh SCENE PROGRAM OUTDIR
#
# SCENE is the built animation_scene, which also writes the console's own
# pixels; PROGRAM is brintle itself. Writes into OUTDIR:
#  - terminal-{cells,halves,sixel}.png, window.png and side-by-side.png from
#    the scene, checked: the sixel picture matches the console's pixels,
#    and the sweep gets finer from cells to halves to sixel;
#  - program-{cells,halves,sixel}.png, program-window.png and
#    program-side-by-side.png: the program itself with --seed and --fast at
#    its name prompt, after the start-up animation, checked the same way;
#  - tmux.txt: the program under tmux, which shows no images and gets half
#    blocks by itself.
set -eu
scene=$(realpath "$1")
program=$(realpath "$2")
out=$3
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
trap 'exit 1' INT TERM HUP  # through the EXIT trap, so that nothing is left running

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

# Shoots window $1 into $2.png and $2.ppm once what it shows has settled:
# two shots in a row alike (a loaded machine may take a while to draw
# what the program wrote; a blinking cursor settles whenever two shots
# catch it alike).
shoot() {
  import -window "$1" "$2.png"
  convert "$2.png" "$2.ppm"
  for _ in $(seq 40); do
    sleep 0.5
    import -window "$1" "$2.next.png"
    convert "$2.next.png" "$2.next.ppm"
    cmp -s "$2.ppm" "$2.next.ppm" && break
    mv "$2.next.png" "$2.png"
    mv "$2.next.ppm" "$2.ppm"
  done
  rm -f "$2.next.png" "$2.next.ppm"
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
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    cellWidth=$((WIDTH / 80))
    cellHeight=$((HEIGHT / 25))
    shoot "$window" "$out/terminal-$mode"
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
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  shoot "$window" "$out/window"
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

# Colour changes along one pixel row in the middle of the area of the shots
# $1-{cells,halves,sixel}: the sweep gets finer from cells to halves to sixel.
checkFineness() {
  cells=$(python3 "$here/compare.py" changes "$out/$1-cells.ppm" "$cellHeight")
  halves=$(python3 "$here/compare.py" changes "$out/$1-halves.ppm" "$cellHeight")
  sixel=$(python3 "$here/compare.py" changes "$out/$1-sixel.ppm" "$cellHeight")
  echo "$1: colour changes along a row: cells $cells, halves $halves, sixel $sixel"
  [ "$cells" -le 79 ] || fail "$1: cells change colour inside a cell"
  [ "$halves" -gt "$cells" ] || fail "$1: halves are no finer than cells"
  [ "$halves" -le 159 ] || fail "$1: halves change colour inside a half"
  [ "$sixel" -gt "$halves" ] || fail "$1: sixel is no finer than halves"
}
checkFineness terminal

# The program itself: no instructions, sounds off, then the start-up
# animation runs at once and the name prompt waits. Its log ($3) says when.
startUp() {
  for _ in $(seq 600); do grep -q "Failsafe" "$3" 2>/dev/null && break; sleep 0.1; done
}
# Answers the first two questions in the window of process $2, then shoots
# it into $1.png once the log $3 shows the start-up done.
answerAndShoot() {
  shot=$1
  pid=$2
  log=$3
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  sleep 1
  xdotool windowfocus "$window"
  xdotool type --delay 30 N
  xdotool key Return
  sleep 0.3
  xdotool type 2
  xdotool key Return
  startUp "$shot" "$pid" "$log"
  grep -q "Failsafe" "$log" || fail "$shot: the program never reached its name prompt"
  shoot "$window" "$out/$shot"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
run="--seed 19 --fast"
for mode in cells halves sixel; do
  rm -f "$out/program-$mode.log"
  xterm -ti vt340 -b 0 -fa "DejaVu Sans Mono" -fs 12 -geometry 80x25+0+0 -bg black -fg grey \
    -e sh -c "cd '$out' && exec '$program' --terminal --terminal-graphics=$mode $run --log '$out/program-$mode.log'" &
  pid=$!
  pids="$pids $pid"
  answerAndShoot "program-$mode" "$pid" "$out/program-$mode.log"
done
rm -f "$out/program-window.log"
(cd "$out" && SDL_VIDEODRIVER=x11 exec "$program" --window $run --log "$out/program-window.log") &
pid=$!
pids="$pids $pid"
answerAndShoot program-window "$pid" "$out/program-window.log"
convert "$out/program-cells.png" "$out/program-halves.png" "$out/program-sixel.png" \
  \( "$out/program-window.png" -resize "x$((25 * cellHeight))" \) -bordercolor grey30 -border 4 \
  +append "$out/program-side-by-side.png"
checkFineness program

# tmux shows no images and answers the queries itself: halves, by itself.
tmux -L "$tmuxSocket" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$out' && '$program' --terminal $run --log '$out/tmux.log'"
sleep 1
tmux -L "$tmuxSocket" send-keys N Enter
sleep 0.3
tmux -L "$tmuxSocket" send-keys 2 Enter
startUp tmux 0 "$out/tmux.log"
sleep 1
tmux -L "$tmuxSocket" capture-pane -p >"$out/tmux.txt"
grep -q "PLEASE ENTER YOUR NAME" "$out/tmux.txt" || fail "tmux: no name prompt"
grep -q "▌" "$out/tmux.txt" || fail "tmux shows no half blocks"
exit $status
