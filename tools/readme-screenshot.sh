#!/bin/sh
# The README's screenshot: the real program's window during the start-up
# animation, as bench/window_shots holds it (a fixed seed, scripted
# answers, the same picture every run), on a virtual X server of a
# laptop's 1366 x 768, the window alone:
#
#   tools/readme-screenshot.sh BUILD_DIR OUT.png     (or `make screenshot`)
#
# Needs Xvfb, xdotool and ImageMagick's import (tools/install-deps.sh test
# installs them). Writes OUT.png whole or not at all.
set -eu

build=${1:?usage: $0 BUILD_DIR OUT.png}
out=${2:?usage: $0 BUILD_DIR OUT.png}
shots=$(cd "$build" && pwd)/bench/window_shots
[ -x "$shots" ] || { echo "$0: no $shots (make build makes it)" >&2; exit 1; }
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$0: needs $tool (sh tools/install-deps.sh test)" >&2
    exit 1; }
done

work=$(mktemp -d /tmp/brintle-screenshot.XXXXXX)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# A server of its own, on the number it picks; waited for until it takes
# clients.
Xvfb -displayfd 5 -screen 0 1366x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
pids="$pids $!"
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY
for _ in $(seq 300); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# The program, held on its picture, in a scratch folder (it stores the
# scripted statement there) and silent.
(cd "$work" && SDL_AUDIODRIVER=dummy exec "$shots" startup >"$work/ready" 2>"$work/shots.log") &
pids="$pids $!"
for _ in $(seq 300); do grep -q ready "$work/ready" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/ready" || { cat "$work/shots.log" >&2; echo "$0: no picture" >&2; exit 1; }
window=$(xdotool search --onlyvisible --name '^Brintle' | head -n 1)
[ -n "$window" ] || { echo "$0: no window" >&2; exit 1; }
# The PNG without a time stamp of its own, so that the same picture gives
# the same bytes.
import -window "$window" -define png:exclude-chunks=date,time +set date:create \
  +set date:modify "$work/shot.png"
cp "$work/shot.png" "$out.new"
mv "$out.new" "$out"
echo "$out: $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
