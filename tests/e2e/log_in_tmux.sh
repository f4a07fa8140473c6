#!/bin/sh
# --log in the terminal front end, under tmux as a user would run it: the
# lines are typed into the terminal one by one, and the log it leaves is
# byte for byte what plain mode prints for the same lines and seed.
set -eu
binary=$1
for tool in tmux cmp; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
dir=$(mktemp -d)
socket="brintle-log-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
mkdir "$dir/term"

lines='n
2
sam
I AM WORRIED ABOUT MY JOB.
MY BOSS IS ANGRY WITH ME AND I DO NOT KNOW WHAT TO DO ABOUT IT AT ALL NOW BECAUSE HE SHOUTS.
I LOVE MY CAT.
BYE.
q'

# Both runs in one directory (the closing notice names it), each starting
# without a statement file.
(cd "$dir/term" && printf '%s\n' "$lines" | "$binary" --fast --seed 7 >"$dir/plain.txt")
rm -f "$dir/term/SAM"

# tmux needs a terminal type of its own even when this runs without one.
export TERM="${TERM:-xterm}"
tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 -c "$dir/term" \
  "'$binary' --terminal --fast --seed 7 --log ../talk.log; echo \$? >../status; sleep 30"
# The first question shows once the terminal is set up; type only then.
for _ in $(seq 300); do
  tmux -L "$socket" capture-pane -p -t 0 | grep -q 'instructions' && break
  [ -f "$dir/status" ] && break
  sleep 0.2
done
if [ -f "$dir/status" ]; then
  echo "FAIL: the run ended before the first question, status $(cat "$dir/status")"
  tmux -L "$socket" capture-pane -p -t 0
  exit 1
fi
printf '%s\n' "$lines" | while IFS= read -r line; do
  tmux -L "$socket" send-keys -t 0 -l "$line"
  tmux -L "$socket" send-keys -t 0 Enter
  sleep 0.5
done
for _ in $(seq 300); do
  [ -f "$dir/status" ] && break
  sleep 0.2
done
[ -f "$dir/status" ] || { echo "FAIL: the run did not end"; tmux -L "$socket" capture-pane -p -t 0; exit 1; }
[ "$(cat "$dir/status")" = 0 ] || { echo "FAIL: exit status $(cat "$dir/status")"; exit 1; }

mode=$(stat -c %a "$dir/talk.log")
[ "$mode" = 600 ] || { echo "FAIL: the new log has mode $mode, not 600"; exit 1; }
if ! cmp -s "$dir/plain.txt" "$dir/talk.log"; then
  echo "FAIL: the log differs from plain mode's output"
  diff "$dir/plain.txt" "$dir/talk.log" || true
  exit 1
fi
grep -q "^MY BOSS IS ANGRY WITH ME AND I DO NOT KNOW WHAT TO DO ABOUT IT AT ALL NOW BECAUSE HE SHOUTS.\$" \
  "$dir/talk.log" || { echo "FAIL: the long line is not one line"; exit 1; }
echo "PASS: the log is plain mode's output ($(wc -l <"$dir/talk.log") lines)"
