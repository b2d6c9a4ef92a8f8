#!/usr/bin/env bash
# tolvex-cli cab from the outside: cabinets and sets it writes pass
# cabextract -t and extract to exactly the input files (bytes, names,
# dates, read-only state); bad arguments and bad sources fail with a clear
# message, a non-zero exit, and nothing left behind.
set -uo pipefail
cli=("$@")  # the program, possibly behind a launcher (Wine)
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-cli-cab.XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export TMPDIR=$work/tmp TZ=UTC
mkdir -p "$TMPDIR" "$work/in"
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Deterministic inputs: text, incompressible bytes, an empty file, a
# read-only file, a name with spaces.
head -c 300000 /dev/urandom >in/random.bin
seq 1 40000 >in/numbers.txt
: >in/empty
printf 'read only\n' >in/ro.txt
chmod 444 in/ro.txt
printf 'spaced\n' >"in/with space.txt"
touch -d '2021-03-04 05:06:08' in/numbers.txt
touch -d '1999-12-31 23:59:58' in/random.bin
inputs=(in/random.bin in/numbers.txt in/empty in/ro.txt "in/with space.txt")

# Extracts $1 into a fresh folder and compares it with the inputs.
check_extract() {
  local cab=$1 out=$2
  if ! cabextract -t "$cab" >/dev/null 2>&1; then
    fail "cabextract -t $cab"
    return
  fi
  rm -rf "$out" && mkdir -p "$out"
  if ! cabextract -q -d "$out" "$cab" >/dev/null 2>&1; then
    fail "cabextract $cab"
    return
  fi
  local f name
  for f in "${inputs[@]}"; do
    name=$(basename "$f")
    cmp -s "$f" "$out/$name" || fail "$cab: $name differs"
  done
  [ "$(find "$out" -type f | wc -l)" -eq "${#inputs[@]}" ] || fail "$cab: wrong number of files"
  # Owner write permission, read from the mode (root may write regardless).
  [ $((0$(stat -c %a "$out/ro.txt") & 0200)) -eq 0 ] || fail "$cab: ro.txt lost its read-only attribute"
  [ $((0$(stat -c %a "$out/numbers.txt") & 0200)) -ne 0 ] || fail "$cab: numbers.txt became read-only"
  [ "$(stat -c %Y "$out/numbers.txt")" = "$(date -d '2021-03-04 05:06:08' +%s)" ] ||
    fail "$cab: numbers.txt date differs"
  [ "$(stat -c %Y "$out/random.bin")" = "$(date -d '1999-12-31 23:59:58' +%s)" ] ||
    fail "$cab: random.bin date differs"
  chmod -R u+w "$out"
}

# Staging files go beside the cabinet: tolvex-*.tmp natively, tvx*.tmp from
# the Windows build; none may stay behind, here or in TMPDIR.
staging_globs=("$work/tolvex-*.tmp" "$work/tvx*.tmp" "$work/nodir/*.tmp" "$TMPDIR/tolvex-*.tmp")

