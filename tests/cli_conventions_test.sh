#!/usr/bin/env bash
# tolvex-cli as command-line users expect it: --version, -h/--help and
# "help VERB", "--" on every verb, verify of several packages with the
# worst exit code, one exit code for a missing password, info --json read
# by python's json; the package's texts outside ASCII stored in its code
# page, shown by the package under Wine as given (the window title read
# from X) and printed back by info, on a Windows console too;
# tolvex-cli.exe expanding '*' itself.
#   cli_conventions_test.sh TOLVEX-CLI [REPO TOLVEX-CLI.EXE CONSOLE-RUN.EXE]
set -uo pipefail
cli=$1 repo=${2:-} win_cli=${3:-} console_run=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-conventions.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/script_checks.sh"
export TZ=UTC
cd "$work" || exit 1
mkdir -p in
seq 1 3000 >in/a.txt
printf 'b\n' >in/b.txt
printf 'c\n' >in/c.dat
printf 'dash\n' >./-dash.txt

# cabextract finds the cabinet whatever the seed: with these seeds the
# settings block of this job once ended in 'M', and cabextract's search then
# stepped over the "MSCF" right after it ("no valid cabinets found").
printf 'hello\n' >six.txt
for seed in 112 168 1020; do
  expect_code 0 "build --seed $seed" "$cli" build -f -o "seed$seed.exe" --seed "$seed" six.txt
  cabextract -q -t "seed$seed.exe" >/dev/null 2>&1 || fail "cabextract finds no cabinet in the package of seed $seed"
done

# Version and help, for the program and every verb.
for args in "--version" "-V" "cab --version" "build -V" "info --version" "verify --version" "extract --version"; do
  # shellcheck disable=SC2086
  expect_code 0 "$args" "$cli" $args
  [ "$(cat "$work/out.txt")" = "tolvex-cli 1.10" ] || fail "$args printed '$(cat "$work/out.txt")'"
done
for verb in cab build info verify extract; do
  for option in -h --help; do
    expect_code 0 "$verb $option" "$cli" "$verb" "$option"
    grep -q "^usage: tolvex-cli $verb" "$work/out.txt" || fail "$verb $option shows no usage of $verb"
  done
  "$cli" "$verb" --help >help-option.txt 2>&1
  expect_code 0 "help $verb" "$cli" help "$verb"
  cmp -s help-option.txt "$work/out.txt" || fail "help $verb differs from $verb --help"
done
expect_code 2 "help of an unknown verb" "$cli" help frobnicate

# "--" ends the options on every verb.
expect_code 0 "cab --" "$cli" cab -o dash.cab -- -dash.txt
cabextract -l dash.cab 2>/dev/null | grep -q ' | -dash.txt$' || fail "cab -- did not store -dash.txt"
expect_code 0 "build --" "$cli" build -o ./-dash.exe --seed 1 -- -dash.txt in
for verb in info verify; do
  expect_code 0 "$verb --" "$cli" "$verb" -- -dash.exe
done
expect_code 0 "extract --" "$cli" extract -d out-dash -- -dash.exe
[ -f out-dash/-dash.txt ] && [ -f out-dash/in/a.txt ] || fail "extract -- did not unpack -dash.exe"
# An option's value after '=' as well as in the next argument.
for recover in "--recover out-dash" "--recover=out-dash"; do
  # shellcheck disable=SC2086
  expect_code 0 "extract $recover" "$cli" extract $recover
  grep -q "no interrupted extraction" "$work/out.txt" || fail "extract $recover: $(cat "$work/out.txt")"
done

