#!/bin/sh
# F1's list of keys in the terminal front end, under tmux at 80 x 24 as a
# user would meet it: F1 shows the keys over the screen, any key takes it
# away, and the screen comes back as it was, colours and all (capture-pane
# -e); neither key is typed into the line being answered.
set -eu
binary=$(realpath "$1")
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
dir=$(mktemp -d)
socket="brintle-keys-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT

export TERM="${TERM:-xterm}"
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 24 -c "$dir" \
  "'$binary' --terminal --fast --seed 7 --log log; echo \$? >status; sleep 30"
# What the pane shows, cell by cell: each glyph in its colours, the colour of
# a blank's glyph left out (it cannot be seen). The program clears the screen
# to colour 16, its black, in 256 colours.
screen() {
  tmux -L "$socket" capture-pane -p -e -t 0 | python3 -c '
import re, sys
fg = bg = "default"
for line in sys.stdin.read().split("\n"):
    cells = []
    for piece in re.split("(\x1b\\[[0-9;]*m)", line):
        if piece.startswith("\x1b["):
            codes = piece[2:-1].split(";") if piece[2:-1] else ["0"]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c in ("38", "48") and i + 2 < len(codes) and codes[i + 1] == "5":
                    if c == "38": fg = codes[i + 2]
                    else: bg = codes[i + 2]
                    i += 3
                    continue
                if c == "0": fg = bg = "default"
                elif c == "39": fg = "default"
                elif c == "49": bg = "default"
                i += 1
        else:
            cells += ["%s/%s/%s" % (ch, fg if ch != " " else "", bg) for ch in piece]
    # Blanks at the end of a row in the colour the screen was cleared to
    # are what a cleared row holds.
    while cells and cells[-1] == " //16":
        cells.pop()
    print(" ".join(cells))
'
}
text() { tmux -L "$socket" capture-pane -p -t 0; }
fail() {
  echo "FAIL: $*"
  text
  exit 1
}
# Waits up to a minute for the screen to show $1.
expect() {
  for _ in $(seq 300); do
    text | grep -q "$1" && return 0
    sleep 0.2
  done
  fail "$2: no '$1'"
}
# Waits up to 20 s for the screen to be $before again, cell for cell.
expectBack() {
  for _ in $(seq 100); do
    [ "$(screen)" = "$before" ] && return 0
    sleep 0.2
  done
  echo "before:"
  printf '%s\n' "$before"
  fail "$1: the screen after the list is not the screen before it"
}
# The screen once it has stayed the same for a moment.
settled() {
  last=""
  for _ in $(seq 100); do
    now=$(screen)
    [ "$now" = "$last" ] && { printf '%s\n' "$now"; return 0; }
    last=$now
    sleep 0.2
  done
  printf '%s\n' "$now"
}

# At the first question, with a line half typed.
expect 'instructions' "the first question"
tmux -L "$socket" send-keys -t 0 -l 'y'
before=$(settled)
tmux -L "$socket" send-keys -t 0 F1
expect 'Press any key to go back' "F1 shows the keys"
list=$(text)
for key in 'F1  ' 'F11, Alt+Enter' 'F8  ' 'Ctrl+V, Shift+Insert' 'Middle mouse button' 'Ctrl+C  '; do
  printf '%s\n' "$list" | grep -qF "$key" || fail "the list names no $key"
done
printf '%s\n' "$list" | grep -q 'instructions' || fail "the list hides the question"
tmux -L "$socket" send-keys -t 0 -l 'q'
expectBack "at the first question"
# The answer is the "y" alone (the log says so at the end).
tmux -L "$socket" send-keys -t 0 Enter
expect 'Press enter to continue' "the first page"
tmux -L "$socket" send-keys -t 0 Enter
tmux -L "$socket" send-keys -t 0 Enter
expect 'Press enter to start' "the last page"
tmux -L "$socket" send-keys -t 0 Enter
expect 'Thinking sounds' "the sounds menu"
tmux -L "$socket" send-keys -t 0 -l '2'
tmux -L "$socket" send-keys -t 0 Enter
expect 'YOUR NAME' "the name question"
# On the conversation screen: F1 in the middle of the name, closed with
# Enter, which enters nothing.
tmux -L "$socket" send-keys -t 0 -l 'ze'
before=$(settled)
tmux -L "$socket" send-keys -t 0 F1
expect 'Press any key to go back' "F1 on the conversation screen"
# At 80 x 24 the list leaves a blank row out, not the line being typed.
text | grep -q 'YOUR NAME. <8 DIGITS? ze' || fail "the list hides the line being typed"
tmux -L "$socket" send-keys -t 0 Enter
expectBack "on the conversation screen"
tmux -L "$socket" send-keys -t 0 -l 'd'
tmux -L "$socket" send-keys -t 0 Enter
expect 'HELLO ZED' "the name typed around F1 and Enter"
tmux -L "$socket" send-keys -t 0 -l 'BYE.'
tmux -L "$socket" send-keys -t 0 Enter
expect 'Quit' "the closing screen"
tmux -L "$socket" send-keys -t 0 -l 'q'
for _ in $(seq 300); do
  [ -f "$dir/status" ] && break
  sleep 0.2
done
[ "$(cat "$dir/status" 2>/dev/null)" = 0 ] || fail "the run did not end with 0"
grep -q '^Would you like instructions (Y/N)? y$' "$dir/log" || fail "the first answer is not 'y'"
echo "PASS: F1 shows the keys and the screen comes back; neither key is typed"
