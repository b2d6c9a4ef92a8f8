#!/usr/bin/env bash
# tolvex-cli cab --method lzx:W for every window from 15 to 21: each cabinet
# passes cabextract -t and extracts to exactly the input files. Inputs mix
# text, x86 code (Wine's PE files when present), zeros, an empty file and
# incompressible bytes, and together exceed 2 MB + 64 KB so the window slides.
set -uo pipefail
export LC_ALL=C
cli=("$@")  # the program (and any launcher in front of it)
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-lzx-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/in"
cd "$work" || exit 1
failures=0

seq 1 150000 >in/numbers.txt
head -c 700000 /dev/zero >in/zeros.bin
: >in/empty
awk 'BEGIN { srand(7); for (i = 0; i < 400000; i++) printf "%c", int(rand() * 256) }' >in/noise.bin
n=0
for f in /usr/lib/i386-linux-gnu/wine/i386-windows/*.dll; do
  [ -f "$f" ] || continue
  cp "$f" "in/pe$n.dll"
  n=$((n + 1))
  [ "$(du -sb in | cut -f1)" -gt 2400000 ] && break
done
[ "$(du -sb in | cut -f1)" -gt 2200000 ] || cat in/numbers.txt in/numbers.txt in/numbers.txt >in/more.txt

for w in 15 16 17 18 19 20 21; do
  rm -rf out && mkdir out
  if ! "${cli[@]}" cab -o "lzx$w.cab" --method "lzx:$w" in/* >err.txt 2>&1; then
    echo "FAIL: lzx:$w: $(cat err.txt)"
    failures=$((failures + 1))
    continue
  fi
  if ! cabextract -q -t "lzx$w.cab" >/dev/null 2>&1 || ! cabextract -q -d out "lzx$w.cab" >/dev/null 2>&1; then
    echo "FAIL: lzx:$w: cabextract refuses the cabinet"
    failures=$((failures + 1))
  elif ! diff -r in out >/dev/null; then
    echo "FAIL: lzx:$w: extracted files differ"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "lzx:15 to lzx:21 cabinets check out"
