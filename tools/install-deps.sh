#!/bin/sh
# Installs the Debian packages that are missing, with apt-get when we may
# (root, or sudo without a password), otherwise by printing the exact command
# to run.
#
#   install-deps.sh run    what building and running the program need
#   install-deps.sh test   that, and what the tests, benchmarks and fuzz
#                          replays need besides (the default)
#   install-deps.sh package  what building the Debian package needs
set -e
RUN_PACKAGES="cmake make g++ pkg-config libsdl2-dev zlib1g-dev"
# dpkg-dev: dpkg-buildflags and dpkg-shlibdeps for `make package`; the
# package's test also wants python3, desktop-file-validate, appstreamcli and
# lintian.
PACKAGE_PACKAGES="dpkg-dev"
# fortunes-min: the English sentences of the long run (tests/soak). The
# terminal screenshots (tests/screens) run xterm and tmux on a virtual X
# server, in a font with the block elements, and compare with ImageMagick;
# the window's paste test puts text on the X clipboard with xclip.
# emscripten builds the browser edition (make web), brotli and gzip compress
# its files for static servers, and its tests load it in
# headless chromium through chromium-driver and python3-selenium.
TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev fortunes-min
  $PACKAGE_PACKAGES python3 desktop-file-utils appstream lintian
  xvfb xterm tmux xdotool xclip imagemagick fonts-dejavu-core
  emscripten brotli chromium chromium-driver python3-selenium"

case "${1:-test}" in
  run) PACKAGES="$RUN_PACKAGES" ;;
  test) PACKAGES="$RUN_PACKAGES $TEST_PACKAGES" ;;
  package) PACKAGES="$RUN_PACKAGES $PACKAGE_PACKAGES" ;;
  *)
    echo "usage: $0 [run | test | package]" >&2
    exit 2
    ;;
esac

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing missing packages:$missing"
if [ "$(id -u)" = 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO="sudo -n"
else
  echo "Please run this first, then try again:"
  echo "  sudo apt-get update && sudo apt-get install -y$missing"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Another installation may hold the package system's lock: wait for it
# (up to ten minutes) instead of failing at once.
APT="apt-get -o DPkg::Lock::Timeout=600"
# A failed update (another one running) leaves the lists as they are, which
# may well be enough for the install.
$SUDO $APT update -qq || echo "apt-get update failed; installing from the package lists as they are"
$SUDO $APT install -y -qq$missing
