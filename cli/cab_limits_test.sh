#!/usr/bin/env bash
# tolvex-cli cab at the limits of the cabinet format, on sparse files so
# that gigabytes cost little: a file larger than one folder's 65534 blocks
# is refused before anything is written; files that together pass them
# are written as several folders (here in a set, as 2 GB of stored data
# exceed one cabinet) that cabextract and tolvex-cli extract read back
# exactly; more files than a cabinet lists are refused.
set -uo pipefail
cli=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-cli-limits.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp TZ=UTC
mkdir -p "$TMPDIR"
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expect_nothing_left() {
  local what=$1
  ls ./*.cab ./*.part ./*.tmp >/dev/null 2>&1 && fail "$what: left $(ls ./*.cab ./*.part ./*.tmp 2>/dev/null)"
  return 0
}

# A sparse file of $2 bytes with a few marks, so that misplaced data shows.
sparse_file() {
  local name=$1 size=$2
  truncate -s "$size" "$name"
  printf 'start of %s' "$name" | dd of="$name" conv=notrunc status=none
  printf 'middle of %s' "$name" | dd of="$name" bs=1 seek=$((size / 2 + 12345)) conv=notrunc status=none
  printf 'end' | dd of="$name" bs=1 seek=$((size - 3)) conv=notrunc status=none
}

# Little-endian 16-bit value at byte $2 of file $1.
u16() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }

folder_bytes=$((65534 * 32768))

# 1. One byte more than a folder holds: refused at once, whatever the method.
truncate -s $((folder_bytes + 1)) huge
truncate -s "$folder_bytes" fits
for method in stored mszip lzx:21; do
  "${cli[@]}" cab -o big.cab --method "$method" fits huge >out.txt 2>err.txt
  code=$?
  [ "$code" -eq 1 ] || fail "$method: a file over the folder limit exited $code"
  grep -q "'huge' holds $((folder_bytes + 1)) bytes, more than the $folder_bytes bytes" err.txt ||
    fail "$method: said '$(cat err.txt)'"
  expect_nothing_left "$method over the folder limit"
done
rm -f huge fits

# 2. Two files that pass a folder's blocks together: a new folder starts
# with the second. 2 GB of stored data make a set of two cabinets.
sparse_file a 1100000000
sparse_file b 1047500000
if "${cli[@]}" cab -o z.cab --method stored a b 2>err.txt; then
  [ -f z.cab ] && [ -f z2.cab ] && [ ! -e z3.cab ] || fail "expected z.cab and z2.cab: $(ls)"
  # z.cab: header, the names of z2.cab, then its two folder records.
  [ "$(u16 z.cab 26)" = 2 ] || fail "z.cab holds $(u16 z.cab 26) folders, expected 2"
  first=$(u16 z.cab 48)
  second=$(u16 z.cab 56)
  [ "$first" = $(((1100000000 + 32767) / 32768)) ] || fail "a's folder has $first blocks"
  [ "$second" -gt 0 ] && [ "$second" -le 65534 ] || fail "b's folder has $second blocks in z.cab"
  cabextract -t z.cab >test.txt 2>&1 || fail "cabextract -t: $(cat test.txt)"
  for f in a b; do
    sum=$(md5sum <"$f" | cut -d' ' -f1)
    grep -q "$f .*OK.*$sum" test.txt || fail "cabextract: $f does not match: $(cat test.txt)"
  done
  if "${cli[@]}" extract z.cab -d x >/dev/null 2>err.txt; then
    cmp -s a x/a || fail "tolvex-cli extract: a differs"
    cmp -s b x/b || fail "tolvex-cli extract: b differs"
  else
    fail "tolvex-cli extract: $(cat err.txt)"
  fi
  rm -rf x
else
  fail "two files over a folder: $(cat err.txt)"
fi
rm -f a b z*.cab

# 3. More files than a cabinet can list: refused before any is opened
# (the writer's own count is tested natively at 65535 and 65536).
names=()
for i in $(seq 1 65536); do names+=("f$i"); done
"${cli[@]}" cab -o many.cab "${names[@]}" >out.txt 2>err.txt
[ $? -eq 1 ] || fail "65536 files were not refused"
grep -q "more than 65535 files" err.txt || fail "65536 files: said '$(cat err.txt)'"
expect_nothing_left "65536 files"

# 4. The help states the limits.
"${cli[@]}" cab --help >help.txt
for text in "at most 65535 files" "2147418112 bytes" "65534 blocks" "new folder"; do
  grep -q "$text" help.txt || fail "cab --help does not say '$text'"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all cabinet limit checks passed"
