#!/usr/bin/env bash
# build and cab write their outputs only through files they create for
# themselves: files and links of the user's at the names temporary files
# used to have keep their contents and targets; an output that exists but
# is not a regular file (a folder, a link, a FIFO, a device) is refused and
# left as it is, --force or not; a signal that ends a run (under Wine:
# Ctrl-C) leaves nothing staged, in TMPDIR or beside the output.
#   outputs_test.sh [LAUNCHER] TOLVEX-CLI
set -uo pipefail
cli=("$@")
native=true
[[ ${cli[0]} == *wine-run.sh ]] && native=false
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../tests/support/script_checks.sh"
export TMPDIR=$work/tmp TZ=UTC
mkdir -p "$TMPDIR" "$work/in" "$work/out" "$work/elsewhere"
cd "$work" || exit 1
seq 1 30000 >in/a.txt
head -c 150000 /dev/urandom >in/b.bin

# Every name and what it is: type, link target, contents.
snapshot() {
  find out elsewhere tmp -mindepth 1 -not -path 'tmp/wine-*' | sort | while read -r f; do
    if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"
    elif [ -f "$f" ]; then echo "$f $(md5sum <"$f")"
    else echo "$f $(stat -c %F "$f")"; fi
  done
}
staged_left() {  # staged_left WHAT: no staging file of ours anywhere
  local left
  left=$(find out tmp -name 'tolvex-*.tmp' -o -name 'tvx*.tmp' | grep -v planted)
  [ -z "$left" ] || fail "$1: left $left"
}

# 1. The names build and cab used for their temporary files: user files
# and links there are neither overwritten, followed, renamed nor removed.
echo "the user's" >elsewhere/victim.txt
for name in p.exe.part p.exe.cab.part c.cab.part c2.cab.part c3.cab.part; do
  echo "mine: $name" >"out/$name"
done
ln -s ../elsewhere/victim.txt out/l.exe.part
ln -s ../elsewhere/victim.txt out/l.exe.cab.part
ln -s ../elsewhere/victim.txt out/lc.cab.part
ln -s ../elsewhere/nothing-yet out/lc2.cab.part
echo "planted" >out/tolvex-1-1-planted.tmp
echo "planted" >tmp/tolvex-1-1-planted.tmp
before=$(snapshot)
expect_code 0 "build beside planted files" "${cli[@]}" build -o out/p.exe in/a.txt in/b.bin
expect_code 0 "build beside planted links" "${cli[@]}" build -o out/l.exe in/a.txt in/b.bin
expect_code 0 "cab set beside planted files" "${cli[@]}" cab -o out/c.cab --max-size 60000 in/a.txt in/b.bin
expect_code 0 "cab set beside planted links" "${cli[@]}" cab -o out/lc.cab --max-size 60000 in/a.txt in/b.bin
after=$(snapshot | grep -Ev '^out/(p|l)\.exe |^out/l?c[0-9]*\.cab ')
[ "$before" = "$after" ] || fail "planted files or links changed: $(diff <(echo "$before") <(echo "$after"))"
[ ! -e elsewhere/nothing-yet ] || fail "a file was created through a dangling link"
for output in out/p.exe out/l.exe out/c.cab out/lc.cab; do
  [ -f "$output" ] && [ ! -L "$output" ] || fail "$output is not a regular file of its own"
  expect_code 0 "verify $output" "${cli[@]}" verify "$output"
