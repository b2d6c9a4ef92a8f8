#!/usr/bin/env bash
# Opens the built help file in Wine's help viewer at every context the
# wizard uses and checks that the viewer shows that context's topic (the
# viewer's trace names the text it lays out; WinHelp answers TRUE even for
# an unknown context, so its result proves nothing). Keeps a screenshot of
# each topic in the build tree.
#   help_viewer_test.sh PROBE.exe HELPFILE OUTDIR
set -euo pipefail
probe=$1 help=$2 out=$3
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/wine-env.sh"
tolvex_wine_prepare
mkdir -p "$out"
help_win=$(winepath -w "$help" 2>/dev/null)
status=0
while read -r context title; do
  log=$out/help-$context.log
  WINEDEBUG=+winhelp wine "$probe" "$help_win" "$context" 3 >"$log" 2>&1 &
  pid=$!
  sleep 2
  import -window root "$out/help-$context.png" 2>/dev/null || true
  wait "$pid" || { echo "context $context: the probe failed"; status=1; continue; }
  shown=$(grep -o 'Got text: "[^"]\+"' "$log" | head -n 1 | sed 's/Got text: "\(.*\)"/\1/')
  if [ "$shown" != "$title" ]; then
    echo "context $context: expected topic '$title', the viewer showed '${shown:-nothing}' (see $log)"
    status=1
  else
    echo "context $context: '$title' shown (screenshot $out/help-$context.png)"
  fi
done <<'TABLE'
2 Welcome
3 Choosing files
4 Package options
5 Summary and build
6 Package switches
TABLE
exit $status