expect_clean() {
  local what=$1 left
  # shellcheck disable=SC2068
  left=$(ls -d ${staging_globs[@]} 2>/dev/null)
  [ -z "$left" ] || fail "$what: temporary files left: $left"
  ls ./*.part >/dev/null 2>&1 && fail "$what: partial cabinet left"
  return 0
}

# 1. Plain cabinets, with and without reserves and a set id.
for opts in "" "--method stored --reserve 600,3,5 --set-id 4660" "--folder-threshold 0"; do
  rm -f out.cab
  # shellcheck disable=SC2086
  if ! "${cli[@]}" cab -o out.cab $opts "${inputs[@]}" 2>err.txt; then
    fail "cab $opts: $(cat err.txt)"
    continue
  fi
  [ -s err.txt ] && fail "cab $opts: unexpected output on a non-terminal: $(cat err.txt)"
  check_extract out.cab "x1"
  expect_clean "cab $opts"
done
[ "$(od -An -tx1 -j32 -N2 out.cab | tr -d ' ')" = "0000" ] || fail "set id should default to 0"
"${cli[@]}" cab -o rs.cab --reserve 600,3,5 --set-id 4660 in/numbers.txt || fail "reserve run"
[ "$(od -An -tx1 -j32 -N2 rs.cab | tr -d ' ')" = "3412" ] || fail "set id 4660 not written"

# 2. A set: 300,000 random bytes in cabinets of at most 100,000 bytes.
rm -f set*.cab
if "${cli[@]}" cab -o set.cab --max-size 100000 "${inputs[@]}" 2>err.txt; then
  ls set.cab set2.cab set3.cab set4.cab >/dev/null || fail "set cabinets missing: $(ls)"
  for c in set*.cab; do
    [ "$(stat -c %s "$c")" -le 100000 ] || fail "$c exceeds 100000 bytes"
  done
  check_extract set.cab "x2"
else
  fail "set run: $(cat err.txt)"
fi
expect_clean "set"

# --max-size around the room of the last cabinet: one stored file of 1000
# bytes takes 1070 bytes in one cabinet (1080 once left an empty second
# one). Never a cabinet without data, none above the limit, one cabinet
# from 1070 on, and the set extracts exactly.
head -c 1000 /dev/urandom >a
sizes=$(seq 1060 1090)
[[ ${cli[0]} == *wine-run.sh ]] && sizes="1069 1070 1080 1086"
for size in $sizes; do
  rm -rf room && mkdir room
  "${cli[@]}" cab -o room/out.cab --max-size "$size" a 2>err.txt || { fail "--max-size $size: $(cat err.txt)"; continue; }
  count=0
  for c in room/out*.cab; do
    count=$((count + 1))
    [ "$(stat -c %s "$c")" -le "$size" ] || fail "--max-size $size: $c is larger"
    [ "$(od -An -tu2 -j26 -N2 "$c" | tr -d ' ')" -ge 1 ] || fail "--max-size $size: $c holds no folder"
  done
  [ "$size" -lt 1070 ] || [ "$count" -eq 1 ] || fail "--max-size $size: $count cabinets for 1070 bytes"
  rm -rf xr
  cabextract -q -d xr room/out.cab >/dev/null 2>&1 && cmp -s a xr/a || fail "--max-size $size: cabextract"
  [ "$(find xr -type f | wc -l)" -eq 1 ] || fail "--max-size $size: cabextract found other files"
done
rm -rf a xr room

# 3. Errors: message, exit code, nothing written, an old cabinet untouched.
printf 'old cabinet' >keep.cab
mkdir -p adir
run_error() {
  local expect_code=$1 pattern=$2
  shift 2
  "${cli[@]}" "$@" >out.txt 2>err.txt
  local code=$?
  [ "$code" -eq "$expect_code" ] || fail "'$*' exited $code, expected $expect_code"
  grep -q -- "$pattern" err.txt || fail "'$*' said '$(cat err.txt)', expected '$pattern'"
  [ "$(cat keep.cab)" = "old cabinet" ] || fail "'$*' damaged keep.cab"
  expect_clean "$*"
}
run_error 2 "no output cabinet" cab
run_error 2 "no files given" cab -o keep.cab
run_error 2 "no output cabinet" cab in/numbers.txt
run_error 2 "unknown option" cab -o keep.cab --fast in/numbers.txt
run_error 2 "unknown method" cab -o keep.cab --method lzx:22 in/numbers.txt
run_error 2 "unknown method" cab -o keep.cab --method zip in/numbers.txt
run_error 2 "max-size" cab -o keep.cab --max-size 0 in/numbers.txt
run_error 2 "max-size" cab -o keep.cab --max-size 12k in/numbers.txt
run_error 2 "reserve" cab -o keep.cab --reserve 60001,0,0 in/numbers.txt
run_error 2 "reserve" cab -o keep.cab --reserve 1,2 in/numbers.txt
run_error 2 "set-id" cab -o keep.cab --set-id 65536 in/numbers.txt
run_error 2 "needs the name" cab -o
run_error 1 "'keep.cab' exists; give --force" cab -o keep.cab in/numbers.txt
run_error 1 "cannot open 'in/missing'" cab -f -o keep.cab in/numbers.txt in/missing
run_error 1 "no files to write" cab -f -o keep.cab adir
run_error 1 "would both be stored" cab -f -o keep.cab in/numbers.txt adir/../in/numbers.txt
run_error 1 "is a folder" cab -o adir in/numbers.txt
run_error 2 "unknown verb" frobnicate
if [ "$(id -u)" -ne 0 ]; then
  printf 'secret' >in/locked && chmod 000 in/locked
  run_error 1 "cannot read 'in/locked'" cab -f -o keep.cab in/numbers.txt in/locked
fi
run_error 1 "cannot write 'nodir/out.cab'" cab -o nodir/out.cab in/numbers.txt
if [[ ${cli[0]} != *wine-run.sh ]]; then
  # A source that opens but fails to read, after the writer has started.
  run_error 1 "cannot read '/proc/self/mem'" cab -f -o keep.cab in/numbers.txt /proc/self/mem
  # With --jobs the other folders' files are opened meanwhile: the message
  # still names the one that failed.
  run_error 1 "cannot read '/proc/self/mem'" cab -f -o keep.cab --jobs 3 in/numbers.txt /proc/self/mem in/random.bin \
    in/ro.txt
  # A progress line on a terminal, or with --progress; --no-progress none.
  head -c 5000000 /dev/zero >big.bin
  if command -v script >/dev/null; then
    script -qec "$(printf '%q ' "${cli[@]}") cab -o big.cab big.bin" /dev/null >tty.txt 2>&1
    grep -q "tolvex-cli cab: writing .*\] 100%" tty.txt || fail "no progress line on a terminal: $(cat tty.txt)"
    script -qec "$(printf '%q ' "${cli[@]}") cab -f --no-progress -o big.cab big.bin" /dev/null >tty.txt 2>&1
    [ -s tty.txt ] && fail "--no-progress on a terminal: $(cat tty.txt)"
  fi
  "${cli[@]}" cab -f --progress -o big.cab big.bin 2>err.txt || fail "big.bin --progress"
  grep -q "\] 100%" err.txt || fail "--progress shows no progress line: $(cat err.txt)"
  "${cli[@]}" cab -f -o big.cab big.bin 2>err.txt || fail "big.bin"
  [ -s err.txt ] && fail "progress shown when not on a terminal"
  rm -f big.bin big.cab
fi
# Compressed cabinets and sets; a compressor that is not built yet fails
# cleanly instead.
for method in mszip lzx:15 lzx:21; do
  for size in "" "--max-size 60000"; do
    rm -f m*.cab
    # shellcheck disable=SC2086
    "${cli[@]}" cab -o m.cab --method "$method" $size "${inputs[@]}" >/dev/null 2>err.txt
    code=$?
    if [ "$code" -ne 0 ]; then
      grep -q "compressor failed" err.txt || fail "$method: '$(cat err.txt)'"
      ls m*.cab >/dev/null 2>&1 && fail "$method left a cabinet behind"
    else
      check_extract m.cab "x3"
    fi
    expect_clean "$method $size"
  done
done

# --jobs: folders compressed at once give the same cabinet every time, and
# it extracts exactly (cabextract, and our reader); --jobs 1 is the
# cabinet without the option.
"${cli[@]}" cab -o j0.cab --method lzx:21 "${inputs[@]}" || fail "cab lzx:21"
"${cli[@]}" cab -o j1.cab --method lzx:21 --jobs 1 "${inputs[@]}" || fail "cab --jobs 1"
cmp -s j0.cab j1.cab || fail "--jobs 1 differs from the cabinet without --jobs"
[ "$(od -An -tu2 -j26 -N2 j1.cab | tr -d ' ')" = 1 ] || fail "--jobs 1 wrote more than one folder"
for jobs in 2 4 64; do
  for run in a b; do
    "${cli[@]}" cab -o "j$jobs$run.cab" --method lzx:21 --jobs "$jobs" "${inputs[@]}" 2>err.txt ||
      fail "cab --jobs $jobs: $(cat err.txt)"
  done
  cmp -s "j${jobs}a.cab" "j${jobs}b.cab" || fail "--jobs $jobs: two runs differ"
  [ "$(od -An -tu2 -j26 -N2 "j${jobs}a.cab" | tr -d ' ')" -ge 2 ] || fail "--jobs $jobs: one folder only"
  check_extract "j${jobs}a.cab" "xj"
  rm -rf xo
  if "${cli[@]}" extract "j${jobs}a.cab" -d xo >/dev/null 2>err.txt; then
    for f in "${inputs[@]}"; do
      cmp -s "$f" "xo/$(basename "$f")" || fail "--jobs $jobs: tolvex-cli extract gives a different $(basename "$f")"
    done
    chmod -R u+w xo
  else
    fail "--jobs $jobs: tolvex-cli extract: $(cat err.txt)"
  fi
  expect_clean "--jobs $jobs"
done
run_error 2 "jobs" cab -o keep.cab --jobs 0 in/numbers.txt
run_error 2 "jobs" cab -o keep.cab --jobs 65 in/numbers.txt
run_error 1 "cannot open 'in/missing'" cab -f -o keep.cab --jobs 3 in/numbers.txt in/random.bin in/missing

# 4. Help.
"${cli[@]}" cab --help | grep -q "OUT2.cab" || fail "--help does not explain set names"
"${cli[@]}" --help | grep -q "cab" || fail "tolvex-cli --help does not list cab"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all cab verb checks passed"
