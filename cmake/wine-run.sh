#!/bin/sh
# Runs a Windows program under 64-bit Wine in the build tree's own prefix.
# ZQ_WINEPREFIX (set by CTest) or WINEPREFIX names the prefix.
[ -n "$ZQ_WINEPREFIX" ] && WINEPREFIX=$ZQ_WINEPREFIX
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# A crash must end the program with a failing exit code. With Wine's debugger
# started on the crash, the process exits with 0 whenever no terminal is
# attached (CTest, a pipe), so a crashing test would pass. Name winedbg in
# WINEDLLOVERRIDES yourself to keep it.
case $WINEDLLOVERRIDES in
  *winedbg*) ;;
  *) WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winedbg.exe=d" ;;
esac
export WINEDLLOVERRIDES
for w in /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine64 "$(command -v wine64)" "$(command -v wine)"; do
  [ -n "$w" ] && [ -x "$w" ] && exec "$w" "$@"
done
echo "wine-run.sh: no 64-bit Wine found" >&2
exit 127
