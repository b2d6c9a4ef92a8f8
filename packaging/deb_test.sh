#!/usr/bin/env bash
# The Debian package of tolvex-cli, written from the already-built tree the
# way make deb writes it: its name, its files, dependencies that cover every
# library the program needs, no lintian errors, and the program unpacked
# from it (dpkg-deb -x) building packages that check out.
#   deb_test.sh SOURCE_DIR CLI_TREE
set -uo pipefail
src=$1
tree=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-deb-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! "$src/release/make-deb.sh" "$tree" "$work/out" >"$work/make-deb.log" 2>&1; then
  cat "$work/make-deb.log"
  echo "FAIL: make-deb.sh"
  exit 1
fi
version=$(cat "$tree/packaging/version.txt")
deb=$work/out/tolvex-cli_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAIL: no $deb; the folder holds: $(ls "$work/out")"; exit 1; }

# The files: those of make install under /usr, the manual page compressed,
# and Debian's copyright and changelog.
root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
found=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
want="usr/bin/tolvex-cli
usr/share/bash-completion/completions/tolvex-cli
usr/share/doc/tolvex-cli/changelog.gz
usr/share/doc/tolvex-cli/copyright
usr/share/doc/tolvex/LICENSE
usr/share/doc/tolvex/README.md
usr/share/man/man1/tolvex-cli.1.gz"
[ "$found" = "$want" ] || fail "files differ:"$'\n'"$(diff <(echo "$want") <(echo "$found"))"
zcat "$root/usr/share/man/man1/tolvex-cli.1.gz" | cmp -s - "$src/docs/tolvex-cli.1" || fail "manual page differs"
cmp -s "$root/usr/share/bash-completion/completions/tolvex-cli" "$src/packaging/tolvex-cli.bash-completion" ||
  fail "bash completion differs"

# Every library the program loads comes from a package it depends on.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in $(readelf -d "$root/usr/bin/tolvex-cli" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
  owner=$(dpkg -S "*/$lib" 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$owner" ] || { fail "no package holds $lib"; continue; }
  sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | grep -qxF "$owner" ||
    fail "$lib comes from $owner, which Depends ($depends) lacks"
done
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"

if ! lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1; then
  fail "lintian reports errors:"
  cat "$work/lintian.log"
fi

# The program from the unpacked package: help, and packages it builds,
# checked by itself and by cabextract.
cli=$root/usr/bin/tolvex-cli
"$cli" --help | grep -q '^usage: tolvex-cli VERB' || fail "tolvex-cli --help"
mkdir -p "$work/in" "$work/x"
seq 1 20000 >"$work/in/numbers.txt"
printf 'hello\n' >"$work/in/hello.txt"
if "$cli" build -o "$work/plain.exe" --seed 7 --caption "From the .deb" "$work/in/numbers.txt" "$work/in/hello.txt" \
    >"$work/build.log" 2>&1; then
  cabextract -t "$work/plain.exe" >/dev/null 2>&1 || fail "cabextract -t on the package it built"
  "$cli" extract "$work/plain.exe" -d "$work/x" >/dev/null 2>&1 || fail "extract"
  diff -r "$work/in" "$work/x" >/dev/null || fail "extracted files differ"
else
  fail "build: $(cat "$work/build.log")"
fi
if CI_SECRET=s3cret "$cli" build -o "$work/secret.exe" --seed 7 --password-env CI_SECRET "$work/in/hello.txt" \
    >"$work/build.log" 2>&1; then
  CI_SECRET=s3cret "$cli" verify "$work/secret.exe" --password-env CI_SECRET >/dev/null 2>&1 || fail "verify, encrypted"
  CI_SECRET=wrong "$cli" verify "$work/secret.exe" --password-env CI_SECRET >/dev/null 2>&1
  [ $? -eq 3 ] || fail "verify with a wrong password does not exit 3"
else
  fail "build, encrypted: $(cat "$work/build.log")"
fi

# Nothing built there: a clear message, and no package.
out=$("$src/release/make-deb.sh" "$work/no-tree" "$work/none" 2>&1)
[ $? -ne 0 ] && grep -q 'run make cli first' <<<"$out" || fail "make-deb.sh on no tree: $out"
[ -z "$(ls -A "$work/none" 2>/dev/null)" ] || fail "make-deb.sh on no tree wrote $(ls "$work/none")"

[ $failures -eq 0 ] && echo "Debian package: all checks passed"
exit $((failures > 0))
