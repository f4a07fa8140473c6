#!/bin/sh
# Tries a built package as a user of a fresh Debian system meets it:
#
#   tools/check-package.sh build-package/brintle_VERSION-REVISION_ARCH.deb
#
# (`make package-check` builds the package and runs this.) As root, it
# makes a minimal Debian root of this machine's release with debootstrap in
# a temporary folder (about a minute, from the Debian mirror), and in it:
#   1. `apt install ./brintle_*.deb`, listing every package that pulls in;
#   2. as an ordinary user with a login shell's PATH: `brintle --version`
#      and `man 6 brintle`;
#   3. `desktop-file-validate` on the desktop entry, and a look for the icon
#      it names in the hicolor theme, in every size and as SVG;
#   4. appstreamcli, as a software centre, finding the application in the
#      metainfo the package installed, and validating it;
#   5. lintian on the package (on this machine);
#   6. `apt remove brintle`, then that none of its files is left, and that
#      installing and removing it once more leaves the root as it was.
# The man, desktop-file-validate and appstreamcli commands are the user's own tools and
# are installed before the package. MIRROR and SUITE override the mirror
# and the release; KEEP_ROOT=1 keeps the root for a look afterwards.
set -eu

deb=${1:?usage: $0 PACKAGE.deb}
[ -f "$deb" ] || { echo "$0: no such file: $deb" >&2; exit 2; }
# SDL2 is loaded by name when first wanted, so dpkg-shlibdeps cannot see
# it: the package must name it, at the version the program's table of SDL
# functions needs.
sdl_oldest=$(sed -n 's/.*kOldestVersion = "\([0-9.]*\)".*/\1/p' \
  "$(dirname "$0")/../src/devices/shared/sdl_library.h")
case ", $(dpkg-deb -f "$deb" Depends), " in
  *", libsdl2-2.0-0 (>= $sdl_oldest),"*) echo "ok:   Depends names libsdl2-2.0-0 (>= $sdl_oldest)" ;;
  *) echo "FAIL: Depends lacks libsdl2-2.0-0 (>= $sdl_oldest): $(dpkg-deb -f "$deb" Depends)"; exit 1 ;;
esac
[ "$(id -u)" = 0 ] || { echo "$0: debootstrap and chroot need root" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "$0: needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }
. /etc/os-release
SUITE=${SUITE:-$VERSION_CODENAME}
MIRROR=${MIRROR:-http://deb.debian.org/debian}

work=$(mktemp -d /var/tmp/brintle-root.XXXXXX)
root=$work/root
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  if [ "${KEEP_ROOT:-}" = 1 ]; then echo "root kept in $root"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

failures=0
pass() { echo "ok:   $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }
# Every file, link and folder of the root outside the package manager's own
# records, caches and logs, with its mode and size.
snapshot() {
  in_root find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp \
    -o -path /run -o -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache \
    -o -path /var/log -o -path /root \) -prune -o -printf '%p %M %s\n' | sort > "$1"
}

echo "== a fresh $SUITE root (debootstrap --variant=minbase)"
debootstrap --variant=minbase "$SUITE" "$root" "$MIRROR" > "$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; exit 1; }
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"
name=$(basename "$deb")
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends man-db desktop-file-utils appstream \
  > "$work/tools.log" 2>&1 || { cat "$work/tools.log"; exit 1; }
in_root useradd --create-home --shell /bin/sh user

echo "== apt install ./$name"
bare=$(in_root sh -c "cd /tmp && apt-get install -s --no-install-recommends ./$name" 2>/dev/null |
  grep -c '^Inst ' || true)
in_root sh -c "cd /tmp && apt install -y ./$name" > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
new=$(sed -n '/^The following NEW packages will be installed:/,/^[^ ]/p' "$work/install.log" |
  sed '1d;$d' | tr -s ' \n' '\n\n' | sed '/^$/d')
echo "installed $(echo "$new" | wc -l) packages ($bare without the Recommends of the libraries):" $new
depends=$(dpkg-deb -f "$deb" Depends)
echo "brintle Depends: $depends"
echo "brintle Recommends: $(dpkg-deb -f "$deb" Recommends)"

echo "== as an ordinary user"
version=$(in_root su - user -c 'brintle --version' 2>&1) || true
echo "$version" | sed 's/^/  /'
want=$(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')
case "$version" in
  *"$want"*) pass "brintle --version names $want" ;;
  *) fail "brintle --version does not name $want" ;;
esac
if in_root su - user -c 'echo "$PATH"' | grep -q '/usr/games'; then
  pass "the user's PATH has /usr/games"
else
  fail "the user's PATH lacks /usr/games"
fi
page=$(in_root su - user -c 'MANPAGER=cat MANWIDTH=80 man 6 brintle' 2>&1) || true
echo "$page" | head -8 | sed 's/^/  /'
case "$page" in
  BRINTLE\(6\)*) pass "man 6 brintle shows the manual page" ;;
  *) fail "man 6 brintle" ;;
