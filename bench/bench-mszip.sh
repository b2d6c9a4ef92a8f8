#!/usr/bin/env bash
# MSZIP benchmark: tolvex-cli cab --method mszip over the corpus (one
# folder), and the encoder alone (mszip_bench, the same bytes as one stream
# in 32 KB blocks), next to gzip -9 and xz -6 on the corpus joined into one
# file, in the same run on a warm page cache. The cabinet must pass
# cabextract -t and extract to exactly the corpus. Prints the median of RUNS
# runs of each, sizes, peak memory and the ratios against gzip -9.
# Usage: bench-mszip.sh BUILD_DIR CORPUS_DIR [RUNS]
set -euo pipefail
cli=$1/host/cli/tolvex-cli
encoder=$1/host/bench/mszip_bench
corpus=$2
runs=${3:-3}
work=$(mktemp -d "$(dirname "$corpus")/mszip-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work LC_ALL=C

source "$(dirname "$0")/timing.sh"
corpus_files "$corpus"
cat "${files[@]}" >"$work/joined"
bytes=$(stat -c %s "$work/joined")

peak_kb() { { /usr/bin/time -f '%M' "$@" >/dev/null; } 2>&1 | tail -1; }

run_cab() { "$cli" cab -f --method mszip -o "$work/bench.cab" "${files[@]}" >/dev/null; }
run_gzip() { gzip -9 -c "$work/joined" >"$work/joined.gz"; }
run_xz() { xz -6 -c "$work/joined" >"$work/joined.xz"; }
run_encoder() { "$encoder" -r 1 "$work/joined" >"$work/encoder.txt"; }

t_cab=() t_gzip=() t_xz=() t_enc=()
for _ in $(seq "$runs"); do
  t_gzip+=("$(seconds run_gzip)")
  t_cab+=("$(seconds run_cab)")
  t_xz+=("$(seconds run_xz)")
  run_encoder
  t_enc+=("$(sed -n 's/^seconds //p' "$work/encoder.txt")")
done

# The cabinet extracts to exactly the corpus.
cabextract -t "$work/bench.cab" >/dev/null || { echo "bench-mszip: the cabinet does not pass cabextract -t" >&2; exit 1; }
mkdir "$work/out"
cabextract -q -d "$work/out" "$work/bench.cab" >/dev/null
for f in "${files[@]}"; do
  cmp -s "$f" "$work/out/$(basename "$f")" || { echo "bench-mszip: $(basename "$f") differs after extraction" >&2; exit 1; }
done
rm -rf "$work/out"

cab_size=$(stat -c %s "$work/bench.cab")
enc_size=$(sed -n 's/^compressed //p' "$work/encoder.txt")
enc_memory=$(sed -n 's/^encoder_bytes //p' "$work/encoder.txt")
gzip_size=$(stat -c %s "$work/joined.gz")
xz_size=$(stat -c %s "$work/joined.xz")
m_cab=$(median "${t_cab[@]}")
m_enc=$(median "${t_enc[@]}")
m_gzip=$(median "${t_gzip[@]}")
m_xz=$(median "${t_xz[@]}")
mb=$(calc "$bytes / 1048576")

printf 'corpus: %d files, %d bytes; %d runs each, medians\n' "${#files[@]}" "$bytes" "$runs"
row() { printf '%-32s %10d bytes  %.4f of input  %8.3f s %7.1f MB/s\n' "$1" "$2" "$(calc "$2 / $bytes")" "$3" "$(calc "$mb / $3")"; }
row "tolvex-cli cab --method mszip" "$cab_size" "$m_cab"
row "mszip encoder alone, in memory" "$enc_size" "$m_enc"
row "gzip -9 (joined corpus)" "$gzip_size" "$m_gzip"
row "xz -6 (joined corpus)" "$xz_size" "$m_xz"
printf 'against gzip -9: cabinet size %.3f, time %.2f; encoder alone size %.3f, time %.2f\n' \
  "$(calc "$cab_size / $gzip_size")" "$(calc "$m_cab / $m_gzip")" \
  "$(calc "$enc_size / $gzip_size")" "$(calc "$m_enc / $m_gzip")"
if /usr/bin/time -f '%M' true >/dev/null 2>&1; then
  printf 'peak resident memory: tolvex-cli cab %s KB, gzip -9 %s KB; encoder tables %d bytes\n' \
    "$(peak_kb "$cli" cab -f --method mszip -o "$work/bench.cab" "${files[@]}")" \
    "$(peak_kb gzip -9 -c "$work/joined")" "$enc_memory"
fi
