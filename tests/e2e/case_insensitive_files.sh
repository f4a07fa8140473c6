#!/bin/sh
# The statement files on a real file system that takes capitals and small
# letters for the same (exFAT, as on a USB stick): no command and no
# conversation under one name removes, renames or writes another name's
# statement file. SAM.NEW's file is what a lookup of "SAM.new" finds there,
# and "SAM.new" was the temporary name of earlier versions' rewrites.
#
# usage: case_insensitive_files.sh BRINTLE
# Needs root (losetup, mount), mkfs.exfat (exfatprogs) and mount.exfat-fuse
# (exfat-fuse, which mounts a loop device, not an image file). A step that
# cannot be taken here says which and ends with status 77: skipped.
set -u
BRINTLE=$(cd "$(dirname "${1:?usage: $0 BRINTLE}")" && pwd)/$(basename "$1")
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

for tool in mkfs.exfat mount.exfat-fuse losetup; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (tools/install-deps.sh test)"
done
[ "$(id -u)" = 0 ] || skip "not root: a loop device cannot be attached"

WORK=$(mktemp -d) || skip "no temporary directory"
DEVICE=""
MOUNTED=""
cleanup() {
  cd /
  if [ -n "$MOUNTED" ]; then
    umount "$WORK/mnt" 2>/dev/null || fusermount -u "$WORK/mnt" 2>/dev/null
  fi
  [ -n "$DEVICE" ] && losetup -d "$DEVICE" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

truncate -s 16M "$WORK/image" || skip "no room for the image"
mkfs.exfat "$WORK/image" >"$WORK/mkfs.log" 2>&1 || skip "mkfs.exfat failed: $(tail -1 "$WORK/mkfs.log")"
DEVICE=$(losetup -f --show "$WORK/image" 2>"$WORK/losetup.log") ||
  { DEVICE=""; skip "losetup -f --show failed: $(tail -1 "$WORK/losetup.log")"; }
mkdir "$WORK/mnt"
mount.exfat-fuse "$DEVICE" "$WORK/mnt" >"$WORK/mount.log" 2>&1 ||
  skip "mount.exfat-fuse $DEVICE failed: $(tail -1 "$WORK/mount.log")"
MOUNTED=yes
D="$WORK/mnt/D"
mkdir "$D" || fail "no directory on the exFAT file system"
# The file system must really take capitals and small letters for the same.
: >"$D/Probe"
[ -e "$D/PROBE" ] || skip "the mounted file system tells capitals from small letters"
rm -f "$D/Probe"

# Each name's own statements, as the run leaves them, must be the ones stored.
check_bytes() { # FILE EXPECTED-LIST-OUTPUT WHAT
  listed=$("$BRINTLE" --data-dir "$D" --list "$1" 2>&1)
  [ "$listed" = "$2" ] || fail "$3: --list $1 gives '$listed', not '$2'"
}
setup() {
  rm -rf "$D" && mkdir "$D"
  printf 'I LIKE TEA\n' | "$BRINTLE" --data-dir "$D" --import sam >/dev/null || fail "import sam"
  printf 'MY NOTES\n' | "$BRINTLE" --data-dir "$D" --import sam.new >/dev/null ||
    fail "import sam.new"
  printf 'AB ONE\nAB TWO\n' | "$BRINTLE" --data-dir "$D" --import ab >/dev/null || fail "import ab"
  printf 'NOT YOURS\n' | "$BRINTLE" --data-dir "$D" --import ab.new >/dev/null ||
    fail "import ab.new"
}

for run in "--list sam" "--export sam" "--check sam" "--repair sam" "--forget sam 1" \
  "--import ab" "--forget ab 1" "--forget ab" "conversation"; do
  setup
  case $run in
    conversation)
      printf 'n\n2\nsam\nI LIKE COFFEE.\nBYE.\nQ\n' |
        "$BRINTLE" --data-dir "$D" --plain --fast --seed 7 >/dev/null 2>&1 ||
        fail "a conversation as SAM ended with status $?" ;;
    "--import ab")
      printf 'AB THREE\n' | "$BRINTLE" --data-dir "$D" $run >/dev/null 2>&1 ||
        fail "$run ended with status $?" ;;
    *)
      "$BRINTLE" --data-dir "$D" $run >/dev/null 2>&1 || fail "$run ended with status $?" ;;
  esac
  check_bytes sam.new "1	MY NOTES" "after $run"
  check_bytes ab.new "1	NOT YOURS" "after $run"
done

# --check names the file that an earlier version may have left, in one line.
setup
said=$("$BRINTLE" --data-dir "$D" --check sam 2>&1)
printf "%s\n" "$said" | grep -q '^SAM.new: .* it may be deleted once no name SAM.NEW is used\.$' ||
  fail "--check sam does not name SAM.new: $said"
echo "every statement file of another name stays on exFAT"
