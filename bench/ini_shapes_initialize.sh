#!/bin/sh
# What one description file of each shape of bench/IniBenchText.h costs
# kvxPlugin_initialize: the host program runs on a copy of a sample system with
# the file added to "PXIe System Modules" (every *.ini there is read at each
# initialize), against the same copy without it. Prints the median wall time
# and peak memory (resident set) of kvxmanager.exe over the runs, taken in
# turn without and with the file, and what the file adds to each.
#
#   bench/ini_shapes_initialize.sh [kilobytes=1024] [runs=5] [shape...]
#
# Needs the windows build (kvxmanager.exe, the plug-in, the stand-ins) and the
# native build's bench_ini_parse (it writes the files).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
kilobytes=${1:-1024}
runs=${2:-5}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
shapes=${*:-re-entered re-entered-many re-entered-large sections-repeated colliding-keys tiny-sections huge-section continued one-key}
writer=$top/build/native/bin/bench_ini_parse
build=${ZQ_BUILD:-$top/build/windows}
prefix=$build/wineprefix
work=$(mktemp -d)
trap 'rm -rf "$work"; "$top/cmake/wine-prefix.sh" stop "$prefix" >/dev/null 2>&1 || true' EXIT
"$top/cmake/wine-prefix.sh" start "$prefix"
export ZQ_WINEPREFIX=$prefix

cp -r "$top/systems/one-chassis" "$work/system"
modules="$work/system/rm/PXIe System Modules"
export ZQ_SAMPLE_SYSTEM=$work/system
# shellcheck source=/dev/null
. "$top/systems/activate.sh"

# median of the numbers on stdin
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# one run of the host program: "<seconds> <peak KB>"
run() {
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/one" "$top/cmake/wine-run.sh" "$build/bin/kvxmanager.exe" \
    >/dev/null 2>&1 || { echo "kvxmanager failed" >&2; exit 1; }
  end=$(date +%s%N)
  printf '%s %s\n' "$(echo "($end - $start) / 1000000000" | bc -l)" "$(cat "$work/one")"
}

# Runs without and with the file in turn (the file renamed out of the
# folder's *.ini and back), so that a change of the machine's load falls on
# both; prints the medians "<s without> <KB without> <s with> <KB with>".
pairs() {
  : >"$work/without"
  : >"$work/with"
  i=0
  while [ "$i" -lt "$runs" ]; do
    mv "$modules/hostile.ini" "$modules/hostile.off"
    run >>"$work/without"
    mv "$modules/hostile.off" "$modules/hostile.ini"
    run >>"$work/with"
    i=$((i + 1))
  done
  printf '%s %s %s %s\n' "$(cut -d' ' -f1 <"$work/without" | median)" "$(cut -d' ' -f2 <"$work/without" | median)" \
    "$(cut -d' ' -f1 <"$work/with" | median)" "$(cut -d' ' -f2 <"$work/with" | median)"
}

printf '| file in "PXIe System Modules" | run without it (s, MB) | run with it (s, MB) | what the file adds |\n'
printf '|---|---|---|---|\n'
for shape in $shapes; do
  "$writer" --write "$shape" "$kilobytes" "$modules/hostile.ini"
  size=$(wc -c <"$modules/hostile.ini")
  set -- $(pairs)
  printf '| %s (%d KB) | %.3f, %.1f | %.3f, %.1f | %+.0f ms, %+.1f MB |\n' "$shape" $((size / 1024)) \
    "$1" "$(echo "$2 / 1024" | bc -l)" "$3" "$(echo "$4 / 1024" | bc -l)" \
    "$(echo "($3 - $1) * 1000" | bc -l)" "$(echo "($4 - $2) / 1024" | bc -l)"
  rm -f "$modules/hostile.ini"
done
