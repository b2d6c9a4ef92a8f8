#!/usr/bin/env bash
# Decoder benchmark: the corpus as a package from tolvex-cli build (LZX,
# 2 MB window), checked by `tolvex-cli verify` (CRCs, every data-block
# checksum, full decode) next to `cabextract -t` (full decode and test) on
# the same package in the same run, on a warm page cache. Prints the median
# of RUNS runs of each, in MB/s of uncompressed data, and the ratio.
# Usage: bench-verify.sh BUILD_DIR CORPUS_DIR [RUNS]
set -euo pipefail
cli=$1/host/cli/tolvex-cli
corpus=$2
runs=${3:-5}
work=$(mktemp -d "$(dirname "$corpus")/verify-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

source "$(dirname "$0")/timing.sh"
corpus_files "$corpus"
bytes=$(cat "${files[@]}" | wc -c)
"$cli" build -o "$work/corpus.exe" --seed 1 "${files[@]}" >/dev/null
package_size=$(stat -c %s "$work/corpus.exe")
cat "$work/corpus.exe" >/dev/null  # warm the cache


"$cli" verify "$work/corpus.exe" >/dev/null || { echo "bench-verify: the package does not verify" >&2; exit 1; }
cabextract -t "$work/corpus.exe" >/dev/null || { echo "bench-verify: cabextract -t fails" >&2; exit 1; }
t_ours=() t_theirs=()
for _ in $(seq "$runs"); do
  t_ours+=("$(seconds "$cli" verify "$work/corpus.exe")")
  t_theirs+=("$(seconds cabextract -t "$work/corpus.exe")")
done
ours=$(median "${t_ours[@]}")
theirs=$(median "${t_theirs[@]}")
mb=$(calc "$bytes / 1048576")
printf 'corpus: %d files, %d bytes; package (LZX 2^21): %d bytes\n' "${#files[@]}" "$bytes" "$package_size"
printf '%-28s %8.3f s  %7.1f MB/s\n' "tolvex-cli verify" "$ours" "$(calc "$mb / $ours")"
printf '%-28s %8.3f s  %7.1f MB/s\n' "cabextract -t" "$theirs" "$(calc "$mb / $theirs")"
printf 'speed of tolvex-cli verify / cabextract -t: %.2f (above 1: faster)\n' "$(calc "$theirs / $ours")"
