#!/bin/sh
# Builds the host examples against the installed release, as a host project
# does, and runs them and the installed host program under Wine against the
# release's default sample system, with the stand-in driver libraries of its
# simulated platform on the path.
#
#   examples.sh <source folder> <build folder> <installed release>
set -eu
src=$1
build=$2
release=$3
out=$build/release-test/examples
rm -rf "$out"
cmake -S "$src/examples" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
  -Dzqkvxpxi_DIR="$release/lib/cmake/zqkvxpxi" >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
cmake --build "$out" >>"$out.log" 2>&1 || { cat "$out.log"; exit 1; }

winpath() { printf 'Z:%s' "$1" | sed 's,/,\\,g'; }
export ZQ_WINEPREFIX="$build/wineprefix"
export WINEPATH="$(winpath "$release/simulator/bin")"
ZQ_SAMPLE_SYSTEM="$release/simulator/systems/one-chassis"
top=$src
. "$src/systems/activate.sh"

status=0
for host in c-host cpp-host; do
  # what the plug-in finds on the sample, as both hosts list it
  if ! "$src/cmake/wine-run.sh" "$out/$host.exe" </dev/null >"$out/$host.out" 2>"$out/$host.err"; then
    echo "$host failed:"; cat "$out/$host.err"; status=1
  fi
  tr -d '\r' <"$out/$host.out" | diff -u "$src/tests/release/one-chassis.txt" - || status=1

  # a failed initialize is reported by the code's name, with exit code 1
  code=0
  ZQ_SIM_SYSTEM='no such system.json' "$src/cmake/wine-run.sh" "$out/$host.exe" \
    </dev/null >/dev/null 2>"$out/$host.err" || code=$?
  if [ "$code" -ne 1 ] || ! grep -q -- '-388801, kKvxManErrSoftwareFault' "$out/$host.err"; then
    echo "$host without a system: exit code $code, not 1 with the code's name:"; cat "$out/$host.err"; status=1
  fi

  # a plug-in that cannot be loaded: exit code 2
  code=0
  "$src/cmake/wine-run.sh" "$out/$host.exe" 'no such plugin.dll' </dev/null >/dev/null 2>&1 || code=$?
  if [ "$code" -ne 2 ]; then
    echo "$host with no plug-in: exit code $code, not 2"; status=1
  fi
done
# The installed host program finds the installed plug-in beside it.
if ! "$src/cmake/wine-run.sh" "$release/bin/kvxmanager.exe" --tree </dev/null >"$out/kvxmanager.out" 2>&1 ||
   ! grep -q 'link module \[PXI1Slot1\]' "$out/kvxmanager.out"; then
  echo "the installed kvxmanager.exe --tree:"; cat "$out/kvxmanager.out"; status=1
fi
exit $status
