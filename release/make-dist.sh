#!/usr/bin/env bash
# Lays out the release folder: Setup.exe and beside it the files it
# installs (Tolvex.exe, Tolvex.hlp, Tolvex.cnt, manual.html, license.txt,
# history.txt), and tolvex-cli.exe for scripted builds on Windows (Setup
# does not install it; it runs from wherever it is copied).
#   release/make-dist.sh BUILD_DIR DIST_DIR
# Parts that are not built yet are left out (Tolvex.exe) or stand in as
# placeholders that say so (the help files), with a notice.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
dist=${2:-dist}

rm -rf "$dist"
mkdir -p "$dist"

cp "$build/win/setup/Setup.exe" "$dist/Setup.exe"

if [ -f "$build/win/builder/Tolvex.exe" ]; then
  cp "$build/win/builder/Tolvex.exe" "$dist/Tolvex.exe"
else
  echo "make dist: NOTICE: $build/win/builder/Tolvex.exe is not built yet; dist/ has no Tolvex.exe" \
       "(Setup.exe refuses to install without it)." >&2
fi

# The command-line program without its debugging information (a quarter
# of the size).
cli=$build/win/cli/tolvex-cli.exe
if [ -f "$cli" ]; then
  i686-w64-mingw32-strip -o "$dist/tolvex-cli.exe" "$cli"
else
  echo "make dist: NOTICE: $cli is not built yet; dist/ has no tolvex-cli.exe." >&2
fi

# Text files in the line ends Windows editors expect.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
crlf "$root/LICENSE" "$dist/license.txt"
crlf "$root/release/history.txt" "$dist/history.txt"

# The help files, written by the help tool into the Windows tree.
for ext in hlp cnt; do
  help="$build/win/help/Tolvex.$ext"
  if [ -f "$help" ]; then
    cp "$help" "$dist/Tolvex.$ext"
  else
    echo "make dist: NOTICE: $help is not built yet; dist/Tolvex.$ext is a placeholder." >&2
    printf 'Placeholder: the Tolvex 1.10 help file (Tolvex.%s) is not built yet.\r\n' "$ext" >"$dist/Tolvex.$ext"
  fi
done

# The manual Help opens where there is no WinHelp viewer.
manual="$build/win/help/manual.html"
[ -f "$manual" ] || manual="$root/docs/manual.html"
cp "$manual" "$dist/manual.html"

echo "make dist: release folder $dist:"
ls -l "$dist"
