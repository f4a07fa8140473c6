#!/bin/sh
# The window on a display scaled to 150 % (LogPixels 144 in wine's
# registry, as Windows' display settings set it), run by run_under_wine.sh
# on its virtual X server: the program, aware of each monitor's DPI by its
# manifest, takes its size from the display's real pixels, by the rule the
# Linux window follows, rather than being shown as a bitmap stretched by
# the system: the same size as at 100 %. (Wine stretches no window of a
# program unaware of DPI either, so this shows the size the program picks,
# not a stretch it avoids.)
#
#   dpi_under_wine.sh BRINTLE_EXE LINUX_BRINTLE
set -u
EXE=$(realpath "${1:?usage: $0 BRINTLE_EXE LINUX_BRINTLE}")
LINUX=$(realpath "${2:?usage: $0 BRINTLE_EXE LINUX_BRINTLE}")
command -v xdotool >/dev/null 2>&1 || { echo "SKIP: xdotool is not installed"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no X display"; exit 77; }
WORK=$(mktemp -d)
KEY='HKCU\Control Panel\Desktop'
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  wine reg delete "$KEY" /v LogPixels /f >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
export SDL_AUDIODRIVER=dummy

# The size WIDTHxHEIGHT of the first window of class CLASS (a minute at most).
size_of() {
  for _ in $(seq 600); do
    found=$(xdotool search --onlyvisible --classname "^$1\$" 2>/dev/null | head -n 1)
    if [ -n "$found" ]; then
      # Once framed: the window fits itself to the borders it then has.
      sleep 2
      xdotool getwindowgeometry "$found" | sed -n 's/^ *Geometry: //p'
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The size the window takes at 100 %, from the display's pixels and the
# borders Windows draws (which the Linux window, under no window manager,
# does not have).
mkdir "$WORK/plain" && cp "$EXE" "$WORK/plain/brintle-plain.exe"
(cd "$WORK/plain" && exec wine brintle-plain.exe --window --fast >/dev/null 2>&1) &
pids="$pids $!"
linux_size=$(size_of brintle-plain.exe) || { echo "FAILED: no window under wine at 100 %"; exit 1; }
kill $pids 2>/dev/null
pids=""
sleep 1

wine reg add "$KEY" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
mkdir "$WORK/dpi" && cp "$EXE" "$WORK/dpi/brintle-dpi.exe"
(cd "$WORK/dpi" && exec wine brintle-dpi.exe --window --fast >/dev/null 2>&1) &
pids="$pids $!"
windows_size=$(size_of brintle-dpi.exe) || { echo "FAILED: no window under wine"; exit 1; }
if [ "$windows_size" != "$linux_size" ]; then
  echo "FAILED: at 150 % the window is $windows_size; the display's pixels give $linux_size, as at 100 %"
  exit 1
fi
echo "at 150 % (LogPixels 144) the window is $windows_size, as the display's pixels give (as at 100 %)"
