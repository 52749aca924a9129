#!/bin/sh
# Peak memory (resident set) of zqsysdiff.exe over captures that hold large
# files: two sample folders (which stand for captures) with files of the
# given size added to "rm\", against the same two folders without them. Prints
# the peak of each run and what the files add to it.
#
#   bench/sysdiff_memory.sh [megabytes=600]
#
# ZQ_SYSDIFF names another zqsysdiff.exe to measure (an older build). The
# files are sparse: they take no room on the disk, but are read as any other.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
megabytes=${1:-600}
build=${ZQ_BUILD:-$top/build/windows}
program=${ZQ_SYSDIFF:-$build/bin/zqsysdiff.exe}
prefix=$build/wineprefix
work=$(mktemp -d)
trap 'rm -rf "$work"; "$top/cmake/wine-prefix.sh" stop "$prefix" >/dev/null 2>&1 || true' EXIT
"$top/cmake/wine-prefix.sh" start "$prefix"
export ZQ_WINEPREFIX=$prefix

# A sparse file of $2 megabytes ending with the byte $3.
large() {
  truncate -s "$(($2 * 1048576 - 1))" "$1"
  printf '%s' "$3" >>"$1"
}

# One comparison: "<peak KB>"; zqsysdiff's exit code 0 or 1 is no failure.
peak() {
  /usr/bin/time -f '%M' -o "$work/one" "$top/cmake/wine-run.sh" "$program" "$1" "$2" >/dev/null 2>&1 ||
    [ $? -le 1 ] || { echo "zqsysdiff failed on $1 $2" >&2; exit 1; }
  tail -n 1 "$work/one"
}

cp -r "$top/systems/one-chassis" "$work/empty-a"
cp -r "$top/systems/one-chassis" "$work/empty-b"
base=$(peak "$work/empty-a" "$work/empty-b")

printf '%-44s %12s %12s\n' "captures" "peak KB" "added KB"
printf '%-44s %12s %12s\n' "without large files" "$base" 0
one() {
  name=$1
  shift
  rm -rf "$work/a" "$work/b"
  cp -r "$work/empty-a" "$work/a"
  cp -r "$work/empty-b" "$work/b"
  "$@"
  kb=$(peak "$work/a" "$work/b")
  printf '%-44s %12s %12s\n' "$name" "$kb" "$((kb - base))"
}
same() { large "$work/a/rm/big.bin" "$megabytes" x; large "$work/b/rm/big.bin" "$megabytes" x; }
differ() { large "$work/a/rm/big.bin" "$megabytes" x; large "$work/b/rm/big.bin" "$megabytes" y; }
two() {
  differ
  large "$work/a/rm/second.bin" "$megabytes" x
  large "$work/b/rm/second.bin" "$megabytes" y
}
ini() { large "$work/a/rm/big.ini" 20 x; large "$work/b/rm/big.ini" 20 y; }
parsed() {
  awk 'BEGIN { print "[S]"; for (i = 0; i < 600000; ++i) print "key" i "=value" i }' >"$work/a/rm/parsed.ini"
  cp "$work/a/rm/parsed.ini" "$work/b/rm/parsed.ini"
  printf 'x=y\n' >>"$work/b/rm/parsed.ini"
}
one "one ${megabytes} MB file, the same in both" same
one "one ${megabytes} MB file, its last byte differs" differ
one "two ${megabytes} MB files, each differs" two
one "a 20 MB *.ini file, its last byte differs" ini
one "a 12 MB *.ini file (600,000 keys) read as one" parsed
