#!/bin/sh
# Builds everything and runs all tests: the Windows build under Wine, the native
# build of the pure logic, the same under AddressSanitizer and UBSan, and each
# fuzz target over its corpus. Installs what is missing first.
#
#   scripts/test.sh                          everything (what CI runs)
#   scripts/test.sh --only PROGRAM [FILTER]  one test program of the Windows
#       build under Wine, built first, with its cases chosen by a GoogleTest
#       filter (e.g. 'Suite.Case', 'Suite.*'); extra arguments go to the program
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/deps.sh
# CMAKE_BUILD_PARALLEL_LEVEL, when set, says how many jobs the builds run, and
# CTEST_PARALLEL_LEVEL (else the same number) how many tests run at once.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
tests=${CTEST_PARALLEL_LEVEL:-$jobs}
prefix=$top/build/windows/wineprefix

if [ "${1:-}" = "--only" ]; then
  [ $# -ge 2 ] || { echo "usage: scripts/test.sh --only PROGRAM [FILTER] [ARGUMENTS...]" >&2; exit 2; }
  program=${2%.exe}
  shift 2
  filter=""
  if [ $# -gt 0 ]; then
    filter="--gtest_filter=$1"
    shift
  fi
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs" --target "$program"
  "$top/cmake/wine-prefix.sh" start "$prefix"
  trap '"$top/cmake/wine-prefix.sh" stop "$prefix"' EXIT
  # as CTest runs it: from bin/, with the test environment
  cd build/windows/bin
  set +e
  ZQ_WINEPREFIX=$prefix ZQ_SOURCE_DIR=$top ZQ_BINARY_DIR=$top/build/windows ZQ_WINE_RETRY=1 \
    "$top/cmake/wine-run.sh" "./$program.exe" --gtest_color=no ${filter:+"$filter"} "$@"
  exit $?
fi

start=$(date +%s)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
"$top/cmake/wine-prefix.sh" start "$prefix"
trap '"$top/cmake/wine-prefix.sh" stop "$prefix"' EXIT
ctest --preset windows -j "$tests"

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$tests"
windows=$(date +%s)

# The pure logic again under the sanitizers (leak checks included), then every
# input of each fuzz target's corpus once.
cmake --preset native-asan >/dev/null
cmake --build --preset native-asan -j "$jobs"
ctest --preset native-asan -j "$tests"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$tests"
echo "test.sh: $(($(date +%s) - start)) s in all, $(($(date +%s) - windows)) s of them for the sanitizers and the fuzz corpora"
