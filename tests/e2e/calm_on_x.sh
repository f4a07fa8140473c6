#!/bin/sh
# The desktop's wish for less motion, as an X desktop publishes it through
# its settings manager (xsettingsd, Gtk/EnableAnimations), makes the window
# calm: through a celebration the background stays black. --no-calm decides
# over it, and so does the setting turned the other way. Each run's
# screenshots of the window's bottom right pixel (a blank cell of the text
# window) are sampled through the show.
#
#   calm_on_x.sh PROGRAM
set -eu
binary=$1
for tool in Xvfb xdotool import convert xsettingsd; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$(dirname "$0")/x_display.sh"
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# waitFor TEXT: until the run's log has a line with TEXT (up to 30 s).
waitFor() {
  for _ in $(seq 300); do
    grep -qF "$1" "$dir/talk.log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the log never showed '$1':"
  cat "$dir/talk.log" "$dir/run.log" 2>/dev/null
  return 1
}

# stop: ends the processes of a run.
stop() {
  kill $pids 2>/dev/null || true
  wait $pids 2>/dev/null || true
  pids=""
}

# colours ANIMATIONS ARGS...: with Gtk/EnableAnimations set to ANIMATIONS,
# the program's run with ARGS up to a celebration; $lit is how many of the
# samples of the pixel taken through the show were not black, empty when
# the run did not get there.
colours() {
  lit=""
  animations=$1
  shift
  startDisplay 1366x768
  printf 'Gtk/EnableAnimations %s\n' "$animations" >"$dir/xsettingsd.conf"
  xsettingsd -c "$dir/xsettingsd.conf" >"$dir/xsettingsd.log" 2>&1 &
  pids="$pids $!"
  for _ in $(seq 100); do
    grep -q 'Took ownership' "$dir/xsettingsd.log" && break
    sleep 0.1
  done
  rm -f "$dir/talk.log" "$dir/SAM"
  (cd "$dir" && SDL_AUDIODRIVER=dummy exec "$binary" --window --seed 7 --log "$dir/talk.log" "$@" \
    >"$dir/run.log" 2>&1) &
  program=$!
  pids="$pids $program"
  findWindow
  if [ -z "$window" ]; then
    echo "no window"
    cat "$dir/run.log"
    stop
    return
  fi
  xdotool type --window "$window" n
  xdotool key --window "$window" Return
  waitFor "(Y/N)? n" || { stop; return; }
  xdotool type --window "$window" 2
  xdotool key --window "$window" Return
  waitFor "Ready to" || { stop; return; }
  sleep 1
  xdotool type --window "$window" sam
  xdotool key --window "$window" Return
  waitFor "BEGIN WITH." || { stop; return; }
  sleep 0.5
  xdotool type --window "$window" "I LOVE YOU."
  xdotool key --window "$window" Return
  shown=0
  for _ in $(seq 40); do
    import -window "$window" "$dir/shot.png"
    pixel=$(convert "$dir/shot.png" -format '%[pixel:p{955,715}]' info:)
    case "$pixel" in
      "srgb(0,0,0)" | black) ;;
      *) shown=$((shown + 1)) ;;
    esac
    grep -qF "WOWZY ZOWZY!" "$dir/talk.log" && break
  done
  waitFor "WOWZY ZOWZY!" && lit=$shown
  stop
}

colours 0
[ "$lit" = 0 ] || fail "with the desktop's animations off, the background flashed (${lit:-no show})"
colours 0 --no-calm
[ "${lit:-0}" -gt 0 ] || fail "with --no-calm the background never flashed (${lit:-no show})"
colours 1
[ "${lit:-0}" -gt 0 ] || fail "with the desktop's animations on the background never flashed (${lit:-no show})"
[ "$status" -eq 0 ] && echo "calm follows the desktop's animations setting, and --no-calm decides over it"
exit $status
