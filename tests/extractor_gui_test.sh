#!/usr/bin/env bash
# The extractor's window driven once under Xvfb, inside Wine's virtual
# desktop (so that frames and captions are drawn), by extractor_gui_driver.
# Screenshots are kept in ARTIFACTS as the test's record.
# Arguments after ARTIFACTS go to the driver after it.
#   extractor_gui_test.sh REPO DRIVER.exe ARTIFACTS [ARGUMENT...]
set -uo pipefail
repo=$1 driver=$2 artifacts=$3
shift 3
# shellcheck source=../scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"
tolvex_wine_prepare || exit 1
mkdir -p "$artifacts"
rm -f "$artifacts"/ready "$artifacts"/shot-done "$artifacts"/result.txt "$artifacts"/*.png
wine explorer "/desktop=tolvexextract,800x600" "$driver" "$artifacts" "$@" &
pid=$!
for _ in $(seq 1 900); do
  if [ -f "$artifacts/ready" ]; then
    name=$(cat "$artifacts/ready")
    rm -f "$artifacts/ready"
    import -window root "$artifacts/$name" || echo "screenshot $name failed"
    touch "$artifacts/shot-done"
  fi
  [ -f "$artifacts/result.txt" ] && break
  sleep 0.2
done
wait "$pid"
if [ ! -f "$artifacts/result.txt" ]; then
  echo "FAIL: the driver did not finish"
  exit 1
fi
cat "$artifacts/result.txt"
ls "$artifacts"/*.png
grep -q '^PASS' "$artifacts/result.txt"
