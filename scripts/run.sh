#!/bin/sh
# The main job: builds the plug-in, the simulated platform drivers and the
# programs, and runs a program against a sample PXI system (default
# one-chassis) or a system folder (ZQ_SAMPLE_SYSTEM). Installs what is missing
# first.
#
#   scripts/run.sh [ARGUMENTS...]            kvxmanager.exe ARGUMENTS (e.g. --json)
#   scripts/run.sh PROGRAM [ARGUMENTS...]    any program of the release, e.g.
#                                            scripts/run.sh zqdesccheck --system
#
# The build's progress is shown on standard error (CMAKE_BUILD_PARALLEL_LEVEL
# sets its number of jobs, all processors by default); standard output is the
# program's alone.
#
# PROGRAM is one of kvxmanager, zqdesccheck, zqsyscapture, zqsysdiff (bin/ of
# the release) or zqsim-show (simulator/bin/), with or without ".exe". The
# program runs in the caller's folder, so relative paths among the arguments
# are the caller's.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
caller=$(pwd)
# A system folder given by a relative path lies below the caller's folder.
case ${ZQ_SAMPLE_SYSTEM:-} in
/* | '') ;;
*/*) ZQ_SAMPLE_SYSTEM=$caller/$ZQ_SAMPLE_SYSTEM && export ZQ_SAMPLE_SYSTEM ;;
esac
program=kvxmanager
case ${1:-} in
kvxmanager | zqdesccheck | zqsyscapture | zqsysdiff | zqsim-show) program=$1 && shift ;;
kvxmanager.exe | zqdesccheck.exe | zqsyscapture.exe | zqsysdiff.exe | zqsim-show.exe)
  program=${1%.exe} && shift ;;
-* | '') ;;
*)
  echo "run.sh: $1 is no program of the release (kvxmanager, zqdesccheck, zqsyscapture, zqsysdiff, zqsim-show)" >&2
  exit 2
  ;;
esac
cd "$top"
scripts/deps.sh
# CMAKE_BUILD_PARALLEL_LEVEL, when set, says how many jobs the build runs.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
# The build's progress goes to standard error: standard output is the program's.
[ -f build/windows/CMakeCache.txt ] || echo "run.sh: configuring the Windows build" >&2
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" >&2
if [ ! -f "build/windows/bin/$program.exe" ]; then
  echo "run.sh: the build made no $program.exe" >&2
  exit 2
fi
prefix=build/windows/wineprefix
[ -f "$prefix/system.reg" ] || echo "run.sh: making the Wine prefix (once, about half a minute)" >&2
cmake/wine-prefix.sh start "$prefix"
trap '"$top/cmake/wine-prefix.sh" stop "$top/$prefix"' EXIT
export ZQ_WINEPREFIX="$top/$prefix"
if [ -x systems/activate.sh ]; then
  . systems/activate.sh
fi
cd "$caller"
status=0
"$top/cmake/wine-run.sh" "$top/build/windows/bin/$program.exe" "$@" || status=$?
exit $status
