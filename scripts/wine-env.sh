#!/usr/bin/env bash
# Wine environment shared by the test launcher and `make run`.
#   source scripts/wine-env.sh; tolvex_wine_prepare      -> prefix + display
#   scripts/wine-env.sh stop                             -> stop our Xvfb and wineserver
# TOLVEX_WINE_HOME (default: build/wine beside this script's repo) holds the
# prefix, the lock, and the number of the Xvfb display we started.

_tolvex_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export TOLVEX_WINE_HOME=${TOLVEX_WINE_HOME:-$_tolvex_root/build/wine}
export WINEPREFIX=${WINEPREFIX:-$TOLVEX_WINE_HOME/prefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: the prefix must come up without asking anything.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

_tolvex_display_works() {
  [ -n "${1:-}" ] && xdpyinfo -display "$1" >/dev/null 2>&1
}

_tolvex_start_xvfb() {
  local dfile=$TOLVEX_WINE_HOME/xvfb.display pfile=$TOLVEX_WINE_HOME/xvfb.pid
  if [ -f "$dfile" ] && _tolvex_display_works ":$(cat "$dfile")"; then
    export DISPLAY=":$(cat "$dfile")"
    return 0
  fi
  local fifo=$TOLVEX_WINE_HOME/xvfb.fifo
  rm -f "$fifo"; mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 9>&- \
    </dev/null >"$TOLVEX_WINE_HOME/xvfb.log" 2>&1 &
  echo $! >"$pfile"
  local num
  read -r -t 20 num <"$fifo" || { echo "wine-env: Xvfb did not start (see $TOLVEX_WINE_HOME/xvfb.log)" >&2; return 1; }
  rm -f "$fifo"
  echo "$num" >"$dfile"
  export DISPLAY=":$num"
}

tolvex_wine_prepare() {
  mkdir -p "$TOLVEX_WINE_HOME"
  (
    flock 9
    if [ "${TOLVEX_USE_USER_DISPLAY:-0}" != 1 ] || ! _tolvex_display_works "${DISPLAY:-}"; then
      _tolvex_start_xvfb || exit 1
      echo "$DISPLAY" >"$TOLVEX_WINE_HOME/display.current"
    else
      echo "$DISPLAY" >"$TOLVEX_WINE_HOME/display.current"
    fi
    if [ ! -f "$WINEPREFIX/.tolvex-ready" ]; then
      export DISPLAY
      wineboot -i >"$TOLVEX_WINE_HOME/wineboot.log" 2>&1 9>&- || true
      wineserver -w 9>&- || true
      if [ -f "$WINEPREFIX/system.reg" ]; then
        touch "$WINEPREFIX/.tolvex-ready"
      else
        echo "wine-env: could not create the Wine prefix $WINEPREFIX (see $TOLVEX_WINE_HOME/wineboot.log)" >&2
        exit 1
      fi
    fi
  ) 9>"$TOLVEX_WINE_HOME/lock" || return 1
  DISPLAY=$(cat "$TOLVEX_WINE_HOME/display.current")
  export DISPLAY
}

tolvex_wine_stop() {
  [ -d "$WINEPREFIX" ] && wineserver -k >/dev/null 2>&1 || true
  local pfile=$TOLVEX_WINE_HOME/xvfb.pid
  if [ -f "$pfile" ]; then
    kill "$(cat "$pfile")" >/dev/null 2>&1 || true
    rm -f "$pfile" "$TOLVEX_WINE_HOME/xvfb.display"
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    stop) tolvex_wine_stop ;;
    prepare) tolvex_wine_prepare && echo "DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX" ;;
    *) echo "usage: $0 prepare|stop" >&2; exit 2 ;;
  esac
fi
