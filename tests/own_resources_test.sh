#!/usr/bin/env bash
# A package with resources of its own (tolvex-cli build --icon,
# --file-version, --version-string, --execution-level), read back by
# independent readers: icoutils and python3-pefile find the icon's images,
# the version numbers and strings and the manifest's level; the layout is
# checked from the PE headers by hand; cabextract, 7zz and bsdtar find the
# cabinet; signed with osslsigncode it still verifies and unpacks byte for
# byte under Wine, and any changed byte of its image is refused.
#   own_resources_test.sh TOLVEX-CLI WINE-RUN
set -uo pipefail
cli=$1
wine_run=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/script_checks.sh"
python=/usr/bin/python3  # Debian's, which has pefile

src=$work/src
mkdir -p "$src"
head -c 120000 /dev/urandom >"$src/random.bin"
seq 1 5000 | sed 's/$/ a line of text to compress/' >"$src/text.txt"
files=("$src/random.bin" "$src/text.txt")

# An icon of 16, 32 and 48 px bitmaps and a PNG-compressed 256 px image.
for size in 16 32 48 256; do
  convert -size ${size}x${size} gradient:navy-gold -depth 8 "PNG32:$work/icon$size.png" || fail "convert $size"
done
icotool -c -o "$work/app.ico" "$work/icon16.png" "$work/icon32.png" "$work/icon48.png" --raw="$work/icon256.png" ||
  fail "icotool cannot make the icon"

expect_code 0 "build with resources" "$cli" build -o "$work/own.exe" --seed 3 --icon "$work/app.ico" \
  --file-version 2.5.1.7 --version-string "CompanyName=Example Ltd" --version-string "ProductName=Example ☃ Tool" \
  --version-string "FileDescription=Example setup" --execution-level requireAdministrator "${files[@]}"

# The icon as icoutils sees it: the same four images as the icon file.
wrestool -x --type=group_icon "$work/own.exe" >"$work/shown.ico" 2>/dev/null || fail "wrestool finds no icon"
[ "$(icotool -l "$work/shown.ico")" = "$(icotool -l "$work/app.ico")" ] || fail "icotool lists other images"

# pefile: the icon images byte for byte, the version, the manifest's level,
# and the layout: image to the end of its last section, its CRC-32, the
# configuration block, the cabinet.
"$python" - "$work/own.exe" "$work/app.ico" >"$work/pefile.txt" 2>&1 <<'PY' || { fail "pefile"; cat "$work/pefile.txt"; }
import struct, sys, zlib, pefile
package, icon = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
pe = pefile.PE(data=package)
def check(ok, what):
    if not ok:
        sys.exit("pefile: " + what)
count = struct.unpack_from("<H", icon, 4)[0]
images = [icon[o:o + n] for n, o in (struct.unpack_from("<II", icon, 6 + 16 * i + 8) for i in range(count))]
found = {}
for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for name in kind.directory.entries:
        for lang in name.directory.entries:
            d = lang.data.struct
            found.setdefault(kind.id, []).append((name.id, pe.get_data(d.OffsetToData, d.Size)))
groups = found.get(pefile.RESOURCE_TYPE["RT_GROUP_ICON"], [])
check(len(groups) == 1, "one icon group")
group = groups[0][1]
ids = [struct.unpack_from("<H", group, 6 + 14 * i + 12)[0] for i in range(struct.unpack_from("<H", group, 4)[0])]
icons = dict(found.get(pefile.RESOURCE_TYPE["RT_ICON"], []))
check([icons.get(i) for i in ids] == images, "the icon's images")
fixed = pe.VS_FIXEDFILEINFO[0]
check((fixed.FileVersionMS, fixed.FileVersionLS) == (0x20005, 0x10007), "file version 2.5.1.7")
check((fixed.ProductVersionMS, fixed.ProductVersionLS) == (0x20005, 0x10007), "product version 2.5.1.7")
strings = {}
for info in pe.FileInfo[0]:
    if info.Key == b"StringFileInfo":
        for table in info.StringTable:
            strings.update(table.entries)
check(strings == {b"CompanyName": b"Example Ltd", b"ProductName": "Example ☃ Tool".encode(),
                  b"FileDescription": b"Example setup", b"FileVersion": b"2.5.1.7",
                  b"ProductVersion": b"2.5.1.7"}, "the version strings: %r" % strings)
manifest = found[pefile.RESOURCE_TYPE["RT_MANIFEST"]][0][1]
check(b'level="requireAdministrator"' in manifest, "the manifest's level")
end = max(s.PointerToRawData + s.SizeOfRawData for s in pe.sections)
check(end > 43008, "an image longer than 43,008 bytes")
check(pe.OPTIONAL_HEADER.SizeOfImage == max(s.VirtualAddress + s.Misc_VirtualSize for s in pe.sections) + 0xFFF & ~0xFFF,
      "SizeOfImage")
