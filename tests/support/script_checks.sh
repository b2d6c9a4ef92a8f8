# Checks shared by the shell tests. Source it after setting `work` (a
# scratch folder the caller removes); the caller ends with its own summary
# of `failures`.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_code() {  # expect_code CODE what... -- command...
  local want=$1; shift
  local what=$1; shift
  "$@" >"$work/out.txt" 2>&1
  local got=$?
  [ "$got" -eq "$want" ] || { fail "$what: exit code $got, expected $want"; sed 's/^/    /' "$work/out.txt"; }
}
flip() {  # flip FILE OFFSET: inverts one bit of the byte at OFFSET
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 16)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
windows_path() { echo "Z:${1//\//\\}"; }  # a Unix path as Wine sees it
