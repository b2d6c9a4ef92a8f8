#!/usr/bin/env bash
# What info, verify and extract take in: only regular files, refused at
# once otherwise (a FIFO must not make them wait); names and texts printed
# escaped where they hold control characters; a cabinet set verified as a whole;
# a next cabinet that is a link followed only to a file of the first
# cabinet's folder.
#   package_inputs_test.sh HOSTILE-PACKAGE [LAUNCHER] TOLVEX-CLI
set -uo pipefail
make=$1
shift
cli=("$@")  # the program, possibly behind a launcher (Wine)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../tests/support/script_checks.sh"
cd "$work" || exit 1
expect_text() {  # expect_text TEXT WHAT: the last command printed TEXT
  grep -qF -- "$1" out.txt || fail "$2: no '$1' in $(cat out.txt)"
}
target() {  # the arguments VERB takes besides the package
  [ "$1" = extract ] && echo "-d target"
}

# 1. Inputs that are not regular files, refused within a second (natively).
mkfifo fifo.exe
mkdir folder.exe
# A wait on the FIFO would run into the timeout; under Wine the timeout
# also has to cover Wine's own start, which takes seconds on a busy machine.
limit=5
[[ ${cli[0]} == *wine-run.sh ]] && limit=60
for input in fifo.exe folder.exe /dev/null; do
  for verb in info verify extract; do
    start=$(date +%s%N)
    # shellcheck disable=SC2046
    expect_code 1 "$verb $input" timeout "$limit" "${cli[@]}" "$verb" "$input" $(target "$verb")
    elapsed=$((($(date +%s%N) - start) / 1000000))
    # Wine alone takes longer than that to start.
    [[ ${cli[0]} == *wine-run.sh ]] || [ "$elapsed" -lt 1000 ] || fail "$verb $input took $elapsed ms"
    expect_text "tolvex-cli $verb: refused: $input is not a regular file" "$verb $input"
    [ ! -e target ] || fail "extract $input made its target"
  done
done

# 2. A stored name that would retitle and clear the terminal.
"$make" "named:$(printf 'a\033]0;pwned\007\033[2Jb.txt')" escape.cab
for verb in info extract; do
  # shellcheck disable=SC2046
  "${cli[@]}" "$verb" escape.cab $(target "$verb") >out.txt 2>&1
  expect_text '"a\033]0;pwned\a\033[2Jb.txt"' "$verb of an ESC name"
  ! grep -q $'\033' out.txt || fail "$verb printed an ESC byte"
done
# The same in a package's version texts.
printf 'x\n' >x.txt
"${cli[@]}" build -o version.exe --version-string "$(printf 'CompanyName=a\033]0;pwned\007\033[2Jb')" x.txt \
  >/dev/null 2>&1 || fail "build with a version text holding ESC"
"${cli[@]}" info version.exe >out.txt 2>&1
expect_text 'CompanyName:    "a\033]0;pwned\a\033[2Jb"' "info of an ESC version text"
! grep -q $'\033' out.txt || fail "info printed the version text's ESC byte"

# 3. A cabinet set: verify reads every cabinet and counts each file once,
# also those that span cabinets.
mkdir set
seq 1 30000 >one.txt
head -c 90000 /dev/urandom >two.bin
: >three.txt
expect_code 0 "cab a set" "${cli[@]}" cab -o set/s.cab --max-size 40000 one.txt two.bin three.txt
cabinets=$(find set -name '*.cab' | wc -l)
[ "$cabinets" -ge 3 ] || fail "the set holds $cabinets cabinets"
expect_code 0 "verify the set" "${cli[@]}" verify set/s.cab
bytes=$(($(stat -c %s one.txt) + 90000))
expect_text "set/s.cab: sound, 3 file(s), $bytes bytes in $cabinets cabinets" "verify the set"

# 4. The next cabinet as a link: to a file of the same folder it is taken,
# to one elsewhere it is refused.
mkdir inside outside
cp set/*.cab inside/
mv inside/s2.cab inside/real2.cab
ln -s real2.cab inside/s2.cab
expect_code 0 "verify with a link within the folder" "${cli[@]}" verify inside/s.cab
mv inside/real2.cab outside/s2.cab
ln -sf ../outside/s2.cab inside/s2.cab
for verb in verify extract; do
  # shellcheck disable=SC2046
  expect_code 1 "$verb with a link outside the folder" "${cli[@]}" "$verb" inside/s.cab $(target "$verb")
  expect_text "refused: the next cabinet of the set, inside/s2.cab, is a link to a file outside the cabinet's folder" \
    "$verb with a link outside the folder"
  [ ! -e target ] || fail "$verb with a link outside the folder made its target"
done

[ "$failures" -eq 0 ] && echo "all package input checks passed"
exit $((failures > 0))
