#!/bin/sh
# Runs a Windows benchmark on stripped copies of the binaries, as they ship:
# copies the program, the plug-in and the stand-in drivers from the build's
# bin/ into bin-stripped/ beside it, strips them and runs the program there
# under Wine (the build tree's prefix; its server is started when needed).
#
#   bench/run-stripped.sh bench_initialize [arguments...]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZQ_BUILD:-$top/build/windows}
program=$1
shift
out=$build/bin-stripped
mkdir -p "$out"
for f in "$program.exe" zqkvxpxi.dll zqkvxf.dll zqpcibrd.dll zqqpxi.dll; do
  x86_64-w64-mingw32-strip -o "$out/$f" "$build/bin/$f"
done
prefix=$build/wineprefix
"$top/cmake/wine-prefix.sh" start "$prefix"
ZQ_WINEPREFIX=$prefix "$top/cmake/wine-run.sh" "$out/$program.exe" "$@"
