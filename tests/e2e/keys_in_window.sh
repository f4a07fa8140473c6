#!/bin/sh
# F1's list of keys in the window, on a virtual X server as a user would
# meet it: F1 shows the keys over the screen, any key takes them away, the
# window then shows exactly what it showed before (screenshots compared
# pixel for pixel), and neither key is typed into the answer (the run's log).
#
#   keys_in_window.sh PROGRAM [OUTDIR]
#
# OUTDIR, when given, keeps the screenshots before, with and after the list.
set -eu
binary=$(realpath "$1")
out=${2:-}
for tool in Xvfb xdotool import convert cmp; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$(dirname "$0")/x_display.sh"
[ -n "$out" ] && mkdir -p "$out"
startDisplay 1024x768

(cd "$dir" && SDL_AUDIODRIVER=dummy exec "$binary" --window --fast --seed 7 --log talk.log \
  >run.log 2>&1) &
program=$!
pids="$pids $program"
findWindow
[ -n "$window" ] || { echo "FAIL: no window"; cat "$dir/run.log"; exit 1; }
xdotool windowfocus --sync "$window" || true

# shot NAME: the window's picture in $dir/NAME.ppm once two shots in a row
# are alike (the window may still be drawing).
shot() {
  import -window "$window" "$dir/$1.png"
  convert "$dir/$1.png" "$dir/$1.ppm"
  for _ in $(seq 40); do
    sleep 0.3
    import -window "$window" "$dir/next.png"
    convert "$dir/next.png" "$dir/next.ppm"
    cmp -s "$dir/$1.ppm" "$dir/next.ppm" && break
    mv "$dir/next.png" "$dir/$1.png"
    mv "$dir/next.ppm" "$dir/$1.ppm"
  done
}
# again NAME: shots until one is NAME's picture (the typing cursor blinks, so
# it may take a blink or two), or fails after ten seconds.
again() {
  for _ in $(seq 40); do
    import -window "$window" "$dir/again.png"
    convert "$dir/again.png" "$dir/again.ppm"
    cmp -s "$dir/$1.ppm" "$dir/again.ppm" && return 0
    sleep 0.25
  done
  return 1
}
keep() { [ -z "$out" ] || cp "$dir/$1.png" "$out/$2.png"; }

sleep 1
xdotool key --window "$window" y
shot before
keep before window-before-keys
xdotool key --window "$window" F1
sleep 0.5
shot list
keep list window-keys
cmp -s "$dir/before.ppm" "$dir/list.ppm" && { echo "FAIL: F1 showed nothing"; exit 1; }
xdotool key --window "$window" q
if ! again before; then
  keep again window-after-keys
  echo "FAIL: the window after the list is not the window before it"
  exit 1
fi
keep again window-after-keys
xdotool key --window "$window" Return
for _ in $(seq 100); do
  grep -q 'instructions' "$dir/talk.log" 2>/dev/null && break
  sleep 0.1
done
grep -qx 'Would you like instructions (Y/N)? y' "$dir/talk.log" ||
  { echo "FAIL: the answer is not 'y' alone:"; cat "$dir/talk.log"; exit 1; }
echo "PASS: F1 shows the keys in the window, which then looks as before; nothing typed"
