#!/bin/sh
# Runs a Windows benchmark from the build's bin/ under Wine, in the build tree's
# prefix (its server is started when needed). The plug-in and the stand-ins
# there are in their shipped, stripped form, so the figures are the shipped
# form's.
#
#   bench/run.sh bench_initialize [arguments...]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZQ_BUILD:-$top/build/windows}
program=$1
shift
prefix=$build/wineprefix
"$top/cmake/wine-prefix.sh" start "$prefix"
ZQ_WINEPREFIX=$prefix "$top/cmake/wine-run.sh" "$build/bin/$program.exe" "$@"
