#!/bin/sh
# SDL2 is loaded only when a window or a sound device is first wanted, as a
# user meets it:
#  1. with the library there, a memory command (waiting for its input), plain
#     mode and the terminal under tmux (at the first question) map no window
#     library: no libSDL2, libX11, libxcb or libwayland in /proc/PID/maps;
#  2. with the library's file hidden (an empty file bound over it in a
#     private mount namespace: needs root and unshare, skipped otherwise),
#     the same three still work, and --window says in one line that SDL2 is
#     needed and ends with status 1.
# usage: sdl_when_wanted.sh BINARY
set -eu
binary=$(readlink -f "$1")
script=$(readlink -f "$0")
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
phase=${BRINTLE_SDL_PHASE:-present}
dir=$(mktemp -d)
socket="brintle-sdl-$phase-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
cd "$dir"
# No display anywhere: the automatic choice must not even look for SDL.
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER XDG_RUNTIME_DIR
export TERM=xterm-256color
failures=0
fail() { echo "FAIL ($phase): $*"; failures=$((failures + 1)); }

window_libraries() {
  grep -Eo '(libSDL2|libX11|libxcb|libwayland)[^/ ]*' "/proc/$1/maps" | sort -u | tr '\n' ' ' || true
}
check_maps() {
  libraries=$(window_libraries "$1")
  if [ -n "$libraries" ]; then fail "$2 maps $libraries"; else echo "ok ($phase): $2 maps no window library"; fi
}
# Waits up to 20 s for `$2` in what `$1` prints.
wait_for() {
  for _ in $(seq 100); do
    eval "$1" 2>/dev/null | grep -q "$2" && return 0
    sleep 0.2
  done
  return 1
}

# A memory command, held while it waits for its input.
mkfifo import.fifo
"$binary" --import sam import.fifo >import.out 2>&1 &
pid=$!
sleep 0.5
check_maps "$pid" "--import waiting for its input"
printf 'MY DOG IS BROWN.\n' >import.fifo
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "--import ended with $status: $(cat import.out)"
"$binary" --list sam | grep -q 'MY DOG IS BROWN' || fail "--list does not show the imported statement"

# Plain mode at its first question, its input kept open.
mkfifo plain.fifo
"$binary" --plain <plain.fifo >plain.out 2>&1 &
pid=$!
exec 3>plain.fifo
if wait_for "cat plain.out" 'instructions'; then
  check_maps "$pid" "plain mode at the first question"
else
  fail "plain mode shows no first question: $(cat plain.out)"
fi
exec 3>&-
wait "$pid" || true

# The terminal at its first question, under tmux.
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$dir" "exec '$binary' --terminal --fast"
if wait_for "tmux -L $socket capture-pane -p -t 0" 'instructions'; then
  check_maps "$(tmux -L "$socket" display -p -t 0 '#{pane_pid}')" "the terminal at the first question"
else
  fail "the terminal shows no first question"
fi
if [ "$phase" = hidden ]; then
  # Thinking sounds on: the speaker asks for SDL2, finds none, and the run
  # goes on silent to the name's question.
  tmux -L "$socket" send-keys -t 0 n Enter
  sleep 0.5
  tmux -L "$socket" send-keys -t 0 1 Enter
  if wait_for "tmux -L $socket capture-pane -p -t 0" 'DIGITS'; then
    echo "ok ($phase): the terminal with sounds on goes on without SDL2"
  else
    fail "the terminal with sounds on and no SDL2 stopped: $(tmux -L "$socket" capture-pane -p -t 0)"
  fi
fi
tmux -L "$socket" kill-server 2>/dev/null || true

if [ "$phase" = hidden ]; then
  status=0
  "$binary" --window >window.out 2>window.err || status=$?
  [ "$status" = 1 ] || fail "--window without SDL2 ended with $status, not 1"
  if [ "$(wc -l <window.err)" = 1 ] && grep -q '^brintle: the window needs the SDL2 library' window.err; then
    echo "ok ($phase): --window says: $(cat window.err)"
  else
    fail "--window without SDL2 said: $(cat window.err)"
  fi
  [ "$failures" = 0 ] && echo "PASS ($phase)"
  exit "$((failures > 0))"
fi

[ "$failures" = 0 ] || exit 1
echo "PASS ($phase): nothing but a window or a sound device loads SDL2"

# The same with the library's file hidden, in a mount namespace of its own.
[ "$(id -u)" = 0 ] || { echo "SKIP: hiding SDL2 needs root (a private mount namespace)"; exit 77; }
command -v unshare >/dev/null || { echo "SKIP: unshare is not installed"; exit 77; }
library=$(ldconfig -p | sed -n 's/^[[:space:]]*libSDL2-2\.0\.so\.0 (.*) => //p' | head -n 1)
[ -n "$library" ] || { echo "SKIP: no libSDL2-2.0.so.0 known to ldconfig to hide"; exit 77; }
library=$(readlink -f "$library")
: >"$dir/empty"
unshare -m true 2>/dev/null || { echo "SKIP: unshare -m is not allowed here"; exit 77; }
unshare -m sh -c 'mount --make-rprivate / && mount --bind "$1" "$2" &&
  BRINTLE_SDL_PHASE=hidden exec sh "$3" "$4"' sh "$dir/empty" "$library" "$script" "$binary"
