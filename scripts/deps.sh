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
# npm for the test tools, from Debian when the machine has no npm of its own
command -v npm >/dev/null 2>&1 || need="$need npm"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
# The SARIF validator the tests hold zqdesccheck's SARIF logs against: the
# SARIF multitool, from the npm registry, pinned.
npm_tools=/opt/zqkvxpxi-npm
sarif_multitool() {
  [ -x "$npm_tools/node_modules/.bin/sarif-multitool" ] && return 0
  echo "installing: @microsoft/sarif-multitool 5.7.0 into $npm_tools" >&2
  $SUDO mkdir -p "$npm_tools"
  $SUDO npm install --no-audit --no-fund --prefix "$npm_tools" @microsoft/sarif-multitool@5.7.0 >&2
  # the package's own install step makes its binary executable
  $SUDO chmod u+x "$npm_tools"/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool 2>/dev/null || true
}
if [ -z "$need" ]; then
  sarif_multitool
  exit 0
fi
echo "installing:$need" >&2
stamp=/var/lib/apt/periodic/zq-update-stamp
if [ ! -f "$stamp" ]; then
  $SUDO apt-get update -q
  $SUDO mkdir -p "$(dirname "$stamp")" && $SUDO touch "$stamp"
fi
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $need
sarif_multitool
