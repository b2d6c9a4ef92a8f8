#!/usr/bin/env bash
# The release folder's tolvex-cli.exe: make-dist puts it beside Setup.exe,
# and under Wine it shows its help and builds a package (plain and
# encrypted) that the native tolvex-cli verifies and unpacks byte for byte
# and that cabextract reads.
#   dist_cli_test.sh SOURCE_DIR BUILD_DIR NATIVE_TOLVEX_CLI
set -uo pipefail
src=$1
build=$2
native=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-dist-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

dist=$work/dist
"$src/release/make-dist.sh" "$build" "$dist" >"$work/dist.log" 2>&1 || { cat "$work/dist.log"; echo "FAIL: make-dist.sh"; exit 1; }
exe=$dist/tolvex-cli.exe
[ -f "$exe" ] || { echo "FAIL: dist/ has no tolvex-cli.exe: $(ls "$dist")"; exit 1; }
[ -f "$dist/Setup.exe" ] || fail "dist/ has no Setup.exe beside it"
wine=("$src/cmake/wine-run.sh")

out=$("${wine[@]}" "$exe" --help 2>&1 | tr -d '\r')
grep -q '^usage: tolvex-cli VERB' <<<"$out" || fail "tolvex-cli.exe --help under Wine: $out"

cd "$work" || exit 1
mkdir in x y
seq 1 30000 >in/numbers.txt
head -c 70000 /dev/urandom >in/random.bin
if "${wine[@]}" "$exe" build -o plain.exe --seed 11 --caption "Built on Windows" in/numbers.txt in/random.bin \
    >build.log 2>&1; then
  cabextract -t plain.exe >/dev/null 2>&1 || fail "cabextract -t on the package tolvex-cli.exe built"
  "$native" verify plain.exe >/dev/null 2>&1 || fail "native verify of the package tolvex-cli.exe built"
  "$native" extract plain.exe -d x >/dev/null 2>&1 && diff -r in x >/dev/null || fail "unpacked files differ"
else
  fail "tolvex-cli.exe build under Wine: $(tr -d '\r' <build.log)"
fi
if PKG_SECRET=open-sesame "${wine[@]}" "$exe" build -o secret.exe --seed 11 --password-env PKG_SECRET in/numbers.txt \
    >build.log 2>&1; then
  PKG_SECRET=open-sesame "$native" extract secret.exe -d y --password-env PKG_SECRET >/dev/null 2>&1 &&
    cmp -s in/numbers.txt y/numbers.txt || fail "encrypted package built by tolvex-cli.exe does not unpack"
else
  fail "tolvex-cli.exe build --password-env under Wine: $(tr -d '\r' <build.log)"
fi

[ $failures -eq 0 ] && echo "dist/tolvex-cli.exe under Wine: all checks passed"
exit $((failures > 0))