done
[ -f out/c3.cab ] && [ -f out/lc3.cab ] || fail "the sets hold fewer cabinets than planted names"
staged_left "runs beside planted names"
rm -rf out/* tmp/*

# 2. Outputs that exist: a regular file only with --force; anything else
# refused with --force too, and left as it is.
echo old >out/old.cab
expect_code 1 "cab over an existing cabinet" "${cli[@]}" cab -o out/old.cab in/a.txt
grep -q "'out/old.cab' exists; give --force to replace it" out.txt || fail "cab without --force said $(cat out.txt)"
[ "$(cat out/old.cab)" = old ] || fail "cab without --force replaced the cabinet"
expect_code 0 "cab --force over an existing cabinet" "${cli[@]}" cab -f -o out/old.cab in/a.txt
expect_code 0 "verify the replaced cabinet" "${cli[@]}" verify out/old.cab
# The further cabinets of a set are outputs too, checked before any
# cabinet is put in place.
echo "old second" >out/s2.cab
expect_code 1 "a set over an existing second cabinet" "${cli[@]}" cab -o out/s.cab --max-size 60000 in/a.txt in/b.bin
grep -q "'out/s2.cab' exists; give --force to replace it" out.txt || fail "the set without --force said $(cat out.txt)"
[ ! -e out/s.cab ] && [ "$(cat out/s2.cab)" = "old second" ] || fail "the refused set changed its cabinets"
expect_code 0 "a set --force over an existing second cabinet" "${cli[@]}" cab -f -o out/s.cab --max-size 60000 \
  in/a.txt in/b.bin
expect_code 0 "verify the replaced set" "${cli[@]}" verify out/s.cab
staged_left "sets over existing cabinets"
rm -rf out/* tmp/*
mkdir out/folder
echo inside >out/folder/file
kinds="folder"
if $native; then
  ln -s ../elsewhere/victim.txt out/link
  ln -s ../elsewhere/nothing-yet out/dangling
  mkfifo out/fifo
  kinds="folder link dangling fifo"
fi
declare -A said=([folder]="a folder" [link]="a link" [dangling]="a link" [fifo]="a FIFO")
before=$(snapshot)
for kind in $kinds; do
  for verb in build cab; do
    for force in "" "--force"; do
      what="$verb $force -o $kind"
      # shellcheck disable=SC2086
      expect_code 1 "$what" timeout 60 "${cli[@]}" "$verb" -o "out/$kind" $force in/a.txt
      grep -q "'out/$kind' is ${said[$kind]}, not a regular file; it is left as it is" out.txt ||
        fail "$what said $(cat out.txt)"
    done
  done
done
[ "$before" = "$(snapshot)" ] || fail "refused outputs changed: $(diff <(echo "$before") <(snapshot))"
[ ! -e elsewhere/nothing-yet ] || fail "an output was created through a dangling link"
staged_left "refused outputs"
rm -rf out/* tmp/*

if ! $native; then
  # Ctrl-C, sent through the run's console (console_run; Wine sends no
  # Ctrl-Break): the run says so and ends as Windows ends a program on
  # Ctrl-C (STATUS_CONTROL_C_EXIT), with nothing staged left in its
  # temporary folder or beside its output.
  if [ -n "${TOLVEX_CONSOLE_RUN:-}" ]; then
    head -c 24000000 /dev/urandom >in/big.bin
    for row in "build -o out\big.exe" "cab -o out\big.cab --method=lzx:21"; do
      read -r verb arguments <<<"$row"
      expect_code 0 "$verb, Ctrl-C" "${cli[0]}" "$TOLVEX_CONSOLE_RUN" ctrl-c "$(windows_path "$work/out")" \
        "\"$(windows_path "${cli[1]}")\" $verb $arguments in\big.bin"
      grep -q "^exit C000013A" out.txt && grep -q "tolvex-cli $verb: interrupted" out.txt ||
        fail "$verb, Ctrl-C said $(cat out.txt)"
      left=$(find out -mindepth 1)
      [ -z "$left" ] || fail "$verb, Ctrl-C: left $left"
      rm -rf out/*
    done
  else
    echo "SKIP: Ctrl-C: no TOLVEX_CONSOLE_RUN helper given"
  fi
  [ "$failures" -eq 0 ] && echo "all output checks passed"
  exit $((failures > 0))
fi

# 3. A device: /dev/null of a private mount namespace, on a tmpfs of its own.
if unshare -m true 2>/dev/null; then
  unshare -m sh -c 'mount -t tmpfs tolvex-dev /dev && mknod -m 666 /dev/null c 1 3 || exit 3
    for verb in build cab; do
      for force in "" -f; do
        "$1" "$verb" -o /dev/null $force in/a.txt 2>>out.txt && exit 4
      done
    done
    [ -c /dev/null ] && [ "$(stat -c %t,%T /dev/null)" = 1,3 ] || exit 5
    [ "$(ls -A /dev)" = null ]' sh "${cli[0]}"
  code=$?
  [ "$code" -eq 0 ] || fail "-o /dev/null: check $code failed: $(cat out.txt)"
  [ "$(grep -c "'/dev/null' is a device, not a regular file" out.txt)" -eq 4 ] || fail "-o /dev/null said $(cat out.txt)"
else
  echo "SKIP: -o on a device: unshare -m is not permitted here, so no private /dev can be made"
fi

# 4. Signals that end a run, once it has staged data: the process ends by
# the signal, and nothing it staged is left, in TMPDIR (build's staging
# files) or beside the output (cab's).
head -c 24000000 /dev/urandom >in/big.bin
# A shell starts background jobs with SIGINT and SIGQUIT ignored, which the
# program keeps: env gives them their default action back.
for row in "build TERM tmp" "build HUP tmp" "build INT tmp" "cab TERM out --method=lzx:21" "cab HUP out --method=lzx:21" \
           "cab QUIT out --method=lzx:21"; do
  read -r verb signal where method <<<"$row"
  # shellcheck disable=SC2086
  env --default-signal=INT,QUIT "${cli[0]}" "$verb" -o out/big $method in/big.bin >/dev/null 2>out.txt &
  pid=$!
  for _ in $(seq 2000); do
    [ -n "$(find "$where" -name 'tolvex-*.tmp' -size +0)" ] && break
    sleep 0.01
  done
  [ -n "$(find "$where" -name 'tolvex-*.tmp' -size +0)" ] || fail "$verb: nothing staged in $where to stop"
  kill -s "$signal" "$pid"
  wait "$pid" 2>/dev/null
  code=$?
  [ "$code" -eq $((128 + $(kill -l "$signal"))) ] || fail "$verb, SIG$signal: exit code $code"
  grep -q "tolvex-cli $verb: interrupted" out.txt || fail "$verb, SIG$signal said $(cat out.txt)"
  left=$(find out tmp -mindepth 1)
  [ -z "$left" ] || fail "$verb, SIG$signal: left $left"
  rm -rf out/* tmp/*
done

[ "$failures" -eq 0 ] && echo "all output checks passed"
exit $((failures > 0))
