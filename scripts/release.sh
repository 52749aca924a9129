#!/bin/sh
# Builds the release a host project takes: installs it into build/windows/release
# (or the folder given) and makes build/windows/package/zqkvxpxi-<version>-win64.zip,
# both in the same layout (README.md, "Using the plug-in from your host").
# Installs what is missing first.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
prefix=${1:-$top/build/windows/release}
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" >/dev/null
cmake --install build/windows --prefix "$prefix" >/dev/null
cpack --preset windows >/dev/null
echo "installed: $prefix"
ls build/windows/package/*.zip | sed 's/^/zipped: /'
