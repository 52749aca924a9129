#!/bin/sh
# Installs what the build needs on a Debian machine, when it is missing.
# Safe to run again: nothing is installed twice and apt-get update runs once.
set -eu
need=""
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
for p in cmake ninja-build g++ g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
         wine wine64 googletest libboost-dev nlohmann-json3-dev libinih-dev pkg-config gdb; do
  have "$p" || need="$need $p"
done
[ -z "$need" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "installing:$need" >&2
stamp=/var/lib/apt/periodic/zq-update-stamp
if [ ! -f "$stamp" ]; then
  $SUDO apt-get update -q
  $SUDO mkdir -p "$(dirname "$stamp")" && $SUDO touch "$stamp"
fi
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $need
