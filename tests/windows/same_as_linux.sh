#!/bin/sh
# The Windows edition against the Linux program, end to end (run under wine
# by run_under_wine.sh): for the same script, --fast --seed N --plain prints
# the same text (Windows ends its lines with CR LF) and leaves a statement
# file of the same bytes; each reads the other's file as it is; names that
# Windows cannot hold are asked again; --terminal and --user-data say what
# this build does.
#
#   same_as_linux.sh BRINTLE_EXE LINUX_BRINTLE
set -u
EXE=$(realpath "${1:?usage: $0 BRINTLE_EXE LINUX_BRINTLE}")
LINUX=$(realpath "${2:?usage: $0 BRINTLE_EXE LINUX_BRINTLE}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAILED: $*"
}
# check WHAT COMMAND...: passes when COMMAND succeeds.
check() {
  what=$1
  shift
  if "$@"; then pass; else fail "$what"; fi
}
crlf_to_lf() { tr -d '\r' <"$1"; }

mkdir -p "$WORK/linux" "$WORK/windows"
# A conversation: no instructions, no thinking sounds, a name, statements
# the program stores, questions, a recollection, and goodbye.
cat >"$WORK/script" <<'SCRIPT'
N
2
sam
I AM SAD ABOUT MY WORK.
MY MOTHER HATES ME.
I LIKE CATS.
WHY DO I FEEL SAD?
DO YOU LIKE ME?
MY BOSS SAYS I AM LAZY.
I THINK ABOUT CATS.
BYE.
SCRIPT

for seed in 1 20261225; do
  (cd "$WORK/linux" && rm -f SAM && "$LINUX" --fast --seed $seed --plain <../script >../linux.out 2>../linux.err)
  linux_status=$?
  (cd "$WORK/windows" && rm -f SAM && wine "$EXE" --fast --seed $seed --plain <../script >../windows.out 2>../windows.err)
  windows_status=$?
  check "seed $seed: the same status ($linux_status on Linux, $windows_status on Windows)" \
    [ "$linux_status" = "$windows_status" ]
  crlf_to_lf "$WORK/windows.out" >"$WORK/windows.lf"
  check "seed $seed: the same output but for CR LF" cmp -s "$WORK/linux.out" "$WORK/windows.lf"
  check "seed $seed: every Windows line ends in CR LF" \
    [ "$(grep -c "$(printf '\r')\$" "$WORK/windows.out")" = "$(wc -l <"$WORK/windows.out")" ]
  check "seed $seed: a statement file was stored" [ -s "$WORK/linux/SAM" ]
  check "seed $seed: the same statement file" cmp -s "$WORK/linux/SAM" "$WORK/windows/SAM"
done

# Each reads the other's file as it is.
cp "$WORK/linux/SAM" "$WORK/windows/BOB"
cp "$WORK/windows/SAM" "$WORK/linux/BOB"
(cd "$WORK/linux" && "$LINUX" --list bob >../linux.list)
(cd "$WORK/windows" && wine "$EXE" --list bob >../windows.list)
crlf_to_lf "$WORK/windows.list" >"$WORK/windows.list.lf"
check "--list of the other system's file" cmp -s "$WORK/linux.list" "$WORK/windows.list.lf"
check "--list lists statements" [ -s "$WORK/linux.list" ]

# Names Windows cannot hold, at the name question and on the command line.
printf 'N\n2\ncon\nlpt1.txt\nsam.\nsam\nI LIKE CATS.\nBYE.\n' >"$WORK/names"
(cd "$WORK/windows" && rm -f SAM && wine "$EXE" --fast --seed 3 --plain <../names >../names.out 2>&1)
check "reserved names asked again" \
  [ "$(grep -c 'THAT NAME CANNOT BE USED!' "$WORK/names.out")" = 3 ]
check "the name after them used" [ -s "$WORK/windows/SAM" ]
for name in CON nul.txt COM1 'a:b' 'sam.'; do
  (cd "$WORK/windows" && wine "$EXE" --list "$name" >../list.out 2>../list.err)
  status=$?
  check "--list $name refused with status 2" [ "$status" = 2 ]
  check "--list $name says why" grep -q '^brintle: THAT NAME CANNOT BE USED!' "$WORK/list.err"
done

# A statement file is never the log, under its own name or another one's.
for log in SAM bob; do
  (cd "$WORK/windows" && wine "$EXE" --window --log "$(echo $log | tr a-z A-Z)" </dev/null \
    >../log.out 2>../log.err)
  status=$?
  check "--log $log refused with status 1" [ "$status" = 1 ]
  check "--log $log says whose file it is" grep -q "is the statement file" "$WORK/log.err"
done

# No terminal front end in this build: one line, status 2.
(cd "$WORK/windows" && wine "$EXE" --terminal </dev/null >../terminal.out 2>../terminal.err)
status=$?
check "--terminal ends with status 2" [ "$status" = 2 ]
check "--terminal says so in one line" [ "$(tr -d '\r' <"$WORK/terminal.err" | wc -l)" = 1 ]
check "--terminal names the missing front end" grep -q 'no terminal front end' "$WORK/terminal.err"

# --user-data: %APPDATA%\Brintle, made where missing.
appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
unix_appdata=$(winepath -u "$appdata" 2>/dev/null)
rm -rf "$unix_appdata/Brintle"
(cd "$WORK/windows" && wine "$EXE" --user-data --fast --seed 3 --plain <../script >/dev/null 2>&1)
check "--user-data keeps the file in %APPDATA%\\Brintle" [ -s "$unix_appdata/Brintle/SAM" ]
(cd "$WORK/windows" && wine "$EXE" --user-data --forget sam >/dev/null 2>&1)
check "--user-data's file forgotten there" [ ! -e "$unix_appdata/Brintle/SAM" ]

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
