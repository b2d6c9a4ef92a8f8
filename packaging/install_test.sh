#!/usr/bin/env bash
# make install and make uninstall as a user runs them, into a scratch
# DESTDIR, from the already-built tree: exactly the listed files with the
# right modes and contents, an installed tolvex-cli that runs, and nothing
# left after uninstall. An unbuilt tree is refused with nothing written.
#   install_test.sh SOURCE_DIR CLI_TREE
set -uo pipefail
src=$1
tree=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A make of its own, not a part of the make test that may be running this.
unset MAKEFLAGS MFLAGS MAKELEVEL
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# path mode source
expected="bin/tolvex-cli 755 $tree/cli/tolvex-cli
share/bash-completion/completions/tolvex-cli 644 $src/packaging/tolvex-cli.bash-completion
share/doc/tolvex/LICENSE 644 $src/LICENSE
share/doc/tolvex/README.md 644 $src/README.md
share/man/man1/tolvex-cli.1 644 $src/docs/tolvex-cli.1"

for prefix in /usr/local "/opt/tolvex cli"; do
  root=$work/root
  rm -rf "$root"
  if ! make -C "$src" --no-print-directory install DESTDIR="$root" PREFIX="$prefix" CLI_TREE="$tree" \
      >"$work/install.log" 2>&1; then
    fail "make install PREFIX=$prefix"
    cat "$work/install.log"
    continue
  fi
  listed=$(cut -d' ' -f1 <<<"$expected")
  found=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
  want=$(sed "s|^|${prefix#/}/|" <<<"$listed" | sort)
  [ "$found" = "$want" ] || fail "PREFIX=$prefix: installed files differ:"$'\n'"$(diff <(echo "$want") <(echo "$found"))"
  while read -r path mode source; do
    file="$root$prefix/$path"
    [ -f "$file" ] || continue
    [ "$(stat -c %a "$file")" = "$mode" ] || fail "$path has mode $(stat -c %a "$file"), not $mode"
    cmp -s "$file" "$source" || fail "$path is not a copy of $source"
  done <<<"$expected"

  # Nothing written into the tree (under sudo it would be root's).
  [ ! -e "$tree/install_manifest_tolvex-cli.txt" ] || fail "make install left its manifest in $tree"

  out=$("$root$prefix/bin/tolvex-cli" --help 2>&1)
  rc=$?
  [ $rc -eq 0 ] && grep -q '^usage: tolvex-cli VERB' <<<"$out" || fail "installed tolvex-cli --help: exit $rc: $out"

  # bash-completion finds the completion on its own (its folders are those
  # of XDG_DATA_DIRS, by default /usr/local/share and /usr/share) and
  # completes the verbs with it.
  if [ "$prefix" = /usr/local ]; then
    got=$(XDG_DATA_DIRS="$root$prefix/share" bash --norc --noprofile -c '
      source /usr/share/bash-completion/bash_completion
      __load_completion tolvex-cli && complete -p tolvex-cli >/dev/null || exit 1
      COMP_WORDS=(tolvex-cli b) COMP_CWORD=1 COMP_LINE="tolvex-cli b" COMP_POINT=12
      _tolvex_cli && echo "${COMPREPLY[*]}"' 2>&1)
    [ "$got" = build ] || fail "bash-completion does not load the installed completion: $got"
  fi

  if ! make -C "$src" --no-print-directory uninstall DESTDIR="$root" PREFIX="$prefix" CLI_TREE="$tree" \
      >"$work/uninstall.log" 2>&1; then
    fail "make uninstall PREFIX=$prefix"
    cat "$work/uninstall.log"
  fi
  left=$(cd "$root" && find . ! -type d)
  [ -z "$left" ] || fail "PREFIX=$prefix: uninstall left $left"
  [ ! -e "$root$prefix/share/doc/tolvex" ] || fail "PREFIX=$prefix: uninstall left share/doc/tolvex"
done

# Nothing built there: a clear message, and nothing installed.
root=$work/unbuilt
out=$(make -C "$src" --no-print-directory install DESTDIR="$root" CLI_TREE="$work/no-tree" 2>&1)
rc=$?
[ $rc -ne 0 ] && grep -q 'run make cli first' <<<"$out" || fail "install from an unbuilt tree: exit $rc: $out"
[ ! -e "$root" ] || fail "install from an unbuilt tree wrote $(find "$root")"

[ $failures -eq 0 ] && echo "install and uninstall: all checks passed"
exit $((failures > 0))
