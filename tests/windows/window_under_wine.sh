#!/bin/sh
# The Windows edition's window under wine on the virtual X server of
# DISPLAY (run_under_wine.sh starts one): its first question shows the same
# pixels as the Linux program's window of the same size, and lines typed
# into it with xdotool are answered as plain mode answers them, to the
# closing screen and a clean end.
#
#   window_under_wine.sh BRINTLE_EXE LINUX_BRINTLE
set -u
EXE=$(realpath "${1:?usage: $0 BRINTLE_EXE LINUX_BRINTLE}")
LINUX=$(realpath "${2:?usage: $0 BRINTLE_EXE LINUX_BRINTLE}")
for tool in xdotool import compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no X display"; exit 77; }
WORK=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir "$WORK/linux" "$WORK/windows" "$WORK/plain"
export SDL_AUDIODRIVER=dummy

# The window of class CLASS once it is shown (a minute at most).
window_of() {
  for _ in $(seq 600); do
    found=$(xdotool search --onlyvisible --classname "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}

# linux_shots [WIDTH HEIGHT]: the Linux window's first question, in each
# phase of the cursor's blink, at its first size or at WIDTH x HEIGHT.
linux_shots() {
  (cd "$WORK/linux" && exec "$LINUX" --window --fast --seed 7 >../linux.out 2>&1) &
  linux_pid=$!
  pids="$pids $linux_pid"
  linux_window=$(window_of brintle) || { echo "FAILED: no Linux window"; exit 1; }
  [ $# -eq 2 ] && xdotool windowsize "$linux_window" "$1" "$2"
  sleep 1
  for shot in 1 2 3 4 5 6 7 8; do
    import -window "$linux_window" "$WORK/linux$shot.png" 2>/dev/null
    sleep 0.1
  done
  kill "$linux_pid" 2>/dev/null
  wait "$linux_pid" 2>/dev/null
}
linux_shots

# The Windows window's, until it is one of them.
(cd "$WORK/windows" && exec wine "$EXE" --window --fast --seed 7 --log ../talk.log \
  >../windows.out 2>&1) &
windows_pid=$!
pids="$pids $windows_pid"
started=$(date +%s.%N)
windows_window=$(window_of brintle.exe) || { echo "FAILED: no window under wine"; exit 1; }
shown=""
# A window framed by Windows fits the screen with its frame, and so may be
# smaller than the Linux window without a window manager: the Linux window
# is then shown at its size.
eval "$(xdotool getwindowgeometry --shell "$windows_window")"
if [ "${WIDTH}x${HEIGHT}" != "$(identify -format '%wx%h' "$WORK/linux1.png")" ]; then
  shown=$(date +%s.%N)
  linux_shots "$WIDTH" "$HEIGHT"
fi
same=""
for _ in $(seq 100); do
  import -window "$windows_window" "$WORK/windows.png" 2>/dev/null
  for shot in 1 2 3 4 5 6 7 8; do
    difference=$(compare -metric AE "$WORK/linux$shot.png" "$WORK/windows.png" null: 2>&1)
    [ "$difference" = 0 ] && { same=$shot; break 2; }
  done
  sleep 0.1
done
[ -n "$shown" ] || shown=$(date +%s.%N)
if [ -z "$same" ]; then
  echo "FAILED: the first question's pixels differ from the Linux window's"
  identify "$WORK/linux1.png" "$WORK/windows.png"
  exit 1
fi
echo "the first question on screen under wine after $(awk "BEGIN { print $shown - $started }") s," \
  "the same pixels as the Linux window's ($(identify -format '%wx%h' "$WORK/windows.png"))"

# Lines typed as a user types them, each once the previous one is answered.
printf 'n\n2\nsam\nI LIKE CATS.\nBYE.\n' >"$WORK/script"
(cd "$WORK/plain" && "$LINUX" --fast --seed 7 --plain <../script >../plain.txt 2>/dev/null)
xdotool windowfocus --sync "$windows_window" 2>/dev/null
while IFS= read -r line; do
  before=$(wc -l <"$WORK/talk.log" 2>/dev/null || echo 0)
  xdotool type --delay 30 "$line"
  xdotool key Return
  for _ in $(seq 300); do
    [ "$(wc -l <"$WORK/talk.log" 2>/dev/null || echo 0)" -gt "$before" ] && break
    sleep 0.1
  done
done <"$WORK/script"
# The closing screen, whose last line is finished by the tap of Q that ends
# the run.
for _ in $(seq 300); do
  [ "$(wc -l <"$WORK/talk.log")" -ge "$(($(wc -l <"$WORK/plain.txt") - 1))" ] && break
  sleep 0.1
done
xdotool key q
status=1
for _ in $(seq 300); do
  kill -0 "$windows_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$windows_pid" 2>/dev/null
status=$?
# The closing screen names the folder the files are in, which differs.
same_place() { sed 's/^        in the directory .*\.$/        in the directory (the folder)./'; }
tr -d '\r' <"$WORK/talk.log" | same_place >"$WORK/talk.lf"
same_place <"$WORK/plain.txt" >"$WORK/plain.placed"
if ! cmp -s "$WORK/plain.placed" "$WORK/talk.lf"; then
  echo "FAILED: the typed run's log differs from plain mode's output"
  diff "$WORK/plain.placed" "$WORK/talk.lf" | head -20
  exit 1
fi
[ "$status" = 0 ] || { echo "FAILED: the window's run ended with status $status"; exit 1; }
echo "the lines typed into the window were answered as in plain mode; status 0"
