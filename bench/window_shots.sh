#!/bin/sh
# Screenshots of the window on both render paths, compared pixel for pixel:
# the first question (the program itself), the start-up animation and a
# celebration (window_shots, held on the same picture every run).
#
# usage: DISPLAY=:N bench/window_shots.sh [BUILD_DIR [OUT_DIR]]
# Needs an X display (Xvfb will do) and ImageMagick's import and compare.
set -u
BUILD=${1:-build}
OUT=${2:-$BUILD/window-shots}
[ -n "${DISPLAY:-}" ] || { echo "window_shots.sh: no X display (DISPLAY)"; exit 1; }
command -v import >/dev/null && command -v compare >/dev/null ||
  { echo "window_shots.sh: needs ImageMagick (import, compare)"; exit 1; }
BRINTLE=$(cd "$BUILD" && pwd)/brintle
SHOTS=$(cd "$BUILD" && pwd)/bench/window_shots
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
cd "$SCRATCH" || exit 1
export SDL_AUDIODRIVER=dummy

# The screen's root as a PNG.
shoot() { import -window root "$1"; }

# Pixels that differ between two pictures.
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

for path in software opengl; do
  # The first question: a few shots, so that both cursor phases are caught.
  SDL_RENDER_DRIVER=$path "$BRINTLE" --window </dev/null >/dev/null 2>&1 &
  pid=$!
  sleep 1.5
  for i in 1 2 3 4 5 6; do
    shoot "$OUT/first-question-$path-$i.png"
    sleep 0.05
  done
  kill "$pid"; wait "$pid" 2>/dev/null

  for moment in startup celebration; do
    rm -f SHOTS ready
    SDL_RENDER_DRIVER=$path "$SHOTS" "$moment" >ready 2>/dev/null &
    pid=$!
    for _ in $(seq 100); do grep -q ready ready 2>/dev/null && break; sleep 0.1; done
    shoot "$OUT/$moment-$path.png"
    kill "$pid"; wait "$pid" 2>/dev/null
  done
done

# The first question: the best pair (the same cursor phase).
best=""
for a in "$OUT"/first-question-software-*.png; do
  for b in "$OUT"/first-question-opengl-*.png; do
    d=$(differing "$a" "$b")
    if [ -z "$best" ] || [ "$d" -lt "$best" ]; then best=$d; pair="$(basename "$a") $(basename "$b")"; fi
  done
done
echo "first question: $best pixels differ between the paths ($pair)"
for moment in startup celebration; do
  echo "$moment: $(differing "$OUT/$moment-software.png" "$OUT/$moment-opengl.png") pixels differ between the paths"
done
echo "screenshots in $OUT"
