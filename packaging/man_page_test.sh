#!/usr/bin/env bash
# The manual page: man shows it without warnings, and it names every verb
# that `tolvex-cli --help` lists and every option that each verb's --help
# prints (the page may say more than the help; never less), the exit codes
# and the environment variables.
#   man_page_test.sh tolvex-cli.1 TOLVEX_CLI
set -uo pipefail
page=$1
cli=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings: $warnings"

text=$(LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx)
[ -n "$text" ] || { echo "FAIL: man shows nothing"; exit 1; }

verbs=$("$cli" --help | sed -n '/^verbs:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p')
[ -n "$verbs" ] || fail "no verbs in tolvex-cli --help"
for verb in $verbs; do
  grep -qE "^   $verb\$" <<<"$text" || fail "no section for the verb $verb"
  # Options as the help prints them: -x or --name, after a blank, a comma,
  # '[' or '|'.
  options=$("$cli" "$verb" --help | grep -oE '(^|[][ ,|])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[][ ,|]//' | sort -u)
  [ -n "$options" ] || fail "$verb --help prints no options"
  # The part of the page on this verb, up to the next verb or section.
  section=$(awk -v verb="   $verb" '$0 == verb { on = 1; next } on && /^(   [a-z]+|[A-Z][A-Z ]*)$/ { on = 0 } on' <<<"$text")
  for option in $options; do
    grep -qwe "$option" <<<"$section" || fail "the page does not describe $verb $option"
  done
done

for code in 0 1 2 3; do
  awk '/^EXIT STATUS/,/^[A-Z]+$/' <<<"$text" | grep -qE "^ +$code( |\$)" || fail "exit code $code not listed"
done
for variable in SOURCE_DATE_EPOCH TOLVEX_PASSWORD; do
  awk '/^ENVIRONMENT/,/^EXIT STATUS/' <<<"$text" | grep -qE "^ +$variable\$" || fail "$variable not listed under ENVIRONMENT"
done

[ $failures -eq 0 ] && echo "manual page: all checks passed"
exit $((failures > 0))
