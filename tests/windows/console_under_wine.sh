#!/bin/sh
# How the Windows edition starts (run under wine by run_under_wine.sh, on
# its virtual X server):
#
# - as a double-click starts it (`start`, which Explorer's double-click
#   runs as well), from a folder whose path has blanks and accents:
#   brintle.exe shows its window and no console is made for it;
# - from cmd.exe in a console (wine's, on a tmux terminal): `brintle`
#   (brintle.com) prints --help and --list there and cmd waits for it, and a
#   plain conversation typed line by line shows each typed line once, the
#   screen reading as the Linux program's plain output of the same lines.
#
#   console_under_wine.sh WINDOWS_BUILD LINUX_BRINTLE
set -u
BUILD=$(realpath "${1:?usage: $0 WINDOWS_BUILD LINUX_BRINTLE}")
LINUX=$(realpath "${2:?usage: $0 WINDOWS_BUILD LINUX_BRINTLE}")
for tool in xdotool tmux; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no X display"; exit 77; }
WORK=$(mktemp -d)
FOLDER="$WORK/Mes Téléchargements/Brintle"
SOCKET="brintle-console-$$"
programs_before=""
consoles_before=""
cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null
  # A program (and its console) that a failed check left running.
  for pid in $(new_processes 'brintle\.exe' "$programs_before") \
    $(new_processes conhost.exe "$consoles_before"); do
    kill "$pid" 2>/dev/null
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$FOLDER"
cp "$BUILD/brintle.exe" "$BUILD/brintle.com" "$FOLDER/"
export SDL_AUDIODRIVER=dummy
. "$(cd "$(dirname "$0")" && pwd)/checks.sh"

# The wine processes of this prefix whose command line has PATTERN.
prefix_processes() {
  for pid in $(pgrep -f "$1"); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}

# The ones of PATTERN that were not running before, in BEFORE.
new_processes() { prefix_processes "$1" | grep -vxF "${2:-none}"; }

# ---- A double-click: the window, and no console.
windows_before=$(xdotool search --onlyvisible --classname '^brintle.exe$' 2>/dev/null)
consoles_before=$(prefix_processes conhost.exe)
programs_before=$(prefix_processes 'brintle\.exe')
(cd "$FOLDER" && wine start /unix "$FOLDER/brintle.exe" </dev/null >/dev/null 2>&1)
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --classname '^brintle.exe$' 2>/dev/null |
    grep -vxF "$windows_before" | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
check "a double-click shows the window" [ -n "$window" ]
# Wine makes a console for a program of the console subsystem started with
# none: its console server, conhost.exe, runs as long as the program does.
consoles=$(new_processes conhost.exe "$consoles_before")
check "a double-click makes no console (conhost.exe: $consoles)" [ -z "$consoles" ]
[ -n "$window" ] && xdotool windowclose "$window" 2>/dev/null
for _ in $(seq 100); do
  [ -z "$(new_processes 'brintle\.exe' "$programs_before")" ] && break
  sleep 0.1
done
check "the window's close button ends the program" \
  [ -z "$(new_processes 'brintle\.exe' "$programs_before")" ]

# ---- cmd.exe in a console.
tmux -L "$SOCKET" new-session -d -x 120 -y 50 "cd '$FOLDER' && wine cmd"
screen() { tmux -L "$SOCKET" capture-pane -p -J -S -1000 | sed 's/[[:space:]]*$//'; }
# Waits (30 s at most) until the screen's text has a line matching PATTERN.
wait_for() {
  for _ in $(seq 300); do
    screen | grep -q -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
type_line() { tmux -L "$SOCKET" send-keys -l -- "$1" && tmux -L "$SOCKET" send-keys Enter; }
wait_for '>$'

# cmd runs the next command only after the first one has ended: the help's
# last line comes before "waited".
type_line 'brintle --help & echo waited %errorlevel%'
wait_for '^waited'
# (The Windows help, which differs from Linux's in a few options, as the
# program prints it into a file.)
wine "$FOLDER/brintle.com" --help </dev/null | tr -d '\r' | sed 's/[[:space:]]*$//' | grep -v '^$' \
  >"$WORK/help.file"
screen | sed -n '/brintle --help/,/^waited/p' | sed '1d;$d' | grep -v '^$' >"$WORK/help.console"
check "--help printed in the console, then cmd went on" cmp -s "$WORK/help.file" "$WORK/help.console"
cmp -s "$WORK/help.file" "$WORK/help.console" || diff "$WORK/help.file" "$WORK/help.console" | head
check "--help's status 0" screen | grep -qx 'waited 0'

# A plain conversation typed line by line, each once the program asks.
printf 'N\n2\nsam\nI LIKE CATS.\nMY MOTHER HATES ME.\nBYE.\nq\n' >"$WORK/script"
(cd "$WORK" && "$LINUX" --plain --fast --seed 3 <script 2>/dev/null | tr -d '\r' |
  sed 's/[[:space:]]*$//' | grep -v '^$' |
  sed 's/^        in the directory .*\.$/        in the directory (the folder)./' >plain.linux)
rm -f "$WORK/SAM"
type_line 'brintle --plain --fast --seed 3 & echo ended %errorlevel%'
for answer in 'N' '2' 'sam' 'I LIKE CATS.' 'MY MOTHER HATES ME.' 'BYE.' 'q'; do
  case $answer in
    N) wait_for 'instructions (Y/N)?' ;;
    2) wait_for '^? *$' ;;
    sam) wait_for 'ENTER YOUR NAME' ;;
    q) wait_for 'Tap Q to Quit' ;;
    *) sleep 0.5 ;;
  esac
  type_line "$answer"
done
wait_for '^ended'
# (The console shows the Q typed at the last prompt, which a file does not.)
screen | sed -n '/brintle --plain/,/^ended/p' | sed '1d;$d' | grep -v '^$' |
  sed 's/^        in the directory .*\.$/        in the directory (the folder)./; $s/>>>q$/>>>/' \
    >"$WORK/plain.console"
check "the typed conversation reads as Linux's plain output, each typed line once" \
  cmp -s "$WORK/plain.linux" "$WORK/plain.console"
cmp -s "$WORK/plain.linux" "$WORK/plain.console" ||
  diff "$WORK/plain.linux" "$WORK/plain.console" | head -10
check "the conversation's status 0" screen | grep -qx 'ended 0'

type_line 'brintle --list sam & echo listed %errorlevel%'
wait_for '^listed'
check "--list printed in the console" [ "$(screen | grep -c '^1[[:space:]]*YOU LIKE CATS$')" = 1 ]
check "--list's status 0" screen | grep -qx 'listed 0'
type_line 'exit'

checks_done
