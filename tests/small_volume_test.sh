#!/usr/bin/env bash
# Files that need more space than the target's volume has free are refused
# before anything is written: tolvex-cli extract natively, and under Wine
# tolvex-cli.exe and the package itself (exit 84), on a 1 MB tmpfs. The
# cabinet's records claim 4 MB whose data does not decode, so that a
# refusal by the free-space check (before any decoding) and a failed
# decode are told apart: on a large volume the same input is damaged.
# Mounting needs root; elsewhere the test is skipped (exit 77).
#   small_volume_test.sh TOLVEX-CLI HOSTILE-PACKAGE [WIN-CLI WINE-RUN]
set -uo pipefail
cli=$1
make=$2
win_cli=${3:-}
wine_run=${4:-}
work=$(mktemp -d)
small=$work/small
cleanup() {
  mountpoint -q "$small" && { umount "$small" 2>/dev/null || umount -l "$small"; }
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
source "$(dirname "$0")/support/script_checks.sh"
mkdir -p "$small"
if ! mount -t tmpfs -o size=1m tolvex-small-volume "$small" 2>/dev/null; then
  echo "skipped: a 1 MB tmpfs cannot be mounted here (needs root)"
  exit 77
fi
expect_text() {  # expect_text TEXT what: the last command's output says TEXT
  grep -qF "$1" "$work/out.txt" || { fail "$2: no \"$1\" in"; sed 's/^/    /' "$work/out.txt"; }
}

echo "template" >"$work/t.txt"
"$cli" build -o "$work/plain.exe" --seed 1 "$work/t.txt" >/dev/null || fail "build the template"
"$make" claims-4mb "$work/claims.cab" || fail "write claims.cab"
"$make" claims-4mb "$work/claims.exe" "$work/plain.exe" || fail "write claims.exe"
mkdir -p "$small/user"
echo "the user's own" >"$small/user/keep.txt"
unchanged() {  # unchanged what: the small volume holds just the user's file
  [ "$(cd "$small" && find . | sort | tr '\n' ' ')" = ". ./user ./user/keep.txt " ] ||
    fail "$1: the volume now holds $(cd "$small" && find . | sort | tr '\n' ' ')"
  [ "$(cat "$small/user/keep.txt")" = "the user's own" ] || fail "$1: keep.txt changed"
}
refused() {  # refused TARGET what: the last command refused the 4 MB for TARGET
  grep -qF "refused: the files need 4194304 bytes, but only " "$work/out.txt" &&
    grep -qF " are free in $1" "$work/out.txt" ||
    { fail "$2: not refused for want of space"; sed 's/^/    /' "$work/out.txt"; }
}

# The native tool, into a new folder and into the user's.
for target in "$small/new/deep" "$small/user"; do
  for input in claims.cab claims.exe; do
    expect_code 1 "extract $input into $target" "$cli" extract "$work/$input" -d "$target"
    refused "$target" "extract $input into $target"
    unchanged "extract $input into $target"
  done
done
expect_code 1 "extract claims.exe on a large volume" "$cli" extract "$work/claims.exe" -d "$work/large"
expect_text "the compressed data is damaged" "extract claims.exe on a large volume"

if [ -n "$wine_run" ]; then
  for target in "$small/new/deep" "$small/user"; do
    expect_code 1 "tolvex-cli.exe extract into $target" "$wine_run" "$win_cli" extract \
      "$(windows_path "$work/claims.exe")" -d "$(windows_path "$target")"
    refused "$(windows_path "$target")" "tolvex-cli.exe extract into $target"
    unchanged "tolvex-cli.exe extract into $target"
    expect_code 84 "the package into $target" "$wine_run" "$work/claims.exe" /Q "/D:$(windows_path "$target")"
    unchanged "the package into $target"
  done
  expect_code 81 "the package on a large volume" "$wine_run" "$work/claims.exe" /Q "/D:$(windows_path "$work/large")"
fi

[ "$failures" -eq 0 ] && echo "all small-volume checks passed"
exit $((failures > 0))
