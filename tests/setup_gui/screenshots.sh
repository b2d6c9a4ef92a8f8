#!/usr/bin/env bash
# Runs the screenshot case of the setup GUI driver inside a Wine desktop
# window (which draws window frames and captions, unlike bare Xvfb), then
# turns its BMP pictures into PNG files in OUT.
#   screenshots.sh DRIVER.exe OUT WINEPREFIX
set -euo pipefail
driver=$1 out=$2
export WINEPREFIX=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/wine-env.sh
source "$here/../../scripts/wine-env.sh"
tolvex_wine_prepare

rm -rf "$out"
mkdir -p "$out"
result="$out/result.xml"
TOLVEX_SHOT_DIR=$(winepath -w "$out" 2>/dev/null)
export TOLVEX_SHOT_DIR
wine explorer /desktop=tolvexsetupshots,1024x768 "$driver" \
  "--gtest_output=xml:$(winepath -w "$result" 2>/dev/null)" >"$out/driver.log" 2>&1 &
desktop=$!
# The desktop window may outlive the driver; the result file marks its end.
for _ in $(seq 1 240); do
  [ -s "$result" ] && grep -q '</testsuites>' "$result" && break
  sleep 0.5
done
sleep 1
kill "$desktop" 2>/dev/null || true
if ! [ -s "$result" ]; then
  echo "screenshots: the driver wrote no result (see $out/driver.log)" >&2
  exit 1
fi
for bmp in "$out"/*.bmp; do
  [ -e "$bmp" ] || continue
  convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
done
ls -l "$out"
if grep -q '<failure' "$result"; then
  sed -n 's/.*<failure message="\([^"]*\)".*/\1/p' "$result" >&2
  exit 1
fi
for name in install-before chooser-at-target install-during install-done; do
  [ -s "$out/$name.png" ] || { echo "screenshots: $name.png missing" >&2; exit 1; }
done
echo "screenshots kept in $out"
