#!/usr/bin/env bash
# tolvex-cli build and cab on real application trees: a tree with
# subfolders, one file name in two folders, a folder named outside ASCII
# and a deep path comes back identical through extract, cabextract and the
# package itself under Wine, packed as "app", "app/*" and "app/."; lists
# and exclusions pick what they say; names the extractor would refuse are
# refused before anything is written; SOURCE_DATE_EPOCH gives the same
# package in every time zone.
#   cli_trees_test.sh TOLVEX-CLI [WINE-RUN]
set -uo pipefail
cli=$1 wine_run=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-trees.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/script_checks.sh"
export TZ=UTC
cd "$work" || exit 1

deep=app/docs/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p
mkdir -p app/bin "app/Ünïcödé dir" "$deep" app/lib app/empty
head -c 70000 /dev/urandom >app/bin/tool.dll
seq 1 5000 >app/readme.txt
printf 'docs\n' >app/docs/readme.txt
printf 'unicode\n' >"app/Ünïcödé dir/naïve.txt"
printf 'deep\n' >"$deep/leaf.txt"
printf 'lib\n' >app/lib/README.TXT
touch -d '2022-02-03 04:05:06' app/readme.txt
# What every packing of app's contents must give back: the files, not the
# empty folder.
(cd app && find . -type f | sort) >contents.txt

same_as_app() {  # same_as_app DIR WHAT: DIR holds exactly app's files
  diff -r -x empty app "$1" >/dev/null 2>&1 || { fail "$2: differs from app"; diff -r -x empty app "$1" | head -5; return; }
  (cd "$1" && find . -type f | sort) | cmp -s - contents.txt || fail "$2: other files"
}
winpath() { echo "Z:${1//\//\\}"; }

for form in app 'app/*' app/.; do
  rm -rf out-* pkg.exe
  # shellcheck disable=SC2086
  expect_code 0 "build $form" "$cli" build -o pkg.exe --seed 3 $form
  root=out-ours
  [ "$form" = app ] && root=out-ours/app
  expect_code 0 "extract of build $form" "$cli" extract pkg.exe -d out-ours
  same_as_app "$root" "build $form, extract"
  cabextract -q -d out-theirs pkg.exe >/dev/null 2>&1 || fail "build $form: cabextract"
  same_as_app "${root/ours/theirs}" "build $form, cabextract"
  [ "$(stat -c %Y "$root/readme.txt")" = "$(date -d '2022-02-03 04:05:06' +%s)" ] ||
    fail "build $form: readme.txt lost its date"
  if [ -n "$wine_run" ]; then
    expect_code 0 "build $form, the package under Wine" "$wine_run" pkg.exe /Q "/D:$(winpath "$work/out-wine")"
    same_as_app "${root/ours/wine}" "build $form, the package under Wine"
  fi
  # cab takes the same arguments.
  rm -f pkg.cab
  # shellcheck disable=SC2086
  expect_code 0 "cab $form" "$cli" cab -o pkg.cab --method lzx:21 $form
  rm -rf out-cab && cabextract -q -d out-cab pkg.cab >/dev/null 2>&1 || fail "cab $form: cabextract"
  same_as_app "${root/ours/cab}" "cab $form"
done
# Names are stored with '\' between folders.
"$cli" build -o sep.exe -f app/. >/dev/null 2>&1
"$cli" info sep.exe | grep -q 'docs\\a\\b\\c' || fail "info does not show names with '\\'"

