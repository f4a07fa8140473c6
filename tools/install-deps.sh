#!/bin/sh
# Installs the Debian packages that are missing, with apt-get when we may
# (root, or sudo without a password), otherwise by printing the exact command
# to run.
#
#   install-deps.sh run    what building and running the program need
#   install-deps.sh test   that, and what the tests, benchmarks and fuzz
#                          replays need besides (the default)
#   install-deps.sh package  what building the Debian package needs
#   install-deps.sh windows  what cross-building the Windows edition and
#                          testing it under wine need, with a source entry
#                          for apt-get source (SDL2 is built from Debian's
#                          own source package)
set -e
RUN_PACKAGES="cmake make g++ pkg-config libsdl2-dev zlib1g-dev"
# dpkg-dev: dpkg-buildflags and dpkg-shlibdeps for `make package`; the
# package's test also wants python3, desktop-file-validate, appstreamcli and
# lintian.
PACKAGE_PACKAGES="dpkg-dev"
# fortunes-min: the English sentences of the long run (tests/soak). The
# terminal screenshots (tests/screens) run xterm and tmux on a virtual X
# server, in a font with the block elements, and compare with ImageMagick;
# the window's paste test puts text on the X clipboard with xclip; the
# terminal's suspend test reads xterm's title with xprop (x11-utils); the
# window's tests run it under openbox and without a window manager, read it
# with x11-utils' xprop and xwininfo, and give it a desktop setting through
# xsettingsd.
# emscripten builds the browser edition (make web), brotli and gzip compress
# its files for static servers, and its tests load it in
# headless chromium through chromium-driver and python3-selenium. git clones
# the checkout for the test of the build in a path with blanks; exfatprogs
# and exfat-fuse make and mount the case-insensitive file system that the
# statement files' test of rewrites runs on.
# clang-format and clang-tidy (14 on Debian 12) check the format and lint
# the sources (tools/lint.sh, the format and tidy tests).
TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev fortunes-min
  $PACKAGE_PACKAGES python3 desktop-file-utils appstream lintian
  xvfb xterm tmux xdotool xclip x11-utils imagemagick fonts-dejavu-core openbox xsettingsd
  emscripten brotli chromium chromium-driver python3-selenium
  git exfatprogs exfat-fuse clang-format clang-tidy"

# The Windows edition: Debian's mingw-w64 cross compiler (the posix thread
# model, for std::thread) and its zlib, wine64 to run what it builds, zip for
# the archive; dpkg-dev unpacks the SDL2 source package; googletest is
# GoogleTest's source, built for the tests under wine; xvfb, xdotool and
# imagemagick drive and look at the window's test, tmux holds the console
# of the command prompt's; wixl builds the installer and msitools reads it
# back (msiinfo, msidump, msiextract); python3 reads the programs'
# resources.
WINDOWS_PACKAGES="cmake make pkg-config g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine
  zip dpkg-dev googletest xvfb xdotool imagemagick tmux wixl msitools python3"

# axe-core, the accessibility checker the browser edition's tests run in the
# page, from npm (Debian has no package of it), pinned, into a folder of its
# own; npm from Debian's package where no node of another origin brought one.
AXE_VERSION=4.14.1
AXE_PREFIX=/usr/local/lib/brintle-npm
AXE_SCRIPT=$AXE_PREFIX/node_modules/axe-core/axe.min.js
need_axe() {
  [ "${1:-test}" = test ] || return 1
  ! grep -qs "\"version\": \"$AXE_VERSION\"" "$AXE_PREFIX/node_modules/axe-core/package.json"
}
install_axe() {
  echo "Installing axe-core $AXE_VERSION from npm into $AXE_PREFIX"
  $SUDO mkdir -p "$AXE_PREFIX"
  $SUDO npm install --prefix "$AXE_PREFIX" --no-save --no-audit --no-fund --loglevel=error \
    "axe-core@$AXE_VERSION" >/dev/null
}

case "${1:-test}" in
  run) PACKAGES="$RUN_PACKAGES" ;;
  test)
    PACKAGES="$RUN_PACKAGES $TEST_PACKAGES"
    command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES npm"
    ;;
  package) PACKAGES="$RUN_PACKAGES $PACKAGE_PACKAGES" ;;
  windows) PACKAGES="$WINDOWS_PACKAGES" ;;
  *)
    echo "usage: $0 [run | test | package | windows]" >&2
    exit 2
    ;;
esac

# A Debian source entry beside each binary one, so that apt-get source finds
# libsdl2: written once, as a file of our own, from the system's own entries.
DEB822=/etc/apt/sources.list.d/debian.sources
if [ -e "$DEB822" ]; then
  SOURCE_LIST=/etc/apt/sources.list.d/brintle-deb-src.sources
else
  SOURCE_LIST=/etc/apt/sources.list.d/brintle-deb-src.list
fi
need_source_entry() {
  [ "${1:-test}" = windows ] || return 1
  ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/
}

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
add_source=""
need_source_entry "$1" && add_source=yes
add_axe=""
need_axe "$1" && add_axe=yes
[ -z "$missing" ] && [ -z "$add_source" ] && [ -z "$add_axe" ] && exit 0

[ -n "$missing" ] && echo "Installing missing packages:$missing"
if [ "$(id -u)" = 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO="sudo -n"
else
  echo "Please run this first, then try again:"
  [ -n "$add_source" ] && echo "  (add a deb-src entry for Debian's main archive to the apt sources)"
  if [ -n "$missing" ]; then
    echo "  sudo apt-get update && sudo apt-get install -y$missing"
  fi
  if [ -n "$add_axe" ]; then
    echo "  sudo npm install --prefix $AXE_PREFIX axe-core@$AXE_VERSION"
  fi
  exit 1
fi
if [ -n "$add_source" ]; then
  # The deb822 entries of debian.sources, or the one-line entries of
  # sources.list, each repeated as deb-src.
  { if [ -e "$DEB822" ]; then
      sed 's/^Types: deb$/Types: deb-src/' "$DEB822"
    else
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /'
    fi; } | $SUDO sh -c "cat > $SOURCE_LIST.tmp && mv $SOURCE_LIST.tmp $SOURCE_LIST"
fi
export DEBIAN_FRONTEND=noninteractive
# Another installation may hold the package system's lock: wait for it
# (up to ten minutes) instead of failing at once.
APT="apt-get -o DPkg::Lock::Timeout=600"
if [ -n "$missing" ] || [ -n "$add_source" ]; then
  # A failed update (another one running) leaves the lists as they are,
  # which may well be enough for the install.
  $SUDO $APT update -qq || echo "apt-get update failed; installing from the package lists as they are"
fi
if [ -n "$missing" ]; then
  $SUDO $APT install -y -qq$missing
fi
if [ -n "$add_axe" ]; then
  install_axe
fi
