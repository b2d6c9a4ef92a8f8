#!/usr/bin/env bash
# tolvex-cli cab --method lzx:W for every window from 15 to 21: each cabinet
# passes cabextract -t and extracts to exactly the input files. Inputs mix
# text, x86 code (Wine's PE files when present), zeros, an empty file and
# incompressible bytes, and together exceed 2 MB + 64 KB so the window slides.
# Then --threads (the same cabinet and package with any count) and --order
# (the files in the cabinet in the order asked, the cabinet still exact).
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

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The names in a cabinet, in the order of its file records.
listed() { cabextract -l "$1" 2>/dev/null | awk -F' [|] ' 'NF == 3 { print $3 }' | tail -n +2; }

# --threads: the same bytes with none, one and several finder threads.
for t in 0 1 3; do
  "${cli[@]}" cab -o "t$t.cab" --method lzx:21 --threads "$t" in/* >err.txt 2>&1 || fail "--threads $t: $(cat err.txt)"
done
cmp -s t0.cab lzx21.cab && cmp -s t1.cab lzx21.cab && cmp -s t3.cab lzx21.cab ||
  fail "--threads 0, 1, 3 and the default give different cabinets"
for t in 0 2; do
  "${cli[@]}" build -o "p$t.exe" --seed 5 --threads "$t" in/numbers.txt in/zeros.bin >err.txt 2>&1 ||
    fail "build --threads $t: $(cat err.txt)"
done
cmp -s p0.exe p2.exe || fail "build --threads 0 and 2 give different packages"
cabextract -q -t p0.exe >/dev/null 2>&1 || fail "cabextract refuses the package's cabinet"
for bad in 9 -1 x; do
  "${cli[@]}" cab -o bad.cab --threads "$bad" in/empty >err.txt 2>&1
  [ $? -eq 2 ] && grep -q -- "--threads needs" err.txt || fail "--threads $bad is not refused"
done

# --order: given keeps the list, name and type sort (type by extension
# first); the cabinets extract exactly.
mkdir -p ord
printf 'b text\n' >ord/b.txt
printf 'a data\n' >ord/a.dat
printf 'C text\n' >ord/C.txt
printf 'no extension\n' >ord/z
printf 'a text\n' >ord/a.txt
list=(ord/b.txt ord/a.dat ord/C.txt ord/z ord/a.txt)
for order in given name type; do
  "${cli[@]}" cab -o "o-$order.cab" --method lzx:16 --order "$order" "${list[@]}" >err.txt 2>&1 ||
    fail "--order $order: $(cat err.txt)"
  rm -rf out && mkdir out
  cabextract -q -d out "o-$order.cab" >/dev/null 2>&1 && diff -r ord out >/dev/null || fail "--order $order: not exact"
done
"${cli[@]}" cab -o o-default.cab --method lzx:16 "${list[@]}" >/dev/null 2>&1
cmp -s o-default.cab o-given.cab || fail "--order given differs from the default"
[ "$(listed o-given.cab | tr '\n' ' ')" = "b.txt a.dat C.txt z a.txt " ] || fail "--order given: $(listed o-given.cab)"
[ "$(listed o-name.cab | tr '\n' ' ')" = "a.dat a.txt b.txt C.txt z " ] || fail "--order name: $(listed o-name.cab)"
[ "$(listed o-type.cab | tr '\n' ' ')" = "z a.dat a.txt b.txt C.txt " ] || fail "--order type: $(listed o-type.cab)"
"${cli[@]}" build -o ord.exe --seed 5 --order type "${list[@]}" >err.txt 2>&1 || fail "build --order type: $(cat err.txt)"
[ "$(listed ord.exe | tr '\n' ' ')" = "z a.dat a.txt b.txt C.txt " ] || fail "build --order type: $(listed ord.exe)"
"${cli[@]}" cab -o bad.cab --order size in/empty >err.txt 2>&1
[ $? -eq 2 ] && grep -q -- "--order needs" err.txt || fail "--order size is not refused"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "lzx:15 to lzx:21 cabinets, --threads and --order check out"
