#!/usr/bin/env bash
# LZX with a 2 MB window over the corpus as one folder, next to gzip -9 and
# xz -6 over the same bytes (the corpus files concatenated in name order),
# in the same run. Sizes and times are also given as ratios to gzip -9.
#   bench-lzx.sh BUILD CORPUS
set -euo pipefail
build=${1:-build}
corpus=${2:-$build/bench-corpus}
bench=$build/host/bench/lzx_bench
[ -x "$bench" ] || { echo "bench-lzx: $bench is missing (make build first)" >&2; exit 1; }
export LC_ALL=C
cat_corpus() { find "$corpus" -maxdepth 1 -type f ! -name MANIFEST | sort | xargs cat; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat_corpus >"$tmp/all"
input=$(stat -c %s "$tmp/all")

# best of three wall-clock runs of a command writing to a file; prints seconds
timed() {
  local best=""
  for _ in 1 2 3; do
    local t0 t1 s
    t0=$(date +%s.%N)
    "$@"
    t1=$(date +%s.%N)
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    if [ -z "$best" ] || awk -v s="$s" -v b="$best" 'BEGIN { exit !(s < b) }'; then best=$s; fi
  done
  printf '%.2f' "$best"
}

gz_s=$(timed sh -c "gzip -9 -c '$tmp/all' >'$tmp/all.gz'")
gz_b=$(stat -c %s "$tmp/all.gz")
xz_s=$(timed sh -c "xz -6 -T1 -c '$tmp/all' >'$tmp/all.xz'")
xz_b=$(stat -c %s "$tmp/all.xz")
# lzx:21 as a new compressor sets itself up (match-finder threads where
# there are CPUs for them), and searching on the calling thread alone.
line=$("$bench" "$corpus" 21 3)
lzx_b=$(echo "$line" | sed 's/.* out \([0-9]*\) .*/\1/')
lzx_s=$(echo "$line" | sed 's/.* seconds \([0-9.]*\) .*/\1/')
lzx_m=$(echo "$line" | sed 's/.* memory \([0-9.]*\) MB.*/\1/')
lzx_c=$(echo "$line" | sed 's/.* cpu \([0-9.]*\) .*/\1/')
lzx_t=$(echo "$line" | sed 's/.* threads \([0-9]*\).*/\1/')
one=$("$bench" "$corpus" 21 3 0)
one_b=$(echo "$one" | sed 's/.* out \([0-9]*\) .*/\1/')
one_s=$(echo "$one" | sed 's/.* seconds \([0-9.]*\) .*/\1/')
one_c=$(echo "$one" | sed 's/.* cpu \([0-9.]*\) .*/\1/')
[ "$one_b" = "$lzx_b" ] || { echo "bench-lzx: $lzx_b bytes with threads, $one_b without" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
mbs() { awk -v n="$input" -v s="$1" 'BEGIN { printf "%.1f", n / 1000000 / s }'; }
echo "input: $input bytes ($(find "$corpus" -maxdepth 1 -type f ! -name MANIFEST | wc -l) files)"
printf '%-10s %12s %8s %8s %8s %8s\n' method bytes size/gz seconds time/gz MB/s
printf '%-10s %12s %8s %8s %8s %8s\n' "gzip -9" "$gz_b" 1.000 "$gz_s" 1.000 "$(mbs "$gz_s")"
printf '%-10s %12s %8s %8s %8s %8s\n' "xz -6" "$xz_b" "$(ratio "$xz_b" "$gz_b")" "$xz_s" "$(ratio "$xz_s" "$gz_s")" "$(mbs "$xz_s")"
printf '%-10s %12s %8s %8s %8s %8s   memory %s MB, %s finder threads, %s s CPU\n' "lzx:21" "$lzx_b" "$(ratio "$lzx_b" "$gz_b")" "$lzx_s" "$(ratio "$lzx_s" "$gz_s")" "$(mbs "$lzx_s")" "$lzx_m" "$lzx_t" "$lzx_c"
printf '%-10s %12s %8s %8s %8s %8s   in-line: no finder threads, %s s CPU\n' "lzx:21" "$one_b" "$(ratio "$one_b" "$gz_b")" "$one_s" "$(ratio "$one_s" "$gz_s")" "$(mbs "$one_s")" "$one_c"
