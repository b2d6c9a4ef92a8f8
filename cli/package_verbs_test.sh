#!/usr/bin/env bash
# tolvex-cli info, verify and extract on packages made by tolvex-cli build
# and on cabinets made by tolvex-cli cab with every method: what they
# unpack must equal the source files and what cabextract unpacks, damage
# must be refused with nothing left, and passwords never come from the
# command line.
#   package_verbs_test.sh TOLVEX-CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../tests/support/script_checks.sh"

src=$work/src
mkdir -p "$src"
head -c 100000 /dev/urandom >"$src/random.bin"
seq 1 8000 | sed 's/$/ a line of text to compress/' >"$src/text.txt"
: >"$src/empty.dat"
head -c 200000 "$cli" >"$src/program.bin"
touch -d '2020-05-17 08:09:10' "$src/text.txt"
files=("$src/random.bin" "$src/text.txt" "$src/empty.dat" "$src/program.bin")

same_tree() {  # same_tree DIR: holds exactly the source files, byte for byte
  for f in "${files[@]}"; do
    cmp -s "$f" "$1/$(basename "$f")" || fail "$1/$(basename "$f") differs from the source"
  done
  [ "$(find "$1" -type f | wc -l)" -eq "${#files[@]}" ] || fail "$1 holds other files"
}

# A package from the build pipeline.
expect_code 0 "build" "$cli" build -o "$work/plain.exe" --caption "Verbs test" --extract-to '<TempDir>\verbs' \
  --run 'setup.exe /s' --seed 7 "${files[@]}"
expect_code 0 "info" "$cli" info "$work/plain.exe"
for line in "caption: *Verbs test" "extract to: *<TempDir>.verbs" "command: *setup.exe /s" "encrypted: *no" \
            "image CRC-32: .*sound" "config CRC-32: .*sound" "LZX window 2\^21" "2020-05-17 08:09:10 .* text.txt"; do
  grep -q "$line" "$work/out.txt" || fail "info does not show '$line'"
done
expect_code 0 "verify" "$cli" verify "$work/plain.exe"
expect_code 0 "extract" "$cli" extract "$work/plain.exe" -d "$work/ours"
same_tree "$work/ours"
cabextract -q -d "$work/theirs" "$work/plain.exe" >/dev/null 2>&1 || fail "cabextract cannot read the package"
diff -r "$work/ours" "$work/theirs" >/dev/null || fail "extract and cabextract differ"
[ "$(stat -c %Y "$work/ours/text.txt")" = "$(stat -c %Y "$work/theirs/text.txt")" ] ||
  fail "extract and cabextract give text.txt different dates"

# A package whose cabinet holds several folders (--jobs): the same package
# every time, verified and extracted exactly.
for run in a b; do
  expect_code 0 "build --jobs 3" "$cli" build -o "$work/jobs-$run.exe" --jobs 3 --seed 7 "${files[@]}"
done
cmp -s "$work/jobs-a.exe" "$work/jobs-b.exe" || fail "build --jobs 3 gave two different packages"
expect_code 0 "verify, several folders" "$cli" verify "$work/jobs-a.exe"
expect_code 0 "extract, several folders" "$cli" extract "$work/jobs-a.exe" -d "$work/ours-jobs"
same_tree "$work/ours-jobs"
cabextract -q -d "$work/theirs-jobs" "$work/jobs-a.exe" >/dev/null 2>&1 || fail "cabextract on the --jobs package"
diff -r "$work/ours-jobs" "$work/theirs-jobs" >/dev/null || fail "--jobs package: extract and cabextract differ"
expect_code 0 "build --jobs 1" "$cli" build -o "$work/jobs-1.exe" --jobs 1 --seed 7 --caption "Verbs test" \
  --extract-to '<TempDir>\verbs' --run 'setup.exe /s' "${files[@]}"
cmp -s "$work/jobs-1.exe" "$work/plain.exe" || fail "build --jobs 1 differs from the build without --jobs"

