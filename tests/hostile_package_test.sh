#!/usr/bin/env bash
# tolvex-cli verify and extract, and the package itself under Wine, on
# hostile cabinets (tests/hostile_package.cpp): folders that share their
# data (an expansion bomb among them) are refused before anything is
# written, files that claim more than their folders hold likewise, and
# sound cabinets of 65,532 folders read back. The package reads no MSZIP
# (no package writer puts it in a package): such a package is refused as
# damaged and leaves nothing, though tolvex-cli reads it.
#   hostile_package_test.sh TOLVEX-CLI HOSTILE-PACKAGE [WINE-RUN]
set -uo pipefail
cli=$1
make=$2
wine_run=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/script_checks.sh"
expect_text() {  # expect_text TEXT what: the last command's output says TEXT
  grep -qF "$1" "$work/out.txt" || { fail "$2: no \"$1\" in"; sed 's/^/    /' "$work/out.txt"; }
}
# A target folder holding one file of the user's; it must stay exactly so.
user_target() {
  rm -rf "$1"
  mkdir -p "$1"
  echo "the user's own" >"$1/keep.txt"
}
untouched() {
  [ "$(ls -A "$1")" = "keep.txt" ] || fail "$2: $1 holds $(ls -A "$1" | head -5 | tr '\n' ' ')"
  [ "$(cat "$1/keep.txt")" = "the user's own" ] || fail "$2: keep.txt changed"
}

export TOLVEX_TEST_PASSWORD=hostile-secret
echo "template" >"$work/t.txt"
"$cli" build -o "$work/plain.exe" --seed 1 "$work/t.txt" >/dev/null || fail "build the template"
"$cli" build -o "$work/rc4.exe" --seed 1 --password-env TOLVEX_TEST_PASSWORD "$work/t.txt" >/dev/null ||
  fail "build the encrypted template"
for kind in shared-2000 many-65532 bomb huge-claims; do
  "$make" "$kind" "$work/$kind.cab" || fail "write $kind.cab"
  "$make" "$kind" "$work/$kind.exe" "$work/plain.exe" || fail "write $kind.exe"
  "$make" "$kind" "$work/$kind-rc4.exe" "$work/rc4.exe" TOLVEX_TEST_PASSWORD || fail "write $kind-rc4.exe"
done
cabextract -q -t "$work/many-65532.cab" >/dev/null 2>&1 || fail "cabextract finds the sound 65,532-folder cabinet damaged"
"$make" mszip "$work/mszip.cab" || fail "write mszip.cab"
"$make" mszip "$work/mszip.exe" "$work/plain.exe" || fail "write mszip.exe"
cabextract -q -t "$work/mszip.cab" >/dev/null 2>&1 || fail "cabextract finds the MSZIP cabinet damaged"
expect_code 0 "verify mszip.exe" "$cli" verify "$work/mszip.exe"
expect_text "sound, 2 file(s), 32780 bytes" "verify mszip.exe"

# Folders on the same data: refused by verify and extract, in plain
# cabinets, packages and encrypted packages.
for input in shared-2000.cab shared-2000-rc4.exe bomb.cab bomb.exe bomb-rc4.exe; do
  expect_code 1 "verify $input" "$cli" verify "$work/$input" --password-env TOLVEX_TEST_PASSWORD
  expect_text "refused: two folders of the cabinet claim the same data" "verify $input"
  user_target "$work/out"
  expect_code 1 "extract $input" "$cli" extract "$work/$input" -d "$work/out" --password-env TOLVEX_TEST_PASSWORD
  expect_text "refused: two folders of the cabinet claim the same data" "extract $input"
  untouched "$work/out" "extract $input"
done
expect_code 1 "extract bomb.exe into a new folder" "$cli" extract "$work/bomb.exe" -d "$work/new/deep"
[ -e "$work/new" ] && fail "extract bomb.exe created its target folder"

# Files that claim more than their folders hold (4 GB each, from 64 bytes):
# refused from the records, before writing.
for input in huge-claims.cab huge-claims.exe; do
  user_target "$work/out"
  expect_code 1 "extract $input" "$cli" extract "$work/$input" -d "$work/out"
  expect_text "the cabinet is damaged: its file records do not match the data of their folder" "extract $input"
  untouched "$work/out" "extract $input"
  expect_code 1 "extract $input into a new folder" "$cli" extract "$work/$input" -d "$work/new/deep"
  [ -e "$work/new" ] && fail "extract $input created its target folder"
done

# 65,532 folders of their own: sound, also encrypted (checked, not
# extracted: writing 65,532 files is the file system's test, not the
# readers').
expect_code 0 "verify many-65532-rc4.exe" "$cli" verify "$work/many-65532-rc4.exe" --password-env TOLVEX_TEST_PASSWORD
expect_text "sound, 65532 file(s), 524256 bytes" "verify many-65532-rc4.exe"

# The next cabinet of a set: a file of the first cabinet's folder, by a
# bare name, and only a regular file (a FIFO must not make verify wait).
mkdir -p "$work/set/sub" "$work/set/dir.cab" "$work/elsewhere"
"$make" set-second "$work/elsewhere/second.cab"
"$make" set-second "$work/set/sub/second.cab"
"$make" set-second "$work/set/second.cab"
mkfifo "$work/set/fifo.cab"
"$make" set-first:second.cab "$work/set/first.cab"
expect_code 0 "verify a set by a bare name" "$cli" verify "$work/set/first.cab"
expect_text "sound, 2 file(s), 41 bytes in 2 cabinets" "verify a set by a bare name"
for name in ../elsewhere/second.cab sub/second.cab 'sub\second.cab' "$work/elsewhere/second.cab" 'C:second.cab'; do
  "$make" "set-first:$name" "$work/set/first.cab"
  expect_code 1 "verify with the next cabinet $name" "$cli" verify "$work/set/first.cab"
  expect_text "refused: the next cabinet of the set is named \"$name\", not a file of the cabinet's folder" \
    "verify with the next cabinet $name"
done
for name in fifo.cab dir.cab; do
  "$make" "set-first:$name" "$work/set/first.cab"
  expect_code 1 "verify with the next cabinet $name" timeout 20 "$cli" verify "$work/set/first.cab"
  expect_text "refused: the next cabinet of the set, $work/set/$name, is not a regular file" \
    "verify with the next cabinet $name"
  user_target "$work/out"
  expect_code 1 "extract with the next cabinet $name" timeout 20 "$cli" extract "$work/set/first.cab" -d "$work/out"
  untouched "$work/out" "extract with the next cabinet $name"
done

# The packages themselves under Wine, in quiet mode: 81 (damaged) for the
# bomb, for the files that claim more than their folders and for MSZIP
# (its stored folder comes first and is written before the MSZIP one is
# met); nothing written.
if [ -n "$wine_run" ]; then
  winpath() { echo "Z:${1//\//\\}"; }
  export TOLVEX_PASSWORD=$TOLVEX_TEST_PASSWORD
  for input in bomb.exe bomb-rc4.exe huge-claims.exe mszip.exe; do
    want=81
    user_target "$work/out"
    expect_code "$want" "package $input under Wine" \
      "$wine_run" "$work/$input" /Q "/D:$(winpath "$work/out")"
    untouched "$work/out" "package $input under Wine"
    expect_code "$want" "package $input under Wine, new folder" "$wine_run" "$work/$input" /Q \
      "/D:$(winpath "$work/new/deep")"
    [ -e "$work/new" ] && fail "package $input under Wine created its target folder"
  done
fi

[ "$failures" -eq 0 ] && echo "all hostile-package checks passed"
exit $((failures > 0))
