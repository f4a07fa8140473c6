#!/bin/sh
# The Windows edition's tests under wine, as one step of the Linux suite:
# the tests of its build folder (ctest there runs each program under wine)
# and the end-to-end comparison with the Linux program (same_as_linux.sh).
#
#   run_under_wine.sh WINDOWS_BUILD LINUX_BRINTLE
#
# Skipped (77) where the Windows edition is not built or wine is missing.
# wine's prefix lives in the build folder, made on the first run. Its server
# and service processes are started first with their output to /dev/null:
# started by a test, they would hold the test's output open, and ctest would
# wait for them forever. The server is stopped again on every way out.
set -u
WINDOWS_BUILD=$(cd "${1:?usage: $0 WINDOWS_BUILD LINUX_BRINTLE}" 2>/dev/null && pwd) || {
  echo "no Windows build in $1 (make windows)"
  exit 77
}
LINUX_BRINTLE=${2:?usage: $0 WINDOWS_BUILD LINUX_BRINTLE}
HERE=$(cd "$(dirname "$0")" && pwd)
[ -x "$WINDOWS_BUILD/brintle.exe" ] || { echo "no brintle.exe in $WINDOWS_BUILD (make windows)"; exit 77; }
command -v wine >/dev/null 2>&1 || { echo "wine is not installed (make windows installs it)"; exit 77; }

export WINEPREFIX="$WINDOWS_BUILD/wine" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers asked for when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The window's test brings its own display; these need none.
unset DISPLAY WAYLAND_DISPLAY

wineserver -p >/dev/null 2>&1 </dev/null
trap 'wineserver -k >/dev/null 2>&1 </dev/null' EXIT INT TERM
wine wineboot >/dev/null 2>&1 </dev/null

status=0
ctest --test-dir "$WINDOWS_BUILD" -j 4 --output-on-failure </dev/null || status=1
sh "$HERE/same_as_linux.sh" "$WINDOWS_BUILD/brintle.exe" "$LINUX_BRINTLE" </dev/null || status=1
exit $status
