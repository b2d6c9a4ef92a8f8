#!/usr/bin/env bash
# Decoders side by side in one run, on one CPU: the corpus as an LZX
# cabinet (2 MB window) and as an MSZIP cabinet, each read by
#   tolvex-cli verify (CRCs, every data-block checksum, the full decode)
#   tolvex-cli extract (the same, writing the files)
#   7zz t and 7zz x, cabextract -t
# and, for MSZIP, gzip -d of the corpus joined and compressed by gzip -9
# (the same kind of data: deflate of the same bytes). Then the package
# stub itself: the corpus package (tolvex-cli build) extracted by the
# extractor under Wine (/Q /X /D:...), next to tolvex-cli.exe extract of
# the same package under Wine and tolvex-cli extract natively; Wine's own
# start-up is measured on a package of one small file and shown apart.
# Every time is the best of RUNS wall-clock runs on a warm page cache, the
# rows run in turn (BENCH_CPU picks the CPU, default the last one this shell
# may use); peak memory is that of one more run (for the Wine rows, of the
# launcher's processes). Every reader's output is checked once.
# Usage: bench-decode.sh BUILD_DIR CORPUS_DIR [RUNS]
set -euo pipefail
build=$1
cli=$build/host/cli/tolvex-cli
wincli=$build/win/cli/tolvex-cli.exe
corpus=$2
runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "$(dirname "$corpus")/decode-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

source "$here/timing.sh"
corpus_files "$corpus"
for tool in 7zz cabextract gzip; do
  command -v $tool >/dev/null || { echo "bench-decode: $tool is missing (scripts/install-deps.sh bench)" >&2; exit 1; }
done
cpu=${BENCH_CPU:-$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ if (NF == 2) for (i = $1; i <= $2; i++) print i; else print $1 }' | tail -n 1)}
bytes=$(cat "${files[@]}" | wc -c)

"$cli" cab --method lzx:21 -o "$work/lzx.cab" "${files[@]}" >/dev/null
"$cli" cab --method mszip -o "$work/mszip.cab" "${files[@]}" >/dev/null
"$cli" build -o "$work/corpus.exe" --seed 1 "${files[@]}" >/dev/null
cat "${files[@]}" | gzip -9 >"$work/corpus.gz"
printf 'small\n' >"$work/small.txt"
"$cli" build -o "$work/small.exe" --seed 1 "$work/small.txt" >/dev/null
cat "$work"/*.cab "$work"/*.exe "$work/corpus.gz" >/dev/null  # warm the cache

# The same bytes as the corpus, whatever wrote them into DIR.
same_as_corpus() {
  local f
  for f in "${files[@]}"; do cmp -s "$f" "$1/${f##*/}" || { echo "bench-decode: $2 wrote ${f##*/} wrongly" >&2; exit 1; }
  done
}
for method in lzx mszip; do
  "$cli" verify "$work/$method.cab" >/dev/null
  rm -rf "$work/out" && "$cli" extract "$work/$method.cab" -d "$work/out" >/dev/null && same_as_corpus "$work/out" "tolvex-cli extract ($method)"
  rm -rf "$work/out" && 7zz x "$work/$method.cab" -o"$work/out" -y >/dev/null && same_as_corpus "$work/out" "7zz x ($method)"
  cabextract -t "$work/$method.cab" >/dev/null
done
[ "$(gzip -dc "$work/corpus.gz" | cmp - <(cat "${files[@]}") && echo same)" = same ]

# The timed commands, each a name and a command line (a function), run in
# turn RUNS times, so that a change in the machine's load meets every row:
# T[NAME] gets the best wall time on the CPU, M[NAME] the peak resident
# memory of one more run. A command that writes files finds a fresh, empty
# $work/out each time.
declare -A T M C
names=()
timed() {  # NAME COMMAND...
  names+=("$1")
  C[$1]=$(printf '%q ' "${@:2}")
}
run_timed() {
  local name t start
  for _ in $(seq "$runs"); do
    for name in "${names[@]}"; do
      rm -rf "$work/out" && mkdir "$work/out"
      start=$EPOCHREALTIME
      eval "taskset -c $cpu ${C[$name]} >/dev/null 2>&1" || { echo "bench-decode: failed: ${C[$name]}" >&2; exit 1; }
      t=$(calc "$EPOCHREALTIME - $start")
      if [ -z "${T[$name]:-}" ] || awk -v a="$t" -v b="${T[$name]}" 'BEGIN { exit !(a < b) }'; then T[$name]=$t; fi
    done
  done
  for name in "${names[@]}"; do
    rm -rf "$work/out" && mkdir "$work/out"
    eval "/usr/bin/time -o '$work/peak' -f '%M' taskset -c $cpu ${C[$name]} >/dev/null 2>&1"
    M[$name]=$(tail -1 "$work/peak")
  done
}
ratio() { calc "$1 / $2"; }
mb=$(calc "$bytes / 1048576")
show() {  # KEY LABEL
  printf '  %-40s %8.4f s %8.1f MB/s %8s KB\n' "$2" "${T[$1]}" "$(calc "$mb / ${T[$1]}")" "${M[$1]}"
}

