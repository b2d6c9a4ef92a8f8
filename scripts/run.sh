#!/usr/bin/env bash
# Starts the Tolvex wizard under Wine: on the user's display when there is
# one, otherwise under Xvfb, keeping a screenshot of the window.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe=$root/$build/win/builder/Tolvex.exe
if [ ! -f "$exe" ]; then
  echo "Everything is built; the Tolvex wizard itself is not part of this build yet."
  echo "Built programs are under $build/win and $build/host."
  exit 0
fi
# shellcheck source=wine-env.sh
source "$root/scripts/wine-env.sh"
if [ -n "${DISPLAY:-}" ] && xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
  export TOLVEX_USE_USER_DISPLAY=1
  tolvex_wine_prepare
  exec wine "$exe"
fi
tolvex_wine_prepare
shot=$root/$build/tolvex-screenshot.png
wine "$exe" &
pid=$!
sleep 8
import -window root "$shot" && echo "No display: Tolvex ran under Xvfb ($DISPLAY); screenshot saved to $shot"
kill "$pid" 2>/dev/null || true
wineserver -k 2>/dev/null || true