# Several packages to verify: the exit code is the worst of theirs; one
# password read once from standard input serves them all.
"$cli" build -o good.exe --seed 1 in >/dev/null 2>&1
cp good.exe damaged.exe && flip damaged.exe 43500
printf 'pw\n' | "$cli" build -o locked.exe --password-stdin in >/dev/null 2>&1
printf 'pw\n' | "$cli" build -o locked2.exe --password-stdin --seed 2 in >/dev/null 2>&1
expect_code 0 "verify good good" "$cli" verify good.exe -- -dash.exe
[ "$(grep -c ': sound' "$work/out.txt")" = 2 ] || fail "verify of two packages: $(cat "$work/out.txt")"
expect_code 1 "verify good damaged" "$cli" verify good.exe damaged.exe
expect_code 3 "verify good locked, no password" "$cli" verify good.exe locked.exe damaged.exe
printf 'pw\n' >pw.txt
expect_code 0 "verify locked locked2, one password" sh -c "'$cli' verify --password-stdin locked.exe locked2.exe <pw.txt"

# A password source that gives none is exit code 3 for every verb; both
# sources at once is a usage error.
expect_code 3 "build, unset variable" "$cli" build -o x.exe --password-env TOLVEX_UNSET_VARIABLE in
expect_code 3 "build, empty standard input" sh -c "'$cli' build -o x.exe --password-stdin in </dev/null"
for verb in info verify; do
  expect_code 3 "$verb, unset variable" "$cli" "$verb" --password-env TOLVEX_UNSET_VARIABLE locked.exe
done
expect_code 3 "extract, unset variable" "$cli" extract -d out-x --password-env TOLVEX_UNSET_VARIABLE locked.exe
expect_code 2 "build, both password sources" "$cli" build -o x.exe --password-stdin --password-env HOME in
for verb in info verify; do
  expect_code 2 "$verb, both password sources" "$cli" "$verb" --password-stdin --password-env HOME locked.exe
done
[ -e x.exe ] && fail "a refused build left x.exe"

# Texts outside ASCII: stored in the package's code page (Windows-1252 by
# default, --codepage N), printed back as UTF-8; a character the code page
# cannot hold is refused, naming it and the option.
caption="Grüße — naïve café"
printf '@echo off\r\necho ran>ran.txt\r\n' >in/démarrer.bat
expect_code 0 "build with texts outside ASCII" "$cli" build -o texts.exe --caption "$caption" --info "Ünïcödé · info" \
  --extract-to "Z:${work//\//\\}\\gui" --run démarrer.bat in/.
"$cli" info texts.exe >info.txt
grep -q "^caption: *$caption\$" info.txt && grep -q "^info text: *Ünïcödé · info\$" info.txt &&
  grep -q "^command: *démarrer.bat\$" info.txt || fail "info does not print the texts back: $(cat info.txt)"
expect_code 2 "a caption outside Windows-1252" "$cli" build -o greek.exe --caption "Ωmega" in
grep -q "'Ω' (U+03A9) has no form in code page 1252" "$work/out.txt" && grep -q -- "--codepage" "$work/out.txt" ||
  fail "a caption outside the code page: $(cat "$work/out.txt")"
expect_code 0 "a Cyrillic caption in code page 1251" "$cli" build -o cyr.exe --codepage 1251 --caption "Привет" in
"$cli" info --codepage 1251 cyr.exe | grep -q "^caption: *Привет$" || fail "info --codepage 1251"
[ -e greek.exe ] && fail "a refused build left greek.exe"

# info --json: the same facts, read by python's json.
"$cli" info --json texts.exe >info.json
check_json=$(cat <<'PY'

import json, sys
facts = json.load(sys.stdin)
assert facts["kind"] == "package" and facts["caption"] == sys.argv[1], facts
assert facts["command"] == "démarrer.bat" and facts["encrypted"] is False, facts
assert facts["imageCrc"]["sound"] and facts["configCrc"]["sound"], facts
names = sorted(f["name"] for f in facts["cabinet"]["files"])
assert names == ["a.txt", "b.txt", "c.dat", "démarrer.bat"], names
assert facts["cabinet"]["folders"][0] == {"method": "LZX", "window": 21, "dataBlocks": 1}, facts
PY
)
python3 -c "$check_json" "$caption" <info.json || fail "info --json: $(cat info.json)"
"$cli" info --json locked.exe | python3 -c 'import json,sys; f=json.load(sys.stdin); assert f["encrypted"] and f["cabinet"]["encrypted"]' ||
  fail "info --json of an encrypted package"
