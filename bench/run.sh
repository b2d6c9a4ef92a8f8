#!/usr/bin/env bash
# make bench: builds the corpus once, then runs every bench/bench-*.sh with
# the build folder and the corpus folder as arguments.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$build/bench-corpus
"$here/make-corpus.sh" "$corpus"
echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), $(date -u '+%Y-%m-%d %H:%M UTC')"
for bench in "$here"/bench-*.sh; do
  echo
  echo "== $(basename "$bench" .sh)"
  "$bench" "$build" "$corpus"
done
