#!/usr/bin/env bash
# Tolvex's own programs carry their version information, as python3-pefile
# reads it: version 1.10, the company, the product and what each program
# is. A package without resources of its own carries the extractor's.
#   program_versions_test.sh TOLVEX-CLI TOLVEX.EXE SETUP.EXE TOLVEX-CLI.EXE EXTRACTOR.EXE
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/script_checks.sh"

echo "a file" >"$work/file.txt"
expect_code 0 "build a plain package" "$cli" build -o "$work/package.exe" "$work/file.txt"

check() {  # check PROGRAM DESCRIPTION
  /usr/bin/python3 - "$1" "$2" >"$work/out.txt" 2>&1 <<'PY' || { fail "$(basename "$1")"; cat "$work/out.txt"; }
import sys, pefile
pe = pefile.PE(sys.argv[1])
fixed = pe.VS_FIXEDFILEINFO[0]
if (fixed.FileVersionMS, fixed.FileVersionLS, fixed.ProductVersionMS) != (0x1000A, 0, 0x1000A):
    sys.exit("not version 1.10.0.0")
strings = {}
for info in pe.FileInfo[0]:
    if info.Key == b"StringFileInfo":
        for table in info.StringTable:
            strings.update(table.entries)
wanted = {b"CompanyName": b"The Tolvex developers", b"ProductName": b"Tolvex", b"FileVersion": b"1.10",
          b"ProductVersion": b"1.10", b"FileDescription": sys.argv[2].encode()}
if strings != wanted:
    sys.exit("version strings %r" % strings)
PY
}
check "$2" "Tolvex self-extracting package builder"
check "$3" "Tolvex setup and uninstall"
check "$4" "Tolvex package builder for the command line"
check "$5" "Tolvex self-extracting package"
check "$work/package.exe" "Tolvex self-extracting package"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "program versions: all checks passed"
