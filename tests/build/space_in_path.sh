#!/bin/sh
# The build in a checkout whose path holds a blank, as a user's
# "~/My Projects/brintle" does:
#
#   tests/build/space_in_path.sh SOURCE_DIR [JOBS]
#
# Clones SOURCE_DIR's committed HEAD (git clone --shared: the objects are
# borrowed, not copied) into "TMP/My Projects/brintle", beside a folder
# "TMP/My" that holds a user's backup.tar.gz, and there runs, as a user
# would:
#   make web          the site lands in the clone, and My is untouched;
#   make package      the .deb;
#   make windows      brintle.exe and the zip, SDL2 built from its source;
#   make test         with TEST_ARGS: a bounded subset of the tests (every
#                     test that is handed a path of the build), over the
#                     builds above;
#   make run          with a piped conversation: the statement file goes to
#                     the user's data directory, none into the clone;
#   make reproducible its two clones (one of them with a blank in its path
#                     too) give the same .deb and site;
# and then that My still holds exactly what it held, and that the clone
# holds no file that git does not know, but the build folders. About five
# minutes with JOBS=8 on 15 cores (SDL2 for Windows alone takes one).
# Uncommitted changes are not in the clone. KEEP=1 keeps it for a look.
set -eu

source=${1:?usage: $0 SOURCE_DIR [JOBS]}
JOBS=${2:-$(nproc 2>/dev/null || echo 2)}
# A run inside the clone's own `make test` would start all of this again.
if [ -n "${BRINTLE_IN_SPACE_TEST:-}" ]; then
  echo "skipped: already inside a run of this test"
  exit 77
fi
if ! git -C "$source" rev-parse --verify -q HEAD >/dev/null; then
  echo "skipped: $source is no git checkout with a commit to clone"
  exit 77
fi
if [ -n "$(git -C "$source" status --porcelain --untracked-files=no)" ]; then
  echo "note: uncommitted changes in $source are not in the clone, only HEAD"
fi
# The nested makes are the user's own, not parts of the make that runs the
# tests: none of its variables (PRESET, BUILD, ...) or job server.
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEOVERRIDES
BRINTLE_IN_SPACE_TEST=1
export BRINTLE_IN_SPACE_TEST

work=$(mktemp -d /tmp/brintle-space.XXXXXX)
cleanup() {
  if [ "${KEEP:-}" = 1 ]; then echo "kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

sibling=$work/My
clone="$work/My Projects/brintle"
mkdir -p "$sibling" "$work/My Projects" "$work/data"
printf 'a user backup\n' > "$sibling/backup.tar.gz"
printf 'notes\n' > "$sibling/notes.txt"
snapshot() { (cd "$1" && find . -printf '%p %s %M\n' | sort); }
before=$(snapshot "$sibling")
git clone -q --shared "$source" "$clone"
echo "== in $clone"

failures=0
pass() { echo "ok:   $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# step NAME COMMAND...: runs a make step in the clone, timed, its output
# shown only when it fails.
step() {
  name=$1
  shift
  started=$(date +%s)
  if (cd "$clone" && "$@") > "$work/$name.log" 2>&1; then
    pass "$name ($(($(date +%s) - started)) s)"
  else
    tail -40 "$work/$name.log"
    fail "$name ($(($(date +%s) - started)) s): $*"
  fi
}

step "make web" make web JOBS="$JOBS"
[ -f "$clone/build-web/index.html" ] && pass "the site is in the clone's build-web" ||
  fail "no build-web/index.html in the clone"
step "make package" make package JOBS="$JOBS"
step "make windows" make windows JOBS="$JOBS"
# The tests that are handed a path of the build and are quick: the
# program's own path (the memory commands and the terminal runs, the
# scripts under tmux and X), the package and its metainfo, the icons'
# sources, and the Windows build under wine. (The whole suite passes there
# too, in two minutes more: `KEEP=1`, then make test in the clone.)
step "make test" make test JOBS="$JOBS" TEST_ARGS="--no-tests=error -R '^(MemoryCommands|TerminalRun|\
FrontEndChoice|LogInTmux|TitleInTmux|PasteInWindow|WindowOnX|package|metainfo|\
icon_files_current|windows_edition)'"

# make run: a conversation piped in (plain mode), the data directory a
# folder of this test's; seeded, as one unseeded run in seven answers the
# statement without storing it.
printf 'n\n2\nzed\nI LIKE TEA VERY MUCH.\nBYE.\nQ\n' > "$work/script"
started=$(date +%s)
if (cd "$clone" && XDG_DATA_HOME="$work/data" make run RUN_ARGS="--fast --seed 1" JOBS="$JOBS" \
      < "$work/script") > "$work/run.log" 2> "$work/run.err"; then
  pass "make run ($(($(date +%s) - started)) s)"
else
  cat "$work/run.err"
  fail "make run"
fi
if [ -s "$work/data/brintle/ZED" ]; then pass "make run kept ZED in the user's data directory"
else fail "make run kept no ZED in \$XDG_DATA_HOME/brintle"; fi
if grep -q -- "--user-data" "$work/run.err"; then pass "make run says where the statements are"
else fail "make run does not say where the statements are kept"; cat "$work/run.err"; fi

step "make reproducible" make reproducible JOBS="$JOBS"

after=$(snapshot "$sibling")
if [ "$after" = "$before" ]; then pass "the folder My beside the clone is as it was"
else fail "the folder My beside the clone changed:"; echo "$after"; fi
# The clone holds what git knows and the build folders, nothing else: no
# statement file, no site written beside them.
stray=$(cd "$clone" && git status --porcelain --ignored | grep -v '^!! build[^/]*/$' || true)
if [ -z "$stray" ]; then pass "the clone holds no file but its own and the build folders"
else fail "files in the clone that git does not know:"; echo "$stray"; fi

echo "== $failures failed"
[ "$failures" = 0 ]
