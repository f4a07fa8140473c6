#!/bin/sh
# What a Windows user's names, folders and inputs must not do (run under
# wine by run_under_wine.sh), each compared with what the Linux program does:
#
# - names and folders with letters beyond ASCII are read as typed, by the
#   program as built and by a copy whose manifest the loader does not apply
#   (as a Windows before 1903 ignores its UTF-8 code page): --forget σam
#   leaves SAM alone, --list émile finds ÉMILE, a --data-dir with accents is
#   used, the closing screen names a folder with accents as it is;
# - a name is never another name's file: not through the short (8.3) name
#   the file system made for it, nor by another case of a letter Windows
#   folds (σam and Σam are two names, as on Linux);
# - redirected input is read to its end, a Ctrl+Z byte and all;
# - an input that is not a disk file (a serial port) is refused at once;
# - an input that is a directory is called one;
# - four rewrites at once on one name all succeed, in turn.
#
#   faults_under_wine.sh BRINTLE_EXE LINUX_BRINTLE
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
EXE=$(realpath "${1:?usage: $0 BRINTLE_EXE LINUX_BRINTLE}")
LINUX=$(realpath "${2:?usage: $0 BRINTLE_EXE LINUX_BRINTLE}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$HERE/checks.sh"
# A run's words with Windows' line ends made Linux's.
lf() { tr -d '\r' <"$1"; }
talk() { printf 'N\n2\n%s\nI LIKE CATS.\nBYE.\n' "$1"; }

python3 "$HERE/pe_resources.py" without-manifest "$EXE" "$WORK/brintle-without-manifest.exe"

for program in "$EXE" "$WORK/brintle-without-manifest.exe"; do
  case $program in *without-manifest*) as="without its manifest" ;; *) as="as built" ;; esac
  folder="$WORK/Mes Téléchargements"
  rm -rf "$folder" && mkdir -p "$folder/Données"
  talk sam | (cd "$folder" && wine "$program" --fast --seed 1 --plain >"$WORK/sam.out" 2>&1)
  check "$as: the closing screen names the folder with its accents" \
    grep -q 'in the directory Z:.*\\Mes Téléchargements\.' "$WORK/sam.out"
  (cd "$folder" && wine "$program" --forget 'σam' >"$WORK/forget.out" 2>&1)
  check "$as: --forget σam leaves SAM's file" [ -s "$folder/SAM" ]
  talk émile | (cd "$folder" && wine "$program" --fast --seed 1 --plain >/dev/null 2>&1)
  check "$as: the name émile's file is ÉMILE" [ -s "$folder/ÉMILE" ]
  (cd "$folder" && wine "$program" --list émile >"$WORK/list.out" 2>&1)
  check "$as: --list émile lists ÉMILE's statement" grep -q 'YOU LIKE CATS' "$WORK/list.out"
  talk bob | (cd "$WORK" && wine "$program" --data-dir "$folder/Données" --fast --seed 1 --plain \
    >"$WORK/data-dir.out" 2>&1)
  check "$as: a --data-dir with accents is used" [ -s "$folder/Données/BOB" ]
  # A log onto a statement file in a folder with accents (a profile's
  # %APPDATA%\Brintle under an accented user name) is refused, the file kept.
  cp "$folder/Données/BOB" "$WORK/BOB.before"
  (cd "$WORK" && wine "$program" --window --data-dir "$folder/Données" \
    --log "$folder/Données/BOB" </dev/null >/dev/null 2>"$WORK/log.err")
  check "$as: --log onto a statement file in a folder with accents is refused" \
    grep -q "is the statement file" "$WORK/log.err"
  check "$as: and the statement file is as it was" cmp -s "$WORK/BOB.before" "$folder/Données/BOB"
done

# ---- A name is its own file only.
folder="$WORK/names"
mkdir -p "$folder"
talk josè | (cd "$folder" && wine "$EXE" --fast --seed 1 --plain >/dev/null 2>&1)
# (dir /x prints the long name in the console's code page: bytes to sed.)
short=$(cd "$folder" && wine cmd /c dir /x 2>/dev/null | tr -d '\r' |
  LC_ALL=C sed -n 's/.* \([A-Z0-9_]*~[A-Z0-9]*\) .*/\1/p' | head -n 1)
if [ -n "$short" ]; then
  (cd "$folder" && wine "$EXE" --list "$short" >"$WORK/short.out" 2>"$WORK/short.err")
  status=$?
  check "the short name $short of JOSè's file is refused (status $status)" [ "$status" = 2 ]
  check "the short name's refusal says so" grep -q 'THAT NAME CANNOT BE USED!' "$WORK/short.err"
  check "the short name lists nothing of JOSè's" eval '! grep -q CATS "$WORK/short.out"'
  (cd "$folder" && wine "$EXE" --forget "$short" >/dev/null 2>&1)
  check "--forget of the short name leaves JOSè's file" [ -s "$folder/JOSè" ]
  printf 'N\n2\n%s\nsam\nI LIKE DOGS.\nBYE.\n' "$short" |
    (cd "$folder" && wine "$EXE" --fast --seed 1 --plain >"$WORK/short-talk.out" 2>&1)
  check "the short name at the name question is asked again" \
    grep -q 'THAT NAME CANNOT BE USED!' "$WORK/short-talk.out"
  (cd "$folder" && wine "$EXE" --window --log "$short" </dev/null >/dev/null 2>"$WORK/short-log.err")
  check "--log of the short name is refused as JOSè's statement file" \
    grep -q "is the statement file JOSè" "$WORK/short-log.err"
  check "and JOSè's file is as it was" \
    [ "$(wine "$EXE" --data-dir "$folder" --list josè 2>/dev/null | grep -c .)" = 1 ]
