#!/usr/bin/env bash
# A source that changes while build or cab reads it fails the run: exit 1,
# "FILE changed while it was read", no output and nothing staged left.
# The change is made at a fixed point of the read by a preloaded stand-in
# for another program (source_change_shim.cpp): after the first block of
# the file was read, it is cut short, grown, or rewritten at the same size.
#   source_change_test.sh TOLVEX-CLI SHIM.so
set -uo pipefail
cli=$1
shim=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../tests/support/script_checks.sh"
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/in" "$work/out"
cd "$work" || exit 1

make_sources() {
  head -c 200000 /dev/urandom >in/changing.bin
  seq 1 20000 >in/steady.txt
  touch -d '2020-01-02 03:04:05' in/changing.bin in/steady.txt
}

for verb in build cab; do
  for how in shrink grow rewrite; do
    for jobs in 1 2; do
      what="$verb --jobs $jobs, source made to $how"
      rm -rf out/* "$TMPDIR"/*
      make_sources
      TOLVEX_CHANGE_FILE=$work/in/changing.bin TOLVEX_CHANGE=$how LD_PRELOAD=$shim \
        "$cli" "$verb" -o out/result --jobs "$jobs" in/steady.txt in/changing.bin >out.txt 2>&1
      code=$?
      [ "$code" -eq 1 ] || fail "$what: exit code $code, expected 1"
      grep -qx "tolvex-cli $verb: in/changing.bin changed while it was read" out.txt ||
        fail "$what: said '$(cat out.txt)'"
      [ "$(stat -c %Y in/changing.bin)" != "$(date -d '2020-01-02 03:04:05' +%s)" ] ||
        fail "$what: the source was not changed: the test proves nothing"
      left=$(find out "$TMPDIR" -mindepth 1)
      [ -z "$left" ] || fail "$what: left $left"
    done
  done
done

# Unchanged, the same runs succeed, and the package's total is what it stores.
make_sources
TOLVEX_CHANGE_FILE=$work/in/other.bin TOLVEX_CHANGE=shrink LD_PRELOAD=$shim \
  "$cli" build -o out/ok.exe in/steady.txt in/changing.bin >out.txt 2>&1 || fail "unchanged build: $(cat out.txt)"
expect_code 0 "info" "$cli" info out/ok.exe
grep -q "total size: *$((200000 + $(stat -c %s in/steady.txt))) bytes" "$work/out.txt" ||
  fail "the package's total is not the sum of its files: $(grep total "$work/out.txt")"

[ "$failures" -eq 0 ] && echo "all source change checks passed"
exit $((failures > 0))
