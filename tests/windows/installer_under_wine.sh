#!/bin/sh
# The installer, brintle-VERSION-windows-x86_64.msi, under wine (run by
# run_under_wine.sh): a per-user package that needs no administrator (its
# summary's word count has bit 8, and it sets no ALLUSERS), with a product
# code named after the version; installed with msiexec /i /qn, it puts the
# programs in the user's programs folder, two Start-menu shortcuts that
# start brintle.exe with --user-data (and --calm) and an uninstall entry;
# the installed program holds a plain conversation with the same bytes as
# the Linux program, its file in %APPDATA%\Brintle; msiexec /x /qn removes
# the programs, the shortcuts and the entry, and never the statement file;
# and a later version's package replaces it.
# (Wine has no UAC, so that no elevation is asked for is read from the
# package, not seen.)
#
#   installer_under_wine.sh WINDOWS_BUILD LINUX_BRINTLE
set -u
BUILD=$(realpath "${1:?usage: $0 WINDOWS_BUILD LINUX_BRINTLE}")
LINUX=$(realpath "${2:?usage: $0 WINDOWS_BUILD LINUX_BRINTLE}")
HERE=$(cd "$(dirname "$0")" && pwd)
MSI=$(ls "$BUILD"/brintle-*-windows-x86_64.msi 2>/dev/null | head -n 1)
[ -n "$MSI" ] || { echo "SKIP: no installer in $BUILD (make windows)"; exit 77; }
command -v msiinfo >/dev/null 2>&1 || { echo "SKIP: msitools is not installed"; exit 77; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# Wine's msiexec writes the package's icons into an Icon folder of the
# folder it is started in (for a per-user package): here, a folder of its
# own.
cd "$WORK" || exit 1
. "$HERE/checks.sh"
version=$("$LINUX" --version | sed -n '1s/^brintle //p')
check "the installer is named by the version ($version)" \
  [ "$(basename "$MSI")" = "brintle-$version-windows-x86_64.msi" ]

# ---- The package, read on Linux.
word_count=$(msiinfo suminfo "$MSI" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
check "the summary's word count ($word_count) says no elevation is needed" \
  [ $((${word_count:-0} & 8)) = 8 ]
msiinfo export "$MSI" Property | tr -d '\r' >"$WORK/properties"
check "no ALLUSERS: a per-user install" eval '! grep -q "^ALLUSERS" "$WORK/properties"'
code=$(sed -n 's/^ProductCode\t//p' "$WORK/properties")
check "the product code $code is a name-based (SHA-1) UUID" \
  eval 'echo "$code" | grep -Eq "^\{[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\}$"'
upgrade=$(sed -n 's/^UpgradeCode\t//p' "$WORK/properties")
check "the upgrade table names the upgrade code $upgrade" \
  eval 'msiinfo export "$MSI" Upgrade | grep -qF "$upgrade"'

# ---- Installed under wine.
appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
local_appdata=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
programs=$(winepath -u "$local_appdata\\Programs\\Brintle" 2>/dev/null)
menu=$(winepath -u "$appdata\\Microsoft\\Windows\\Start Menu\\Programs" 2>/dev/null)
user_data=$(winepath -u "$appdata\\Brintle" 2>/dev/null)
windows_msi=$(winepath -w "$MSI" 2>/dev/null)
# From an earlier run of this test, if one stopped half-way.
wine msiexec /x "$windows_msi" /qn >/dev/null 2>&1
rm -rf "$user_data"

wine msiexec /i "$windows_msi" /qn >"$WORK/install.out" 2>&1
check "msiexec /i /qn succeeds" [ $? = 0 ]
for file in brintle.exe brintle.com README.txt LICENSE.txt; do
  check "$file installed in the user's programs folder" [ -s "$programs/$file" ]
done
for link in "Brintle:--user-data" "Brintle (calm):--user-data --calm"; do
  name=${link%%:*}
  python3 "$HERE/shell_link.py" "$menu/$name.lnk" >"$WORK/link" 2>&1
  check "the shortcut '$name' starts brintle.exe" \
    grep -qxF "target=$local_appdata\\Programs\\Brintle\\brintle.exe" "$WORK/link"
  check "the shortcut '$name' passes ${link#*:}" grep -qxF "arguments=${link#*:}" "$WORK/link"
  check "the shortcut '$name' starts in the programs' folder" \
    grep -qxF "working_directory=$local_appdata\\Programs\\Brintle\\" "$WORK/link"
done
# Windows lists a per-user package in Apps & features from its own records;
# wine keeps the entry under HKLM whatever the package's scope.
uninstall_entry() {
  for root in HKCU HKLM; do
    entry=$(wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code" \
      2>/dev/null | tr -d '\r')
    # printf, not echo: a path in it (Z:\tmp\ci...) holds what dash takes for escapes.
    case $entry in *DisplayName*) printf "%s\n" "$entry" && return 0 ;; esac
  done
  return 1
}
uninstall_entry >"$WORK/entry"
check "an uninstall entry named Brintle" grep -Eq '^ +DisplayName +REG_SZ +Brintle$' "$WORK/entry"
check "the entry's version is $version" \
  grep -Eq "^ +DisplayVersion +REG_SZ +$version\$" "$WORK/entry"
check "the entry uninstalls the product" \
  grep -Eiq "^ +UninstallString +REG_EXPAND_SZ +MsiExec.exe /X$code\$" "$WORK/entry"

# The installed program, as its shortcut starts it, holds a plain
# conversation: the same text as Linux (CR LF, and the folder named, aside)
# and the same statement file.
printf 'N\n2\nsam\nI AM SAD ABOUT MY WORK.\nI LIKE CATS.\nWHY DO I FEEL SAD?\nBYE.\n' >"$WORK/script"
mkdir "$WORK/linux"
(cd "$WORK/linux" && "$LINUX" --fast --seed 11 --plain <../script >../linux.out 2>/dev/null)
(cd "$programs" && wine "$programs/brintle.exe" --user-data --fast --seed 11 --plain \
  <"$WORK/script" >"$WORK/windows.out" 2>"$WORK/windows.err")
check "the installed program's conversation ends with status 0" [ $? = 0 ]
same_place() { sed 's/^        in the directory .*\.$/        in the directory (the folder)./'; }
tr -d '\r' <"$WORK/windows.out" | same_place >"$WORK/windows.lf"
same_place <"$WORK/linux.out" >"$WORK/linux.placed"
check "the installed program says what the Linux program says" \
  cmp -s "$WORK/linux.placed" "$WORK/windows.lf"
check "its statement file in %APPDATA%\\Brintle is Linux's, byte for byte" \
  cmp -s "$WORK/linux/SAM" "$user_data/SAM"
cp "$user_data/SAM" "$WORK/SAM.kept"

# The shortcut, opened as the Start menu opens it, shows the window.
if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null 2>&1; then
  before=$(xdotool search --onlyvisible --classname '^brintle.exe$' 2>/dev/null)
  wine start /unix "$menu/Brintle.lnk" </dev/null >/dev/null 2>&1
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --classname '^brintle.exe$' 2>/dev/null |
      grep -vxF "$before" | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  check "the Start-menu shortcut shows the window" [ -n "$window" ]
  [ -n "$window" ] && xdotool windowclose "$window" 2>/dev/null
  for _ in $(seq 100); do
    pgrep -f 'Programs.Brintle.brintle\.exe' >/dev/null || break
    sleep 0.1
  done
fi

wine msiexec /x "$windows_msi" /qn >"$WORK/uninstall.out" 2>&1
check "msiexec /x /qn succeeds" [ $? = 0 ]
check "the programs' folder is gone" [ ! -e "$programs" ]
check "the shortcuts are gone" [ ! -e "$menu/Brintle.lnk" ] && [ ! -e "$menu/Brintle (calm).lnk" ]
check "the uninstall entry is gone" eval '! uninstall_entry >/dev/null'
check "the statement file is still there, whole" cmp -s "$WORK/SAM.kept" "$user_data/SAM"
rm -rf "$user_data"

# A later version's package replaces this one: built here by wixl from the
# same description and files (the build's msi/ folder), with the version
# 9.9.9 and a product code of its own, the upgrade code and the components'
# codes read from this package.
if command -v wixl >/dev/null 2>&1 && [ -e "$BUILD/msi/brintle.wxs" ]; then
  cp -r "$BUILD/msi" "$WORK/later"
  component() { msiinfo export "$MSI" Component | tr -d '\r' | sed -n "s/^$1\t\([^\t]*\)\t.*/\1/p"; }
  (cd "$WORK/later" && wixl -a x64 -o "$WORK/later.msi" -D Version=9.9.9 \
    -D ProductCode=00000000-0000-5000-8000-000000000999 -D UpgradeCode="$upgrade" \
    -D ProgramsGuid="$(component Programs)" -D DocumentsGuid="$(component Documents)" \
    -D ShortcutsGuid="$(component Shortcuts)" brintle.wxs >"$WORK/later.out" 2>&1)
  wine msiexec /i "$windows_msi" /qn >/dev/null 2>&1
  wine msiexec /i "$(winepath -w "$WORK/later.msi")" /qn >"$WORK/upgrade.out" 2>&1
  check "the later version installs over this one" [ $? = 0 ]
  check "and this one's uninstall entry is gone" eval '! uninstall_entry >/dev/null'
  code_this=$code
  code="{00000000-0000-5000-8000-000000000999}"
  uninstall_entry >"$WORK/later-entry"
  check "the later one's entry says 9.9.9" \
    grep -Eq '^ +DisplayVersion +REG_SZ +9\.9\.9$' "$WORK/later-entry"
  check "the programs are there" [ -s "$programs/brintle.exe" ]
  wine msiexec /x "$(winepath -w "$WORK/later.msi")" /qn >/dev/null 2>&1
  check "the later one uninstalls, leaving no programs" [ ! -e "$programs" ]
  code=$code_this
else
  echo "note: no wixl or no msi folder in $BUILD; the upgrade is not tried"
fi

checks_done