else
  echo "note: wine made no short name here; the short-name checks are not run"
fi
# Σ and σ are one letter to Windows' case folding, two names to the
# program (as on Linux, where each has a file of its own): where the file
# system would give Σam σam's file, Σam cannot be used.
talk 'σam' | (cd "$folder" && wine "$EXE" --fast --seed 1 --plain >/dev/null 2>&1)
(cd "$folder" && wine "$EXE" --list 'Σam' >"$WORK/sigma.out" 2>"$WORK/sigma.err")
status=$?
check "Σam is not σam's file (status $status)" eval '! grep -q CATS "$WORK/sigma.out"'
check "Σam is refused on the command line" \
  eval '[ "$status" = 2 ] && grep -q "THAT NAME CANNOT BE USED!" "$WORK/sigma.err"'
(cd "$folder" && wine "$EXE" --forget 'Σam' >/dev/null 2>&1)
check "--forget Σam leaves σam's file" [ -s "$folder/σAM" ]
printf 'N\n2\nΣam\nbob\nBYE.\n' |
  (cd "$folder" && wine "$EXE" --fast --seed 1 --plain >"$WORK/sigma-talk.out" 2>&1)
check "Σam at the name question is asked again" \
  grep -q 'THAT NAME CANNOT BE USED!' "$WORK/sigma-talk.out"

# ---- Rewrites: four at once on one name all succeed, in turn.
folder="$WORK/rewrites"
mkdir -p "$folder"
printf 'A\nB\nC\nD\nE\nF\n' >"$folder/six.txt"
(cd "$folder" && wine "$EXE" --import sam six.txt >/dev/null 2>&1)
for run in 1 2 3 4; do
  (cd "$folder" && wine "$EXE" --forget sam 1 >"$WORK/forget$run.out" 2>&1
  echo $? >"$WORK/forget$run.status") &
done
wait
for run in 1 2 3 4; do
  check "rewrite $run of four at once: status 0 ($(tr -d '\r' <"$WORK/forget$run.out"))" \
    [ "$(cat "$WORK/forget$run.status")" = 0 ]
done
(cd "$folder" && wine "$EXE" --list sam >"$WORK/four.out" 2>&1)
check "four rewrites at once took four statements" \
  [ "$(tr -d '\r' <"$WORK/four.out")" = "$(printf '1\tE\n2\tF')" ]

# ---- Redirected input to its end: a Ctrl+Z byte is a character like any.
printf 'ONE\nTWO\n\032THREE\nFOUR\n' >"$WORK/zed.txt"
(cd "$WORK" && mkdir -p linux-zed windows-zed)
(cd "$WORK/linux-zed" && "$LINUX" --import zed <../zed.txt >../zed.linux.out 2>../zed.linux.err)
linux_status=$?
(cd "$WORK/windows-zed" && wine "$EXE" --import zed <../zed.txt >../zed.out 2>../zed.err)
status=$?
check "--import from input with Ctrl+Z: status $status, as on Linux ($linux_status)" \
  [ "$status" = "$linux_status" ]
check "--import from input with Ctrl+Z says what Linux says" \
  eval '[ "$(lf "$WORK/zed.err")" = "$(cat "$WORK/zed.linux.err")" ]'
check "--import from input with Ctrl+Z stores what Linux stores" \
  eval 'cmp -s "$WORK/linux-zed/ZED" "$WORK/windows-zed/ZED" ||
    { [ ! -e "$WORK/linux-zed/ZED" ] && [ ! -e "$WORK/windows-zed/ZED" ]; }'

# ---- Inputs that are not disk files.
started=$(date +%s)
(cd "$WORK" && timeout 20 wine "$EXE" --import zed COM1 >"$WORK/com.out" 2>"$WORK/com.err")
status=$?
check "--import zed COM1 is refused at once (status $status, $(($(date +%s) - started)) s)" \
  [ "$status" = 1 ]
(cd "$WORK" && timeout 20 wine "$EXE" --window --log COM1 </dev/null >/dev/null 2>"$WORK/com-log.err")
check "--log COM1 is refused as a device" grep -q "it is a device" "$WORK/com-log.err"
mkdir -p "$WORK/a-directory"
(cd "$WORK" && wine "$EXE" --import zed a-directory >/dev/null 2>"$WORK/dir.err")
check "--import of a directory says it is one" grep -q 'Is a directory' "$WORK/dir.err"

checks_done
