#!/usr/bin/env bash
# The bash completion of tolvex-cli, run in bash as readline would run it
# (COMP_WORDS split at blanks and at ':' as bash splits them): a table of
# command lines and the words they complete to, and every option each
# verb's --help prints offered after a '-'.
#   bash_completion_test.sh tolvex-cli.bash-completion TOLVEX_CLI
set -uo pipefail
completion=$(realpath "$1")
cli=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/outdir" "$work/other dir"
: >"$work/job.tlh"
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# complete LINE: the sorted replies for the command line LINE, cursor at
# its end, from a bash that has only loaded the completion file.
complete_line() {
  TOLVEX_COMPLETION_LINE=$1 bash --norc --noprofile -c '
    source "$1" || exit 1
    complete -p tolvex-cli >/dev/null || { echo "not registered"; exit 1; }
    COMP_LINE=$TOLVEX_COMPLETION_LINE
    COMP_POINT=${#COMP_LINE}
    COMP_WORDS=()
    word=""
    for ((i = 0; i < ${#COMP_LINE}; i++)); do
      c=${COMP_LINE:i:1}
      case $c in
        " ") [ -n "$word" ] && COMP_WORDS+=("$word"); word="" ;;
        :) [ -n "$word" ] && COMP_WORDS+=("$word"); COMP_WORDS+=(:); word="" ;;
        *) word+=$c ;;
      esac
    done
    if [ -n "$word" ] || [ "${COMP_LINE: -1}" = " " ]; then COMP_WORDS+=("$word"); fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _tolvex_cli
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completion"
}

# line | the replies, one blank between them
cases=(
  "tolvex-cli b|build"
  "tolvex-cli e|extract"
  "tolvex-cli |--help --version build cab extract help info verify"
  "tolvex-cli help i|info"
  "tolvex-cli cab --method |lzx:15 lzx:16 lzx:17 lzx:18 lzx:19 lzx:20 lzx:21 mszip stored"
  "tolvex-cli cab --method ms|mszip"
  "tolvex-cli cab --method lzx:|15 16 17 18 19 20 21"
  "tolvex-cli cab --method lzx:2|20 21"
  "tolvex-cli build --order t|type"
  "tolvex-cli cab -o x.cab --order |given name type"
  "tolvex-cli build --password-|--password-env --password-stdin"
  "tolvex-cli build --password-env TOLVEX_COMPLETION_L|TOLVEX_COMPLETION_LINE"
  "tolvex-cli extract job.tlh -d o|other dir outdir"
  "tolvex-cli build j|job.tlh"
  "tolvex-cli build --seed |"
  "tolvex-cli verify --|-- --help --password-env --password-stdin --version"
)
for entry in "${cases[@]}"; do
  line=${entry%%|*}
  want=${entry#*|}
  got=$(complete_line "$line" | paste -sd' ')
  [ "$got" = "$want" ] || fail "'$line' completes to '$got', not '$want'"
done

verbs=$("$cli" --help | sed -n '/^verbs:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p')
for verb in $verbs; do
  offered=$(complete_line "tolvex-cli $verb -")
  options=$("$cli" "$verb" --help | grep -oE '(^|[][ ,|])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[][ ,|]//' | sort -u)
  for option in $options; do
    grep -qxF -e "$option" <<<"$offered" || fail "tolvex-cli $verb - does not offer $option"
  done
done

[ $failures -eq 0 ] && echo "bash completion: all checks passed"
exit $((failures > 0))
