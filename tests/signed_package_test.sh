#!/usr/bin/env bash
# Packages signed after the build with Authenticode (osslsigncode, a key and
# self-signed certificate made here): plain and encrypted ones verify with
# tolvex-cli, unpack byte for byte under Wine, and keep a signature that
# osslsigncode accepts; a signed package with an image or a cabinet byte
# changed is still refused by both readers.
#   signed_package_test.sh TOLVEX-CLI WINE-RUN [TOLVEX-CLI.EXE]
set -uo pipefail
cli=$1
wine_run=$2
win_cli=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/script_checks.sh"
le32() {  # le32 FILE OFFSET
  od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '
}
windows_path() { echo "Z:${1//\//\\}"; }

src=$work/src
mkdir -p "$src"
head -c 150000 /dev/urandom >"$src/random.bin"
seq 1 6000 | sed 's/$/ a line of text to compress/' >"$src/text.txt"
files=("$src/random.bin" "$src/text.txt")

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Tolvex test signer" >/dev/null 2>&1 || { echo "FAIL: openssl cannot make a test certificate"; exit 1; }

"$cli" build -o "$work/plain.exe" --seed 11 "${files[@]}" >/dev/null || fail "build plain"
TOLVEX_TEST_PW="sign me" "$cli" build -o "$work/secret.exe" --password-env TOLVEX_TEST_PW --seed 12 "${files[@]}" \
  >/dev/null || fail "build encrypted"
export TOLVEX_TEST_PW="sign me"

for name in plain secret; do
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Tolvex test" \
    -in "$work/$name.exe" -out "$work/$name-signed.exe" >/dev/null || fail "osslsigncode sign $name"
  [ "$(le32 "$work/$name-signed.exe" $(($(le32 "$work/$name-signed.exe" 60) + 24 + 128)))" != 0 ] ||
    fail "$name: the signed package has no security entry"
  expect_code 0 "osslsigncode verify $name" osslsigncode verify -CAfile "$work/cert.pem" "$work/$name-signed.exe"
  password=()
  [ "$name" = secret ] && password=(--password-env TOLVEX_TEST_PW)
  expect_code 0 "tolvex-cli verify $name, signed" "$cli" verify "$work/$name-signed.exe" "${password[@]}"
  if [ -n "$win_cli" ]; then
    expect_code 0 "tolvex-cli.exe verify $name, signed" "$wine_run" "$win_cli" verify "$work/$name-signed.exe" \
      "${password[@]}"
  fi
  expect_code 0 "tolvex-cli info $name, signed" "$cli" info "$work/$name-signed.exe"
  grep -q "image CRC-32: .*sound" "$work/out.txt" || fail "info calls the signed $name image unsound"
  out=$work/out-$name
  TOLVEX_PASSWORD="sign me" expect_code 0 "$name, signed, /Q under Wine" \
    "$wine_run" "$work/$name-signed.exe" /Q "/D:$(windows_path "$out")"
  for f in "${files[@]}"; do
    cmp -s "$f" "$out/$(basename "$f")" || fail "$name: $(basename "$f") unpacked under Wine differs"
  done
done
cabextract -t "$work/plain-signed.exe" >/dev/null 2>&1 || fail "cabextract cannot read the signed package"

# One byte changed beside the CheckSum (outside the two fields signing
# rewrites), and one in the cabinet's data: both refused, signed or not.
checksum_at=$(($(le32 "$work/plain-signed.exe" 60) + 24 + 64))
cabinet_at=$((43012 + $(le32 "$work/plain-signed.exe" 43012) + 12))
for name in plain secret; do
  # 43000 lies in the zeros that fill the stub up to 43,008 bytes: covered by
  # the image CRC, but no code a changed byte could send astray.
  for at in $((checksum_at - 1)) $((checksum_at + 4)) 43000 $((cabinet_at + 60000)); do
    cp "$work/$name-signed.exe" "$work/damaged.exe"
    flip "$work/damaged.exe" "$at"
    password=()
    [ "$name" = secret ] && password=(--password-env TOLVEX_TEST_PW)
    expect_code 1 "tolvex-cli verify $name, signed, byte $at changed" "$cli" verify "$work/damaged.exe" "${password[@]}"
    if [ -n "$win_cli" ] && [ "$at" -eq $((checksum_at + 4)) ]; then
      expect_code 1 "tolvex-cli.exe verify $name, signed, byte $at changed" "$wine_run" "$win_cli" verify \
        "$work/damaged.exe" "${password[@]}"
    fi
    rm -rf "$work/left"
    TOLVEX_PASSWORD="sign me" expect_code 81 "$name, signed, byte $at changed, /Q under Wine" \
      "$wine_run" "$work/damaged.exe" /Q "/D:$(windows_path "$work/left")"
    [ -z "$(find "$work/left" -type f 2>/dev/null)" ] || fail "$name: files left behind after damage at $at"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "signed packages: all checks passed"
