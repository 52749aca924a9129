#!/bin/sh
# wine-prefix.sh start|stop PREFIX
# start: create the prefix on first use and start a persistent wineserver for it.
# stop:  stop that wineserver.
# Every Wine process here has its standard streams redirected: Wine's services
# otherwise inherit the caller's pipes and a waiting caller (CTest, a shell) never
# sees them close.
set -u
action=$1
WINEPREFIX=$(mkdir -p "$2" && cd "$2" && pwd)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
# the server's own start is never retried: its services would hold a pipe open
unset ZQ_WINE_RETRY
here=$(cd "$(dirname "$0")" && pwd)
server=wineserver
for s in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
  [ -x "$s" ] && { server=$s; break; }
done
case $action in
start)
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$here/wine-run.sh" wineboot -i </dev/null >"$WINEPREFIX/../wineboot.log" 2>&1
    "$server" -w </dev/null >/dev/null 2>&1
  fi
  setsid "$server" -p </dev/null >/dev/null 2>&1 &
  # wait until the server answers
  i=0
  while [ $i -lt 50 ]; do
    "$here/wine-run.sh" cmd /c exit 0 </dev/null >/dev/null 2>&1 && exit 0
    i=$((i+1)); sleep 0.2
  done
  echo "wine-prefix.sh: wineserver for $WINEPREFIX did not start" >&2
  exit 1
  ;;
stop)
  "$server" -k </dev/null >/dev/null 2>&1
  exit 0
  ;;
*)
  echo "usage: wine-prefix.sh start|stop PREFIX" >&2; exit 2 ;;
esac
