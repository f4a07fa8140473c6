#!/bin/sh
# Checks that the same source gives the same bytes:
#
#   tools/check-reproducible.sh        (or `make reproducible`)
#
# Clones the repository's committed HEAD twice, into two folders of
# different names and depths, the second's path with blanks in it, and in
# each runs `make package web windows` (the Debian package, the browser
# edition and the Windows edition), one after the other, so at two different
# times; the second also under another umask and time zone. Then the two
# .deb files, the two web folders and the Windows files (brintle.exe,
# brintle.com, the zip and the installer) must be identical, byte for
# byte. Where they differ, it shows how: with diffoscope where that is
# installed, otherwise member by member and file by file. Uncommitted
# changes are not in the clones. JOBS sets the build's parallelism; KEEP=1
# keeps the clones for a look afterwards. About four minutes with JOBS=8 on
# 15 cores (each clone builds SDL2 for Windows once).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here" rev-parse --show-toplevel)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "note: uncommitted changes in $repo are not checked, only HEAD"
fi

work=$(mktemp -d /tmp/brintle-reproducible.XXXXXX)
cleanup() {
  if [ "${KEEP:-}" = 1 ]; then echo "clones kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Both clones build this commit, even if HEAD moves on meanwhile.
revision=$(git -C "$repo" rev-parse HEAD)
one=$work/one/brintle
two="$work/the second build/in/a/deeper/folder/brintle"
started=$(date +%s)

# build CLONE UMASK TZ: clones HEAD into CLONE and builds there.
build() {
  mkdir -p "$(dirname "$1")"
  git clone -q --no-local "$repo" "$1"
  git -C "$1" checkout -q "$revision"
  echo "== make package web windows in $1 (umask $2, TZ=$3)"
  if ! (cd "$1" && umask "$2" && TZ=$3 make package web windows JOBS="$JOBS") > "$1.log" 2>&1; then
    tail -30 "$1.log"
    echo "the build in $1 failed"
    exit 1
  fi
}
build "$one" 022 UTC
build "$two" 002 Pacific/Chatham

# explain A B: what differs between two .deb files, without diffoscope.
explain_debs() {
  for side in a b; do
    mkdir -p "$work/$side/control" "$work/$side/data"
    [ "$side" = a ] && deb=$1 || deb=$2
    (cd "$work/$side" && ar x "$deb" && ar tv "$deb" > ar.list)
    tar -C "$work/$side/control" -xf "$work/$side/control.tar.gz"
    tar -C "$work/$side/data" -xf "$work/$side/data.tar.xz"
    for member in control.tar.gz data.tar.xz; do
      tar -tvf "$work/$side/$member" --full-time > "$work/$side/$member.list"
    done
  done
  for list in ar.list control.tar.gz.list data.tar.xz.list; do
    diff -u "$work/a/$list" "$work/b/$list" | sed "1,2d; s|^|  $list: |" || true
  done
  cmp "$work/a/control.tar.gz" "$work/b/control.tar.gz" 2>/dev/null |
    sed 's|^|  control.tar.gz: |' || true
  diff -rq "$work/a/control" "$work/b/control" | sed "s|$work/[ab]/||g; s|^|  |" || true
  diff -rq "$work/a/data" "$work/b/data" | sed "s|$work/[ab]/||g; s|^|  |" || true
}

failures=0
deb_one=$(ls "$one"/build-package/brintle_*.deb)
deb_two=$(ls "$two"/build-package/brintle_*.deb)
if cmp -s "$deb_one" "$deb_two"; then
  echo "ok:   $(basename "$deb_one") is the same in both ($(sha256sum < "$deb_one" | cut -c1-16))"
else
  echo "FAIL: the two $(basename "$deb_one") differ:"
  failures=$((failures + 1))
  if command -v diffoscope >/dev/null; then diffoscope "$deb_one" "$deb_two" || true; else
    explain_debs "$deb_one" "$deb_two"; fi
fi

if diff -r "$one/build-web" "$two/build-web" > "$work/web.diff" 2>&1; then
  echo "ok:   the web folders are the same in both ($(ls "$one/build-web" | wc -l) files)"
else
  echo "FAIL: the two web folders differ:"
  failures=$((failures + 1))
  if command -v diffoscope >/dev/null; then diffoscope "$one/build-web" "$two/build-web" || true
  else sed "s|$work/||g; s|^|  |" "$work/web.diff" | head -40; fi
fi

# The Windows files. Where the installers differ, their tables (msidump)
# and their files (msiextract) tell where.
for file in brintle.exe brintle.com $(cd "$one/build-windows" && ls brintle-*-windows-x86_64.zip \
  brintle-*-windows-x86_64.msi); do
  if cmp -s "$one/build-windows/$file" "$two/build-windows/$file"; then
    echo "ok:   $file is the same in both ($(sha256sum < "$one/build-windows/$file" | cut -c1-16))"
    continue
  fi
  echo "FAIL: the two $file differ:"
  failures=$((failures + 1))
  case $file in
    *.msi)
      for side in one two; do
        [ "$side" = one ] && root=$one || root=$two
        mkdir -p "$work/msi-$side/tables" "$work/msi-$side/files"
        msiinfo suminfo "$root/build-windows/$file" > "$work/msi-$side/summary" 2>&1
        msidump -d "$work/msi-$side/tables" -t "$root/build-windows/$file" >/dev/null 2>&1
        msiextract -C "$work/msi-$side/files" "$root/build-windows/$file" >/dev/null 2>&1
      done
      diff -r "$work/msi-one" "$work/msi-two" | sed "s|$work/||g; s|^|  |" | head -40 ;;
    *) cmp "$one/build-windows/$file" "$two/build-windows/$file" | sed 's|^|  |' ;;
  esac
done

echo "== $failures failed, in $(($(date +%s) - started)) s"
[ "$failures" = 0 ]
