#!/bin/sh
# Runs a Windows program under 64-bit Wine in the build tree's own prefix.
# ZQ_WINEPREFIX (set by CTest) or WINEPREFIX names the prefix.
#
# With ZQ_WINE_RETRY set (the test presets and scripts/test.sh set it), a
# program that exits with code 1 having printed nothing at all, and without a
# stand-in writing to ZQ_SIM_EVENTLOG, is started once more, and that is said:
# Wine now and then fails to start a program that way (about 1 start in 1,500),
# before any library of ours is loaded. Any other failure stays a failure.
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
wine=""
for w in /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine64 "$(command -v wine64)" "$(command -v wine)"; do
  [ -n "$w" ] && [ -x "$w" ] && { wine=$w; break; }
done
if [ -z "$wine" ]; then
  echo "wine-run.sh: no 64-bit Wine found" >&2
  exit 127
fi
[ -n "${ZQ_WINE_RETRY:-}" ] || exec "$wine" "$@"

# The stand-ins' event log as a Linux path (it may be given as Z:\...), and its size.
log=${ZQ_SIM_EVENTLOG:-}
case $log in
  [Zz]:*) log=$(printf '%s' "${log#??}" | tr '\\' '/') ;;
esac
logSize() { if [ -n "$log" ] && [ -f "$log" ]; then wc -c <"$log"; else echo none; fi; }

seen=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$seen" "$seen.out" "$seen.err" "$seen.rc"' EXIT
before=$(logSize)
# each stream passes through as it comes, and is kept to be looked at
exec 3>&1 4>&2
{ { { "$wine" "$@" 3>&- 4>&-; echo $? >"$seen.rc"; } | tee "$seen.out" >&3; } 2>&1 | tee "$seen.err" >&4; }
rc=$(cat "$seen.rc")
if [ "$rc" = 1 ] && [ ! -s "$seen.out" ] && [ ! -s "$seen.err" ] && [ "$(logSize)" = "$before" ]; then
  echo "wine-run.sh: $1 exited with code 1 before printing anything or loading a stand-in (a start that Wine failed); starting it once more" >&2
  rm -f "$seen" "$seen.out" "$seen.err" "$seen.rc"
  trap - EXIT
  exec 3>&- 4>&-
  exec "$wine" "$@"
fi
exit "$rc"
