#!/bin/sh
# The main job: builds the plug-in, the simulated platform drivers and the host
# program, and runs the host program against the default sample PXI system.
# Installs what is missing first. Extra arguments go to kvxmanager.exe
# (for example --json).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
# A system folder given by a relative path lies below the caller's folder.
case ${ZQ_SAMPLE_SYSTEM:-} in
/* | '') ;;
*/*) ZQ_SAMPLE_SYSTEM=$(pwd)/$ZQ_SAMPLE_SYSTEM && export ZQ_SAMPLE_SYSTEM ;;
esac
cd "$top"
scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" >/dev/null
prefix=build/windows/wineprefix
cmake/wine-prefix.sh start "$prefix"
trap 'cmake/wine-prefix.sh stop "$prefix"' EXIT
export ZQ_WINEPREFIX="$top/$prefix"
if [ -x systems/activate.sh ]; then
  . systems/activate.sh
fi
cmake/wine-run.sh build/windows/bin/kvxmanager.exe "$@"
