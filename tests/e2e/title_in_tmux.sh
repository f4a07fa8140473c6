#!/bin/sh
# The title in the terminal front end, under tmux as a user would run it:
# "Brintle" from the first question on (tmux takes an APC string, as the
# graphics query is, for the pane's title, so ours must come after it), the
# muted state after F8, and the user's own title back once the run ends.
set -eu
binary=$1
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
dir=$(mktemp -d)
socket="brintle-title-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT

export TERM="${TERM:-xterm}"
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$dir" \
  "printf '\033]2;my own title\033\\\\'; '$binary' --terminal --fast; echo \$? >status; sleep 30"
title() { tmux -L "$socket" display -p -t 0 '#{pane_title}'; }
# Waits up to a minute for the pane's title to be $1.
expect_title() {
  for _ in $(seq 300); do
    [ "$(title)" = "$1" ] && return 0
    sleep 0.2
  done
  echo "FAIL: $2: the title is '$(title)', not '$1'"
  exit 1
}
for _ in $(seq 300); do
  tmux -L "$socket" capture-pane -p -t 0 | grep -q 'instructions' && break
  sleep 0.2
done
tmux -L "$socket" capture-pane -p -t 0 | grep -q 'instructions' ||
  { echo "FAIL: no first question"; tmux -L "$socket" capture-pane -p -t 0; exit 1; }
expect_title "Brintle" "at the first question"
tmux -L "$socket" send-keys -t 0 F8
expect_title "Brintle (muted)" "after F8"
tmux -L "$socket" send-keys -t 0 C-c
for _ in $(seq 300); do
  [ -f "$dir/status" ] && break
  sleep 0.2
done
[ "$(cat "$dir/status" 2>/dev/null)" = 130 ] || { echo "FAIL: Ctrl+C did not end the run with 130"; exit 1; }
expect_title "my own title" "after the run"
echo "PASS: the title says Brintle, then muted, and the user's own comes back"