# Damage in the image, the configuration block and the cabinet.
cabinet_end=$(stat -c %s "$work/plain.exe")
for at in 100 43009 43020 $((cabinet_end - 1000)); do
  cp "$work/plain.exe" "$work/damaged.exe"
  flip "$work/damaged.exe" "$at"
  expect_code 1 "verify, byte $at damaged" "$cli" verify "$work/damaged.exe"
  rm -rf "$work/left"
  mkdir -p "$work/left"
  echo "the user's own" >"$work/left/text.txt"
  expect_code 1 "extract, byte $at damaged" "$cli" extract "$work/damaged.exe" -d "$work/left"
  [ "$(find "$work/left" -type f)" = "$work/left/text.txt" ] || fail "extract left files behind after damage at $at"
  [ "$(cat "$work/left/text.txt")" = "the user's own" ] || fail "extract destroyed an existing file (damage at $at)"
done

# An encrypted package.
echo "a pass phrase" | "$cli" build -o "$work/secret.exe" --password-stdin "${files[@]}" >/dev/null ||
  fail "build with a password"
expect_code 3 "verify without password" "$cli" verify "$work/secret.exe"
expect_code 2 "password on the command line" "$cli" verify "$work/secret.exe" --password "a pass phrase"
export TOLVEX_TEST_PW="a pass phrase"
expect_code 0 "verify, right password" "$cli" verify "$work/secret.exe" --password-env TOLVEX_TEST_PW
export TOLVEX_TEST_PW="a pass phrasE"
expect_code 3 "verify, wrong password" "$cli" verify "$work/secret.exe" --password-env TOLVEX_TEST_PW
expect_code 3 "extract, wrong password" "$cli" extract "$work/secret.exe" -d "$work/wrong" --password-env TOLVEX_TEST_PW
[ ! -e "$work/wrong" ] || fail "extract with a wrong password wrote something"
echo "a pass phrase" | "$cli" extract "$work/secret.exe" -d "$work/decrypted" --password-stdin >/dev/null ||
  fail "extract, password from stdin"
same_tree "$work/decrypted"

# Plain cabinets of every method: our decoders next to cabextract.
for method in stored mszip lzx:15 lzx:16 lzx:17 lzx:18 lzx:19 lzx:20 lzx:21; do
  name=${method/:/-}
  expect_code 0 "cab $method" "$cli" cab -o "$work/$name.cab" --method "$method" "${files[@]}"
  expect_code 0 "verify $method" "$cli" verify "$work/$name.cab"
  expect_code 0 "extract $method" "$cli" extract "$work/$name.cab" -d "$work/ours-$name"
  same_tree "$work/ours-$name"
  cabextract -q -d "$work/theirs-$name" "$work/$name.cab" >/dev/null 2>&1 || fail "cabextract on $method"
  diff -r "$work/ours-$name" "$work/theirs-$name" >/dev/null || fail "$method: extract and cabextract differ"
done

# Cabinet sets: folders and split data blocks that go on in the next
# cabinet, files listed in several cabinets.
mkdir -p "$work/many"
for i in $(seq 1 30); do head -c $((i * 2999)) "$src/text.txt" >"$work/many/part$i.txt"; done
cp "$src/random.bin" "$work/many/"
for method in stored mszip lzx:21; do
  name=set-${method/:/-}
  mkdir -p "$work/$name"
  expect_code 0 "cab set $method" "$cli" cab -o "$work/$name/set.cab" --method "$method" --max-size 45000 \
    --folder-threshold 20000 "$work"/many/*
  [ -f "$work/$name/set2.cab" ] || fail "$method: no cabinet set was made"
  expect_code 0 "verify set $method" "$cli" verify "$work/$name/set.cab"
  expect_code 0 "extract set $method" "$cli" extract "$work/$name/set.cab" -d "$work/ours-$name"
  diff -r "$work/ours-$name" "$work/many" >/dev/null || fail "$method set: extract differs from the sources"
  cabextract -q -d "$work/theirs-$name" "$work/$name/set.cab" >/dev/null 2>&1 || fail "cabextract on the $method set"
  diff -r "$work/ours-$name" "$work/theirs-$name" >/dev/null || fail "$method set: extract and cabextract differ"
  expect_code 1 "verify a set from its second cabinet" "$cli" verify "$work/$name/set2.cab"
done
rm "$work/set-stored/set3.cab"
expect_code 1 "verify a set with a cabinet missing" "$cli" verify "$work/set-stored/set.cab"

[ "$failures" -eq 0 ] && echo "all package verb checks passed"
exit $((failures > 0))
