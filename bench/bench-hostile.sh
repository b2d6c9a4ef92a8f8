#!/usr/bin/env bash
# Readers against hostile cabinets: `tolvex-cli verify` on packages whose
# cabinets were laid out to make a reader slow (tests/hostile_package.cpp),
# each next to the same cabinet unencrypted, and a sound package of 65,532
# folders. Every run is cut off after LIMIT seconds. With OTHER-CLI (an
# older tolvex-cli) both programs are timed side by side.
# Usage: bench-hostile.sh BUILD_DIR [CORPUS_DIR] [OTHER-CLI] [LIMIT]
set -euo pipefail
cli=$1/host/cli/tolvex-cli
make=$1/host/tests/hostile_package
other=${3:-}
limit=${4:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
source "$(dirname "$0")/timing.sh"

export TOLVEX_BENCH_PASSWORD=bench-secret
echo "template" >"$work/t.txt"
"$cli" build -o "$work/plain.exe" --seed 1 "$work/t.txt" >/dev/null
"$cli" build -o "$work/encrypted.exe" --seed 1 --password-env TOLVEX_BENCH_PASSWORD "$work/t.txt" >/dev/null
for kind in shared-2000 shared-65532 many-65532 many-lzx-65532 bomb; do
  "$make" "$kind" "$work/$kind-plain.exe" "$work/plain.exe"
  "$make" "$kind" "$work/$kind-rc4.exe" "$work/encrypted.exe" TOLVEX_BENCH_PASSWORD
done

# run PROGRAM PACKAGE: "seconds exit-code", the time LIMIT and code 124
# when cut off.
run() {
  local start end code=0
  start=$(now)
  timeout "$limit" "$1" verify "$2" --password-env TOLVEX_BENCH_PASSWORD >/dev/null 2>&1 || code=$?
  end=$(now)
  echo "$(calc "$end - $start") $code"
}

programs=("$cli")
[ -n "$other" ] && programs+=("$other")
printf '%-36s %10s' "package (verify)" "bytes"
for p in "${programs[@]}"; do printf ' | %-22s' "$([ "$p" = "$cli" ] && echo this || echo other) s (exit)"; done
echo
for kind in shared-2000 shared-65532 many-65532 many-lzx-65532 bomb; do
  for variant in plain rc4; do
    package=$work/$kind-$variant.exe
    printf '%-36s %10d' "$kind ($variant)" "$(stat -c %s "$package")"
    for p in "${programs[@]}"; do
      read -r t code < <(run "$p" "$package")
      printf ' | %9.3f (%3d)        ' "$t" "$code"
    done
    echo
  done
done
echo "exit 0: read as sound; 1: refused; 124: cut off after $limit s"
