#!/bin/sh
# Cross-builds SDL2 for Windows from Debian's own source package, once, into
# a folder of the Windows build: the static library, its headers and its
# pkg-config file under PREFIX, and the licences of what the program links
# in. A second call finds them made and returns at once. (zlib for Windows
# is Debian's libz-mingw-w64-dev.)
#
#   build-sdl2-windows.sh BUILD_DIR
#
# The source comes from `apt-get source` (tools/install-deps.sh windows adds
# the source entry it needs); configure runs with the mingw-w64 cross
# compiler's host name. SDL's own sdl2-config gives wrong static flags on
# Debian, so the build reads pkg-config's (see cmake/Windows.cmake).
#
# SDL's install rules split a path at its blanks: it is configured for a
# prefix without any and installed into a staging folder of its own under
# /tmp, then copied into PREFIX, where its pkg-config file finds itself
# (${pcfiledir}), so that a checkout whose path holds a blank builds too.
set -e
BUILD_DIR=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
HOST=x86_64-w64-mingw32
PREFIX="$BUILD_DIR/sdl2"
WORK="$BUILD_DIR/sources"
JOBS=${JOBS:-4}

[ -e "$PREFIX/lib/libSDL2.a" ] && [ -e "$PREFIX/lib/pkgconfig/sdl2.pc" ] &&
  [ -e "$PREFIX/THIRD-PARTY.txt" ] && exit 0

# Unpacks Debian's source of PACKAGE into $WORK/PACKAGE. The newest version
# the lists name first; one whose files the archive no longer has (a
# security update's source moved on) gives way to the next.
fetch_source() {
  mkdir -p "$WORK/$1.download"
  cd "$WORK/$1.download"
  for version in "" $(apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -r -V); do
    rm -f ./*.dsc
    # As root, apt-get source downloads without its sandbox user; that
    # warning says nothing about the download itself.
    if apt-get source --download-only -qq "$1${version:+=$version}" >download.log 2>&1; then
      dpkg-source --no-check -x ./*.dsc "$WORK/$1" >unpack.log 2>&1 || { cat unpack.log >&2; exit 1; }
      return 0
    fi
  done
  cat download.log >&2
  echo "apt-get source $1 failed: run 'sh tools/install-deps.sh windows' (it adds the source entry)" >&2
  exit 1
}

# Runs a build step with its output in LOG, shown only when it fails.
quietly() {
  log=$1
  shift
  "$@" >"$log" 2>&1 || { tail -30 "$log" >&2; exit 1; }
}

echo "Building SDL2 for Windows from Debian's source package (about a minute, once)"
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK"

fetch_source libsdl2
cd "$WORK/libsdl2"
# No shared library, so the .exe needs nothing but system DLLs.
STAGED_PREFIX=/brintle-sdl2
quietly "$WORK/configure.log" ./configure --host=$HOST --prefix=$STAGED_PREFIX \
  --disable-shared --enable-static
quietly "$WORK/make.log" make -j "$JOBS"
stage=$(mktemp -d /tmp/brintle-sdl2.XXXXXX)
trap 'rm -rf "$stage"' EXIT
quietly "$WORK/install.log" make install DESTDIR="$stage"
mkdir -p "$PREFIX"
cp -R "$stage$STAGED_PREFIX/." "$PREFIX"
sed -i 's|^prefix=.*|prefix=${pcfiledir}/../..|' "$PREFIX/lib/pkgconfig/sdl2.pc"

# The licences of what is linked into the program, for the zip: SDL2's,
# zlib's, and the mingw-w64 runtime's (its thread library is linked in).
{
  echo "Brintle for Windows links these libraries into brintle.exe."
  for part in "SDL2:$WORK/libsdl2/LICENSE.txt" "zlib:/usr/share/doc/libz-mingw-w64-dev/copyright" \
    "The mingw-w64 runtime:/usr/share/doc/mingw-w64-common/copyright"; do
    echo
    echo "==== ${part%%:*}"
    echo
    cat "${part#*:}"
  done
} >"$PREFIX/THIRD-PARTY.txt"

# The sources are not needed again; the prefix is what the build reads.
cd "$BUILD_DIR"
rm -rf "$WORK"
echo "SDL2 for Windows is in $PREFIX"