# Lists (relative to -C), standard input, exclusions, and the order on the
# whole list: each row gives the names the cabinet must list.
printf 'bin/tool.dll\n./docs//readme.txt\r\nlib\n' >list.txt
rows=(
  "@list.txt -C app|bin/tool.dll docs/readme.txt lib/README.TXT"
  "--exclude *.txt app|app/bin/tool.dll app/lib/README.TXT"
  "--exclude docs --exclude bin app/.|lib/README.TXT readme.txt Ünïcödé dir/naïve.txt"
  "--exclude app/docs/* --exclude Ü* app|app/bin/tool.dll app/lib/README.TXT app/readme.txt"
  "--order name @list.txt -C app app/readme.txt|bin/tool.dll docs/readme.txt lib/README.TXT readme.txt"
  "--order type app/lib app/bin|bin/tool.dll lib/README.TXT"
)
set -f  # the patterns reach the program as written
for row in "${rows[@]}"; do
  arguments=${row%%|*} want=${row#*|}
  rm -f row.cab
  # shellcheck disable=SC2086
  expect_code 0 "cab $arguments" "$cli" cab -o row.cab $arguments
  got=$(cabextract -l row.cab 2>/dev/null | sed -n 's/^ *[0-9]* | [^|]* | //p' | tr '\n' ' ')
  [ "$got" = "$want " ] || fail "cab $arguments: lists '$got', expected '$want'"
done
set +f
printf 'app/readme.txt\napp/bin\n' | "$cli" cab -o stdin.cab @- >/dev/null 2>&1 || fail "cab @-"
[ "$(cabextract -l stdin.cab 2>/dev/null | grep -c ' | app/')" = 2 ] || fail "cab @- does not hold the two files"
expect_code 2 "@- with --password-stdin" "$cli" build -o x.exe --password-stdin @-
expect_code 1 "a list that does not exist" "$cli" cab -o x.cab @abs.txt
printf '/etc/hostname\n' >abs.txt
expect_code 1 "an absolute path in a list" "$cli" cab -o x.cab @abs.txt
grep -q "absolute path" "$work/out.txt" || fail "an absolute path in a list: $(cat "$work/out.txt")"

# An earlier output in the folder packed is left out of the new one, as tar
# leaves out its own archive: the package, and every cabinet of a set.
mkdir -p self/pkg self/set && seq 1 20000 >self/pkg/a.txt && cp self/pkg/a.txt self/set/a.txt
for run in "" -f; do
  expect_code 0 "build $run into the folder it packs" "$cli" build $run -o self/pkg/setup.exe self/pkg/.
  expect_code 0 "cab $run into the folder it packs" "$cli" cab $run -o self/set/part.cab --max-size 40000 self/set/.
done
grep -q "note: 'self/set/./part.cab' is the output being written; it is left out" "$work/out.txt" ||
  fail "no note on the cabinet left out: $(cat "$work/out.txt")"
"$cli" extract self/pkg/setup.exe -d out-self-pkg >/dev/null 2>&1
"$cli" extract self/set/part.cab -d out-self-set >/dev/null 2>&1
[ "$(cd out-self-pkg && find . -type f)" = ./a.txt ] && [ "$(cd out-self-set && find . -type f)" = ./a.txt ] ||
  fail "an output holds its own earlier self: $(find out-self-pkg out-self-set -type f)"

# Links: a link to a file is packed as the file; a link to a folder inside
# a tree is not followed, and a note says so.
mkdir -p linked
ln -s ../app/readme.txt linked/file-link
ln -s ../app/docs linked/folder-link
expect_code 0 "links" "$cli" cab -o links.cab linked
grep -q "linked/folder-link' is a link to a folder" "$work/out.txt" || fail "no note on the link to a folder"
[ "$(cabextract -l links.cab 2>/dev/null | grep -c ' | linked/')" = 1 ] || fail "links.cab: not just the file link"
rm -rf out-links && cabextract -q -d out-links links.cab >/dev/null 2>&1
cmp -s out-links/linked/file-link app/readme.txt || fail "the file link is not packed as the file"

# Names the extractor would refuse: refused by build and cab, naming the
# path and the reason, with nothing written. A name with control
# characters is named escaped, never raw on the terminal: each row is
# "NAME ;; REASON", or "NAME ;; REASON ;; THE NAME AS SHOWN".
mkdir -p bad
bad_names=(
  "CON ;; device name" "nul.txt ;; device name" "aux.h ;; device name" "COM¹.log ;; device name"
  "lpt3 ;; device name" "what?.txt ;; not allow" "star*.txt ;; not allow" "pipe|x.txt ;; not allow"
  "less<.txt ;; not allow" 'quote".txt ;; not allow ;; "bad/sub/quote\".txt"'
  $'new\nline.txt ;; control character ;; "bad/sub/new\\nline.txt"'
  $'tab\t.txt ;; control character ;; "bad/sub/tab\\t.txt"'
  $'esc\e]0;x\a\e[2J.txt ;; control character ;; "bad/sub/esc\\033]0;x\\a\\033[2J.txt"'
  'back\slash.txt ;; inside a name' "a:b.txt ;; not allow" "trailing . ;; dot or a space"
  "trailing space  ;; dot or a space"
)
for entry in "${bad_names[@]}"; do
  name=${entry%% ;; *} reason=${entry#* ;; } shown="'bad/sub/$name'"
  [[ $reason == *' ;; '* ]] && shown=${reason#* ;; } reason=${reason%% ;; *}
  rm -rf bad/* && mkdir -p bad/sub && printf 'x\n' >"bad/sub/$name"
  for verb in build cab; do
    rm -f bad.out
    expect_code 1 "$verb of '$name'" "$cli" "$verb" -o bad.out bad
    grep -qF -- "$shown" "$work/out.txt" && grep -qF "$reason" "$work/out.txt" ||
      fail "$verb of '$name' does not name the file as $shown and '$reason': $(cat "$work/out.txt")"
    ! grep -q '[[:cntrl:]]' "$work/out.txt" || fail "$verb of '$name' printed a control character"
    [ -e bad.out ] && fail "$verb of '$name' left bad.out"
  done
done
ls bad.out* >/dev/null 2>&1 && fail "refused runs left files behind"
# A name that is no UTF-8 is read in the code page and stored unmarked;
# in a code page that cannot read it, it is refused.
rm -rf bad/* && printf 'cafe\n' >"bad/$(printf 'caf\351.txt')"
expect_code 0 "a name in Windows-1252" "$cli" cab -o latin.cab bad
rm -rf out-latin && "$cli" extract latin.cab -d out-latin >/dev/null 2>&1
[ -f "out-latin/bad/café.txt" ] || fail "the Windows-1252 name does not come back as café.txt"
expect_code 1 "a name not in code page 932" "$cli" cab -o latin932.cab --codepage 932 bad
grep -q "neither UTF-8 nor text of code page 932" "$work/out.txt" || fail "code page 932: $(cat "$work/out.txt")"
# Two names Windows takes as one.
rm -rf bad/* && mkdir -p bad/Docs bad/docs && : >bad/Docs/Read.me && : >bad/docs/read.ME
expect_code 1 "names equal but for case" "$cli" build -o case.exe bad
grep -q "would both be stored as 'bad\\\\Docs\\\\Read.me' (Windows does not tell names apart by case)" \
  "$work/out.txt" || fail "equal names: $(cat "$work/out.txt")"
rm -rf bad/* && : >bad/x && mkdir -p more/bad/x && : >more/bad/x/y
expect_code 1 "a file where a folder must be" "$cli" cab -o clash.cab bad more/bad
grep -q "needs a folder of that name" "$work/out.txt" || fail "file and folder: $(cat "$work/out.txt")"

# extract refuses a device name that another writer stored, saying so.
rm -rf bad/* && printf 'x\n' >bad/XON.txt
"$cli" cab -o device.cab bad/XON.txt >/dev/null 2>&1
perl -0777 -pi -e 's/XON\.txt/CON.txt/' device.cab
expect_code 1 "extract of CON.txt" "$cli" extract device.cab -d out-device
grep -q 'the name "CON.txt" is a device name' "$work/out.txt" || fail "extract of CON.txt: $(cat "$work/out.txt")"
[ -e out-device ] && fail "extract of CON.txt created its target"

# SOURCE_DATE_EPOCH: the same package whatever the time zone.
for zone in UTC Europe/Berlin America/New_York; do
  TZ=$zone SOURCE_DATE_EPOCH=1700000000 "$cli" build -o "tz-${zone//\//-}.exe" app/. >/dev/null 2>&1 ||
    fail "SOURCE_DATE_EPOCH build in $zone"
done
cmp -s tz-UTC.exe tz-Europe-Berlin.exe && cmp -s tz-UTC.exe tz-America-New_York.exe ||
  fail "SOURCE_DATE_EPOCH gives other packages in other time zones"
TZ=Europe/Berlin "$cli" info tz-Europe-Berlin.exe | grep -q "2022-02-03 04:05:06 .* readme.txt" ||
  fail "SOURCE_DATE_EPOCH: file times are not stored in UTC"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all tree checks passed"
