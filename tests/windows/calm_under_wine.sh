#!/bin/sh
# Windows' wish for less motion ("show animations in Windows" turned off,
# SPI_SETCLIENTAREAANIMATION) makes the window calm, under wine on the
# virtual X server of DISPLAY (run_under_wine.sh starts one): through a
# celebration the background stays black. --no-calm decides over it, and
# so does the setting turned back on. Each run's screenshots of the
# window's bottom right pixel (a blank cell of the text window) are sampled
# through the show.
#
# client_area_animation.exe, built beside the tests, sets the value as
# Windows' settings do (saved for the user, announced to the programs
# running). Wine keeps it in its registry, as one bit of UserPreferencesMask
# under HKCU\Control Panel\Desktop, so that each program started later
# reads it; the user's own value is put back on every way out.
#
#   calm_under_wine.sh WINDOWS_BUILD
set -u
BUILD=$(realpath "${1:?usage: $0 WINDOWS_BUILD}")
EXE=$BUILD/brintle.exe
SETTING=$BUILD/tests/windows/client_area_animation.exe
for tool in xdotool import convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "SKIPPED: no X display"; exit 77; }
[ -f "$SETTING" ] || { echo "FAILED: no $SETTING (make windows)"; exit 1; }

# setting [on|off]: the animations setting as the system gives it (after
# turning it on or off), "on" or "off"; empty where wine did not give it.
setting() {
  wine "$SETTING" "$@" </dev/null 2>/dev/null | tr -d '\r'
}

WORK=$(mktemp -d)
pids=""
users=$(setting)
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  [ -n "$users" ] && setting "$users" >/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
case $users in
  on | off) ;;
  *)
    echo "SKIPPED: wine gives no value for SPI_GETCLIENTAREAANIMATION"
    exit 77
    ;;
esac
# Kept where a program started later reads it, not in the helper alone.
setting off >/dev/null
if [ "$(setting)" != off ]; then
  echo "SKIPPED: wine does not keep SPI_SETCLIENTAREAANIMATION's value for the next program"
  exit 77
fi
export SDL_AUDIODRIVER=dummy
status=0
fail() {
  echo "FAILED: $*"
  status=1
}

# waitFor TEXT: until the run's log has a line with TEXT (up to 30 s).
waitFor() {
  for _ in $(seq 300); do
    grep -qF "$1" "$WORK/talk.log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the log never showed '$1':"
  cat "$WORK/talk.log" "$WORK/run.log" 2>/dev/null
  return 1
}

# stop: ends the run's program, and waits for its window to go (the next
# run's is found by its class).
stop() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  wait $pids 2>/dev/null
  pids=""
  for _ in $(seq 100); do
    xdotool search --onlyvisible --classname '^brintle.exe$' >/dev/null 2>&1 || break
    sleep 0.1
  done
}

# answer LINE: LINE typed into the focused window, and Enter.
answer() {
  xdotool type --delay 30 "$1"
  xdotool key Return
}

# colours ANIMATIONS ARGS...: with the animations setting ANIMATIONS (on or
# off), the program's run with ARGS up to a celebration; $lit is how many
# of the $samples samples of the pixel taken through the show were not
# black, empty when the run did not get there.
colours() {
  lit=""
  setting "$1" >/dev/null
  shift
  rm -f "$WORK/talk.log" "$WORK/SAM"
  (cd "$WORK" && exec wine "$EXE" --window --seed 7 --log talk.log "$@" >run.log 2>&1) &
  pids=$!
  window=""
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --classname '^brintle.exe$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "no window under wine"
    cat "$WORK/run.log"
    stop
    return
  fi
  # The first question on screen (a pixel that is not black) before the
  # first key.
  asked=""
  for _ in $(seq 300); do
    import -window "$window" "$WORK/shot.png" 2>/dev/null
    [ "$(convert "$WORK/shot.png" -format '%[max]' info: 2>/dev/null)" != 0 ] && { asked=1; break; }
    sleep 0.1
  done
  [ -n "$asked" ] || { echo "the first question never showed"; stop; return; }
  xdotool windowfocus --sync "$window" 2>/dev/null
  answer n
  waitFor "(Y/N)? n" || { stop; return; }
  answer 2
  waitFor "Ready to" || { stop; return; }
  sleep 1
  answer sam
  waitFor "BEGIN WITH." || { stop; return; }
  sleep 0.5
  answer "I LOVE YOU."
  shown=0
  samples=0
  for _ in $(seq 40); do
    samples=$((samples + 1))
    import -window "$window" "$WORK/shot.png" 2>/dev/null
    pixel=$(convert "$WORK/shot.png" -format '%[pixel:p{w-5,h-5}]' info: 2>/dev/null)
    case "$pixel" in
      "srgb(0,0,0)" | black) ;;
      *) shown=$((shown + 1)) ;;
    esac
    grep -qF "WOWZY ZOWZY!" "$WORK/talk.log" && break
  done
  waitFor "WOWZY ZOWZY!" && lit=$shown
  stop
}

colours off
[ "$lit" = 0 ] || fail "with Windows' animations off, the background flashed (${lit:-no show})"
calm="$lit of $samples"
colours off --no-calm
[ "${lit:-0}" -gt 0 ] || fail "with --no-calm the background never flashed (${lit:-no show})"
overruled="$lit of $samples"
colours on
[ "${lit:-0}" -gt 0 ] || fail "with Windows' animations on the background never flashed (${lit:-no show})"
[ "$status" -eq 0 ] && echo "calm follows Windows' animations setting (lit samples: $calm with it" \
  "off, $overruled with --no-calm, $lit of $samples with it on)"
exit $status
