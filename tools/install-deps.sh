#!/bin/sh
# Installs the Debian packages the build and the tests need, where they are
# missing: with apt-get when we may (root, or sudo without a password),
# otherwise by printing the exact command to run.
set -e
PACKAGES="cmake make g++ pkg-config libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev"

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
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq$missing