esac

echo "== desktop entry and icon"
entry=/usr/share/applications/io.github.brintle.brintle.desktop
if in_root desktop-file-validate "$entry"; then pass "desktop-file-validate $entry"; else
  fail "desktop-file-validate $entry"; fi
icon=$(sed -n 's/^Icon=//p' "$root$entry")
missing=""
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
  [ -f "$root/usr/share/icons/hicolor/$size/apps/$icon.png" ] || missing="$missing $size"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || missing="$missing scalable"
if [ -n "$icon" ] && [ -z "$missing" ]; then
  pass "Icon=$icon is installed in hicolor: 16 to 256 and scalable"
else
  fail "Icon=$icon missing in:$missing"
fi

echo "== software centres"
id=$(basename "$entry" .desktop)
in_root appstreamcli refresh-cache --force > "$work/appstream.log" 2>&1 || true
if in_root appstreamcli get "$id" 2>&1 | grep -q "Identifier: $id"; then
  pass "appstreamcli get $id finds it"
else
  fail "appstreamcli get $id"; cat "$work/appstream.log"
fi
findings=$(in_root appstreamcli validate --pedantic --no-net "/usr/share/metainfo/$id.metainfo.xml" 2>&1 |
  grep -v -e '^ *$' -e 'Validation was successful' || true)
if [ -z "$findings" ]; then pass "appstreamcli validate --pedantic: nothing found"; else
  fail "appstreamcli validate --pedantic:"; echo "$findings"; fi

echo "== lintian"
if command -v lintian >/dev/null; then
  if lintian --fail-on error "$deb" 2>/dev/null; then pass "lintian: no error"; else
    fail "lintian found errors"; fi
else
  fail "lintian is not installed on this machine"
fi

echo "== apt remove brintle"
in_root dpkg -L brintle > "$work/files"
in_root apt remove -y brintle > "$work/remove.log" 2>&1 || { cat "$work/remove.log"; exit 1; }
left=""
while read -r f; do
  # Folders that other packages share (/usr/share, /usr/games) stay.
  if [ -d "$root$f" ] && [ ! -L "$root$f" ]; then
    in_root dpkg-query -S "$f" > /dev/null 2>&1 || left="$left $f"
  elif [ -e "$root$f" ] || [ -L "$root$f" ]; then
    left="$left $f"
  fi
done < "$work/files"
if [ -z "$left" ]; then pass "no file of the package is left"; else fail "left:$left"; fi
status=$(in_root dpkg-query -W -f='${db:Status-Abbrev}' brintle 2>/dev/null || true)
case "$status" in
  rc*) fail "dpkg keeps configuration files of brintle (status $status)" ;;
  *) pass "dpkg keeps nothing of brintle (status '${status:-not known}')" ;;
esac
snapshot "$work/before"
in_root sh -c "cd /tmp && apt install -y ./$name && apt remove -y brintle" > "$work/again.log" 2>&1 ||
  { cat "$work/again.log"; exit 1; }
snapshot "$work/after"
if cmp -s "$work/before" "$work/after"; then
  pass "installing and removing it again leaves the root as it was"
else
  fail "the root changed:"; diff "$work/before" "$work/after" | head -20
fi

echo "== $failures failed"
[ "$failures" = 0 ]
