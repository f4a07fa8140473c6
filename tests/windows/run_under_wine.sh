#!/bin/sh
# The Windows edition's tests under wine, as one step of the Linux suite:
# the tests of its build folder (ctest there runs each program under wine),
# the programs' resources (pe_resources.py), the end-to-end comparison with
# the Linux program (same_as_linux.sh), the names, folders and inputs a
# user gives (faults_under_wine.sh), the window's test on a virtual X
# server (window_under_wine.sh), at 150 % (dpi_under_wine.sh) and calm where
# Windows' animations are off (calm_under_wine.sh), the ways it is started
# (console_under_wine.sh) and the installer (installer_under_wine.sh).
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

# The programs' resources, read from the files (no wine needed): the
# manifest where Windows applies it, and the version Linux's program has.
status=0
version=$("$LINUX_BRINTLE" --version | sed -n '1s/^brintle //p')
python3 "$HERE/pe_resources.py" check "$version" "$WINDOWS_BUILD/brintle.exe" \
  "$WINDOWS_BUILD/brintle.com" </dev/null || status=1

command -v wine >/dev/null 2>&1 || {
  echo "wine is not installed (make windows installs it)"
  [ "$status" = 0 ] && exit 77
  exit 1
}

export WINEPREFIX="$WINDOWS_BUILD/wine" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers asked for when the prefix is made, and no
# menu entries of its programs made on this desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
# A virtual X server of our own for the window's test, started before wine,
# whose desktop process takes the display it finds at start.
unset DISPLAY WAYLAND_DISPLAY
xvfb_pid=""
stop() {
  wineserver -k >/dev/null 2>&1 </dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -f "$display_file"
}
display_file=$(mktemp)
trap stop EXIT
trap 'exit 1' INT TERM
if command -v Xvfb >/dev/null 2>&1; then
  # The server picks a free display number and tells it.
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 300); do [ -s "$display_file" ] && break; sleep 0.1; done
  [ -s "$display_file" ] && export DISPLAY=":$(cat "$display_file")"
fi

wineserver -p >/dev/null 2>&1 </dev/null
wine wineboot >/dev/null 2>&1 </dev/null

ctest --test-dir "$WINDOWS_BUILD" -j 4 --output-on-failure </dev/null || status=1
sh "$HERE/same_as_linux.sh" "$WINDOWS_BUILD/brintle.exe" "$LINUX_BRINTLE" </dev/null || status=1
sh "$HERE/faults_under_wine.sh" "$WINDOWS_BUILD/brintle.exe" "$LINUX_BRINTLE" </dev/null || status=1
for script in window_under_wine.sh dpi_under_wine.sh calm_under_wine.sh \
  console_under_wine.sh installer_under_wine.sh; do
  case $script in
    window_under_wine.sh | dpi_under_wine.sh)
      sh "$HERE/$script" "$WINDOWS_BUILD/brintle.exe" "$LINUX_BRINTLE" </dev/null ;;
    calm_under_wine.sh) sh "$HERE/$script" "$WINDOWS_BUILD" </dev/null ;;
    *) sh "$HERE/$script" "$WINDOWS_BUILD" "$LINUX_BRINTLE" </dev/null ;;
  esac
  case $? in
    0 | 77) ;;
    *) status=1 ;;
  esac
done
exit $status
