#!/bin/sh
# Paste in the window, as a user would do it on a virtual X server: each
# answer is put on the clipboard (typed with Ctrl+V or Shift+Insert) or in
# the primary selection (typed with the middle button), and the run's log
# must be byte for byte what plain mode prints for the same lines typed,
# an emoji among them (the one stand-in in both).
set -eu
binary=$1
for tool in Xvfb xdotool xclip cmp; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$(dirname "$0")/x_display.sh"
mkdir "$dir/window" "$dir/plain"

(cd "$dir/plain" && printf 'n\n2\nsam\nI LIKE CATS.\nI LIKE CATS.\nI like \360\237\230\200 a lot.\n' |
  "$binary" --fast --seed 7 >"$dir/plain.txt")

startDisplay 1024x768

(cd "$dir/window" && SDL_AUDIODRIVER=dummy exec "$binary" --window --fast --seed 7 \
  --log ../talk.log >../run.log 2>&1) &
pids="$pids $!"
findWindow
[ -n "$window" ] || { echo "FAIL: no window"; cat "$dir/run.log"; exit 1; }
xdotool windowfocus --sync "$window" || true
sleep 0.5

# paste SELECTION TEXT HOW [SHOWN]: puts TEXT and a line end in SELECTION
# and pastes it with the key or the button HOW. It waits for what it measures
# rather than for a fixed time, so that a loaded machine only makes it
# slower: until the selection holds the text (xclip serves it from a
# process of its own), and after the paste until the log shows one more
# line ending in the text (or in SHOWN, the text as the log shows it).
paste() {
  shown=${4:-$2}
  before=$(grep -c -F -- "$shown" "$dir/talk.log" 2>/dev/null || true)
  printf '%s\n' "$2" | xclip -selection "$1" 2>/dev/null
  for _ in $(seq 100); do
    [ "$(xclip -o -selection "$1" 2>/dev/null)" = "$2" ] && break
    sleep 0.05
  done
  case "$3" in
    middle) xdotool mousemove --window "$window" 300 300 click 2 ;;
    *) xdotool key --window "$window" "$3" ;;
  esac
  for _ in $(seq 200); do
    [ "$(grep -c -F -- "$shown" "$dir/talk.log" 2>/dev/null || true)" -gt "${before:-0}" ] && break
    sleep 0.05
  done
}
paste clipboard n ctrl+v
paste clipboard 2 shift+Insert
paste primary sam middle
paste clipboard 'I LIKE CATS.' ctrl+v
paste primary 'I LIKE CATS.' middle
paste clipboard "$(printf 'I like \360\237\230\200 a lot.')" ctrl+v "$(printf 'I like \342\226\240 a lot.')"

for _ in $(seq 50); do
  [ "$(wc -l <"$dir/talk.log")" -ge "$(wc -l <"$dir/plain.txt")" ] && break
  sleep 0.1
done
if ! cmp -s "$dir/plain.txt" "$dir/talk.log"; then
  echo "FAIL: the pasted run differs from the typed one"
  diff "$dir/plain.txt" "$dir/talk.log" || true
  exit 1
fi
if ! grep -q -F -x "$(printf 'I like \342\226\240 a lot.')" "$dir/talk.log"; then
  echo "FAIL: the emoji is not the black square"
  cat "$dir/talk.log"
  exit 1
fi
echo "PASS: pasted by Ctrl+V, Shift+Insert and the middle button, answered as if typed"
