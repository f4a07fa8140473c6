#!/bin/sh
# Ctrl+Z and fg in a real xterm (under a virtual X server), as a user runs
# the program from an interactive shell: every stop gives the user's title
# back, every fg shows "Brintle" again, and once the run ends the title, the
# title stack and the screen are what they were before it started. The
# window's title is read with xprop; the title stack by popping it after the
# run (the title pushed below the user's must come back); the screen by
# xterm's print-screen, which must show the shell's lines one after another
# with the cursor below the last of them.
#
#   suspend_in_xterm.sh PROGRAM
set -eu
binary=$(realpath "$1")
for tool in Xvfb xterm xprop xdotool bash; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$(dirname "$0")/x_display.sh"
startDisplay 1024x768

fail() {
  echo "FAIL: $*"
  [ -s "$dir/screen.txt" ] && { echo "the screen:"; cat "$dir/screen.txt"; }
  exit 1
}
waitFor() {
  for _ in $(seq 300); do [ -e "$dir/$1" ] && return 0; sleep 0.1; done
  fail "$2"
}
title() { xprop -id "$window" WM_NAME | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p'; }
# Waits up to 30 s for the title to be $1.
expectTitle() {
  for _ in $(seq 150); do
    [ "$(title)" = "$1" ] && return 0
    sleep 0.2
  done
  fail "$2: the title is '$(title)', not '$1'"
}

# The shell's side. Job control (set -m) gives the program a process group of
# its own, so that Ctrl+Z stops it and fg brings it back, as at a prompt.
cat >"$dir/inner.sh" <<EOF
printf '\033]2;the title below\007\033[22;0t\033]2;my own title\007'
echo "\$WINDOWID" >"$dir/window"
echo "before the run"
while [ ! -e "$dir/go" ]; do sleep 0.1; done
set -m
"$binary" --terminal --fast
touch "$dir/stopped-1"
while [ ! -e "$dir/fg-1" ]; do sleep 0.1; done
fg >/dev/null
touch "$dir/stopped-2"
while [ ! -e "$dir/fg-2" ]; do sleep 0.1; done
fg >/dev/null
echo "status \$?"
touch "$dir/ended"
while [ ! -e "$dir/pop" ]; do sleep 0.1; done
printf '\033[23;0t'
echo "after the run"
touch "$dir/popped"
while [ ! -e "$dir/print" ]; do sleep 0.1; done
printf '\033[i'
sleep 60
EOF
cd "$dir"
xterm -geometry 80x24+0+0 -xrm 'XTerm*allowWindowOps: true' \
  -xrm "XTerm*printerCommand: cat > '$dir/screen.txt'" -xrm 'XTerm*printAttributes: 0' \
  -e bash --norc --noprofile "$dir/inner.sh" &
pids="$pids $!"
waitFor window "xterm did not start the shell"
window=$(cat "$dir/window")
expectTitle "my own title" "before the run"
touch "$dir/go"
expectTitle "Brintle" "at the first question"
# Keys through XTEST, to the window with the focus: there is no window
# manager to give it, so it is given here.
xdotool mousemove --window "$window" 100 100
xdotool windowfocus --sync "$window"
sleep 1  # xterm takes keys only once it has seen the focus come
for stop in 1 2; do
  sleep 0.5
  xdotool key ctrl+z
  waitFor "stopped-$stop" "Ctrl+Z did not stop the run ($stop)"
  expectTitle "my own title" "stopped ($stop)"
  touch "$dir/fg-$stop"
  expectTitle "Brintle" "after fg ($stop)"
done
sleep 0.5
xdotool key ctrl+c
waitFor ended "the run did not end"
expectTitle "my own title" "after the run"
touch "$dir/pop"
waitFor popped "the shell did not pop the title"
expectTitle "the title below" "after popping the stack once"
touch "$dir/print"
for _ in $(seq 100); do [ -s "$dir/screen.txt" ] && break; sleep 0.1; done
[ -s "$dir/screen.txt" ] || fail "xterm printed no screen"
sleep 0.5
# The shell's own lines in order, each on the row after the one before (a
# shell without a prompt says nothing of the stops): the program's screen
# left no trace, and put the cursor back where it was.
python3 - "$dir/screen.txt" <<'EOF' || fail "the screen after the run is not the shell's"
import sys
rows = [r.rstrip() for r in open(sys.argv[1], encoding="utf-8", errors="replace").read().split("\n")]
while rows and not rows[-1]:
    rows.pop()
if rows != ["before the run", "status 130", "after the run"]:
    sys.exit(f"not the shell's three lines from the top: {rows}")
EOF
echo "PASS: two stops and returns; the title, its stack and the screen as before"