stored = [s for s in pe.sections if s.SizeOfRawData]
check(stored[0].PointerToRawData == pe.OPTIONAL_HEADER.SizeOfHeaders, "the first section after the headers")
for a, b in zip(stored, stored[1:]):
    check(a.PointerToRawData + a.SizeOfRawData == b.PointerToRawData, "sections without gaps")
check(struct.unpack_from("<I", package, end)[0] == zlib.crc32(package[:end]), "the image CRC-32 after the image")
length = struct.unpack_from("<I", package, end + 4)[0]
config = end + 4
check(struct.unpack_from("<I", package, config + 8 + length)[0] == zlib.crc32(package[config:config + 8 + length]),
      "the configuration block's CRC-32")
check(package[config + 12 + length:config + 16 + length] == b"MSCF", "the cabinet after the block")
PY

expect_code 0 "tolvex-cli verify" "$cli" verify "$work/own.exe"
expect_code 0 "tolvex-cli info" "$cli" info "$work/own.exe"
for line in "execution level: *requireAdministrator" "icon: *yes, 4 image" "file version: *2.5.1.7" \
            "ProductName: *Example ☃ Tool" "caption: *$"; do
  grep -q "$line" "$work/out.txt" || fail "info does not show '$line'"
done
"$cli" info --json "$work/own.exe" | "$python" -c '
import json, sys
facts = json.load(sys.stdin)
assert facts["executionLevel"] == "requireAdministrator" and facts["iconImages"] == 4, facts
assert facts["version"]["file"] == "2.5.1.7" and facts["version"]["strings"]["ProductName"] == "Example ☃ Tool", facts
' || fail "info --json does not show the resources"
expect_code 0 "cabextract -t" cabextract -t "$work/own.exe"
for lister in "7zz l" "bsdtar tf"; do
  $lister "$work/own.exe" >"$work/list.txt" 2>&1 || fail "$lister cannot read the package"
  grep -q "text.txt" "$work/list.txt" || fail "$lister does not list the cabinet's files"
done

# Signed: the signature covers every byte, and both readers accept it.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Tolvex test signer" >/dev/null 2>&1 || fail "openssl cannot make a test certificate"
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Tolvex test" -in "$work/own.exe" \
  -out "$work/signed.exe" >/dev/null || fail "osslsigncode sign"
expect_code 0 "osslsigncode verify" osslsigncode verify -CAfile "$work/cert.pem" "$work/signed.exe"
expect_code 0 "tolvex-cli verify, signed" "$cli" verify "$work/signed.exe"
expect_code 0 "signed, /Q under Wine" "$wine_run" "$work/signed.exe" /Q "/D:$(windows_path "$work/out")"
for f in "${files[@]}"; do
  cmp -s "$f" "$work/out/$(basename "$f")" || fail "$(basename "$f") unpacked under Wine differs"
done

# A byte changed in the rebuilt resources and one in the relocations moved
# behind them, beyond 43,008 bytes: both refused.
offsets=$("$python" -c "import pefile,sys; pe=pefile.PE(sys.argv[1]); print(pe.sections[-2].PointerToRawData + 100,
  pe.sections[-1].PointerToRawData + 16)" "$work/own.exe")
for at in $offsets; do
  cp "$work/signed.exe" "$work/damaged.exe"
  flip "$work/damaged.exe" "$at"
  expect_code 1 "verify, byte $at changed" "$cli" verify "$work/damaged.exe"
  expect_code 81 "byte $at changed, /Q under Wine" "$wine_run" "$work/damaged.exe" /Q \
    "/D:$(windows_path "$work/left-$at")"
  [ ! -e "$work/left-$at" ] || fail "files left behind after damage at $at"
done

# Without resources of its own a package is what it always was: the
# default level names nothing new.
expect_code 0 "build plain" "$cli" build -o "$work/plain.exe" --seed 3 "${files[@]}"
expect_code 0 "build asInvoker" "$cli" build -o "$work/invoker.exe" --seed 3 --execution-level asInvoker "${files[@]}"
cmp -s "$work/plain.exe" "$work/invoker.exe" || fail "--execution-level asInvoker changed the package"
expect_code 0 "tolvex-cli info, plain" "$cli" info "$work/plain.exe"
for line in "extractor image: *43008 bytes$" "execution level: *asInvoker" "icon: *no" \
            "CompanyName: *The Tolvex developers" "FileDescription: *Tolvex self-extracting package"; do
  grep -q "$line" "$work/out.txt" || fail "info on the plain package does not show '$line'"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "packages with their own resources: all checks passed"