for method in lzx mszip; do
  cab=$work/$method.cab
  timed "$method.verify" "$cli" verify "$cab"
  timed "$method.extract" "$cli" extract "$cab" -d "$work/out"
  timed "$method.7zt" 7zz t "$cab"
  timed "$method.7zx" 7zz x "$cab" -o"$work/out" -y
  timed "$method.cabx" cabextract -t "$cab"
done
timed gzip sh -c "gzip -dc '$work/corpus.gz' >/dev/null"

wine_rows=0
wine_run=$here/../cmake/wine-run.sh
if [ -x "$wincli" ] && command -v wine >/dev/null; then
  wine_rows=1
  winpath() { echo "Z:${1//\//\\}"; }
  # A server that stays up between the rows: each run pays Wine's start,
  # not also the server's.
  source "$here/../scripts/wine-env.sh"
  tolvex_wine_prepare
  wineserver -p
  trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
  "$wine_run" "$work/small.exe" /Q /X "/D:$(winpath "$work/out")" >/dev/null 2>&1 || true  # start the prefix
  rm -rf "$work/out" && mkdir "$work/out"
  "$wine_run" "$work/corpus.exe" /Q /X "/D:$(winpath "$work/out")" && same_as_corpus "$work/out" "the extractor under Wine"
  timed wine.small "$wine_run" "$work/small.exe" /Q /X "/D:$(winpath "$work/out")"
  timed wine.extractor "$wine_run" "$work/corpus.exe" /Q /X "/D:$(winpath "$work/out")"
  timed wine.cli "$wine_run" "$wincli" extract "$(winpath "$work/corpus.exe")" -d "$(winpath "$work/out")"
  timed native.cli "$cli" extract "$work/corpus.exe" -d "$work/out"
fi
run_timed

echo "corpus: ${#files[@]} files, $bytes bytes; CPU $cpu; best of $runs runs, the rows in turn"
for method in lzx mszip; do
  echo
  echo "$method cabinet: $(stat -c %s "$work/$method.cab") bytes"
  show "$method.verify" "tolvex-cli verify"
  show "$method.extract" "tolvex-cli extract"
  show "$method.7zt" "7zz t"
  show "$method.7zx" "7zz x"
  show "$method.cabx" "cabextract -t"
done
show gzip "gzip -d (the corpus, gzip -9)"
if [ $wine_rows = 1 ]; then
  echo
  echo "corpus package: $(stat -c %s "$work/corpus.exe") bytes (LZX 2^21)"
  show wine.extractor "extractor under Wine"
  show wine.cli "tolvex-cli.exe extract under Wine"
  show native.cli "tolvex-cli extract (native)"
  show wine.small "extractor under Wine, one small file"
fi

echo
echo "ratios (time against time, this run):"
for method in lzx mszip; do
  printf '  %-5s verify / 7zz t %.3f, extract / 7zz x %.3f, verify / cabextract -t %.3f\n' "$method" \
    "$(ratio "${T[$method.verify]}" "${T[$method.7zt]}")" "$(ratio "${T[$method.extract]}" "${T[$method.7zx]}")" \
    "$(ratio "${T[$method.verify]}" "${T[$method.cabx]}")"
done
printf '  mszip verify / gzip -d %.3f\n' "$(ratio "${T[mszip.verify]}" "${T[gzip]}")"
if [ $wine_rows = 1 ]; then
  printf '  extractor under Wine / tolvex-cli extract: %.3f; less Wine start-up (%.3f s): %.3f\n' \
    "$(ratio "${T[wine.extractor]}" "${T[native.cli]}")" "${T[wine.small]}" \
    "$(ratio "$(calc "${T[wine.extractor]} - ${T[wine.small]}")" "${T[native.cli]}")"
  printf '  extractor / tolvex-cli.exe extract, both under Wine: %.3f\n' \
    "$(ratio "${T[wine.extractor]}" "${T[wine.cli]}")"
fi
echo "checks:"
for method in lzx mszip; do
  r=$(ratio "${T[$method.verify]}" "${T[$method.7zt]}")
  printf '  %-5s verify <= 1.0 x 7zz t: %.3f %s\n' "$method" "$r" "$(awk -v r="$r" 'BEGIN { print r <= 1 ? "yes" : "NO" }')"
done