# A path that is not UTF-8 (a Linux name) still gives valid JSON.
cp good.exe "$(printf 'caf\351.exe')"
"$cli" info --json "$(printf 'caf\351.exe')" | python3 -c 'import json,sys; assert json.load(sys.stdin)["path"] == "café.exe"' ||
  fail "info --json of a path that is not UTF-8"

if [ -n "$repo" ]; then
  # shellcheck source=../scripts/wine-env.sh
  source "$repo/scripts/wine-env.sh"
  tolvex_wine_prepare || exit 1
  # The package's window under Wine: its title is the caption as given;
  # Enter extracts, and the command named outside ASCII runs.
  wine texts.exe >/dev/null 2>&1 &
  pid=$!
  # Searched again until it is there: xdotool's --sync gives up on the X
  # error that a window of another test, gone meanwhile, makes.
  window=
  for _ in $(seq 1 600); do
    window=$(xdotool search --name "naïve" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    fail "no window of the package appeared"
  else
    title=$(xdotool getwindowname "$window")
    [ "$title" = "$caption" ] || fail "the window title is '$title', not '$caption'"
    # The window may be found before its dialog takes keys (a busy machine):
    # Enter is pressed again until the package ends, at most six times.
    for _ in $(seq 1 6); do
      xdotool key --window "$window" Return 2>/dev/null
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -0 "$pid" 2>/dev/null || break
    done
  fi
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ -f gui/ran.txt ] || fail "the command démarrer.bat did not run"
  [ -f "gui/démarrer.bat" ] && [ -f gui/a.txt ] || fail "the package did not unpack its files"

  # tolvex-cli.exe expands '*' and '?' in file arguments itself, and takes
  # /? as --help.
  expect_code 0 "tolvex-cli.exe cab with *" "$repo/cmake/wine-run.sh" "$win_cli" cab -o star.cab 'in\*.txt' 'in\?.dat'
  [ "$(cabextract -l star.cab 2>/dev/null | grep -c -E ' \| (a|b)\.txt$| \| c\.dat$')" = 3 ] ||
    fail "tolvex-cli.exe did not expand the wildcards: $(cabextract -l star.cab 2>&1)"
  # --exclude takes a path as Windows writes it, with '\'.
  expect_code 0 "tolvex-cli.exe cab --exclude with '\\'" "$repo/cmake/wine-run.sh" "$win_cli" cab -o exclude.cab \
    --exclude 'in\b.txt' --exclude 'in\*.bat' in
  [ "$(cabextract -l exclude.cab 2>/dev/null | grep -c ' | in/')" = 2 ] ||
    fail "tolvex-cli.exe --exclude with '\\': $(cabextract -l exclude.cab 2>&1)"
  TOLVEX_TEST_PASSWORD=pw expect_code 0 "tolvex-cli.exe verify with *" "$repo/cmake/wine-run.sh" "$win_cli" verify \
    'lock*.exe' --password-env TOLVEX_TEST_PASSWORD
  [ "$(grep -c ': sound' "$work/out.txt")" = 2 ] || fail "tolvex-cli.exe verify lock*.exe: $(cat "$work/out.txt")"
  expect_code 0 "tolvex-cli.exe /?" "$repo/cmake/wine-run.sh" "$win_cli" build '/?'
  grep -q "usage: tolvex-cli build" "$work/out.txt" || fail "tolvex-cli.exe build /? shows no help"

  # On a console of its own, as in a console window, info shows the texts
  # as given, whatever the console's code page.
  expect_code 0 "tolvex-cli.exe info on a console" "$repo/cmake/wine-run.sh" "$console_run" screen screen.txt \
    "\"$(windows_path "$win_cli")\" info texts.exe"
  grep -q "^caption: *$caption\$" screen.txt || fail "the console shows: $(cat screen.txt)"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all convention checks passed"
