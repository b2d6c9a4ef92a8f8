#!/usr/bin/env bash
# Stored-cabinet benchmark: tolvex-cli cab --method stored over the corpus,
# next to `cat FILES > /dev/null` and `cp FILES DIR` in the same run, on a
# warm page cache. Prints the median of RUNS runs of each and the ratios.
# Usage: bench-cab-stored.sh BUILD_DIR CORPUS_DIR [RUNS]
set -euo pipefail
cli=$1/host/cli/tolvex-cli
corpus=$2
runs=${3:-5}
work=$(mktemp -d "$(dirname "$corpus")/cab-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work LC_ALL=C

source "$(dirname "$0")/timing.sh"
corpus_files "$corpus"
bytes=$(cat "${files[@]}" | wc -c)
cat "${files[@]}" >/dev/null  # warm the cache


run_cat() { cat "${files[@]}" >/dev/null; }
run_cp() { rm -rf "$work/copy" && mkdir "$work/copy" && cp "${files[@]}" "$work/copy/"; }
run_cab() { "$cli" cab -f --method stored -o "$work/bench.cab" "${files[@]}"; }

t_cat=() t_cp=() t_cab=()
for _ in $(seq "$runs"); do
  t_cat+=("$(seconds run_cat)")
  t_cp+=("$(seconds run_cp)")
  t_cab+=("$(seconds run_cab)")
done
cabextract -t "$work/bench.cab" >/dev/null || { echo "bench-cab-stored: the cabinet does not pass cabextract -t" >&2; exit 1; }
cab_size=$(stat -c %s "$work/bench.cab")
peak=""
if /usr/bin/time -f '%M' true >/dev/null 2>&1; then
  peak=$( { /usr/bin/time -f '%M' "$cli" cab -f --method stored -o "$work/bench.cab" "${files[@]}"; } 2>&1 | tail -1)
fi

m_cat=$(median "${t_cat[@]}")
m_cp=$(median "${t_cp[@]}")
m_cab=$(median "${t_cab[@]}")
mb=$(calc "$bytes / 1048576")
printf 'corpus: %d files, %d bytes; cabinet %d bytes; %d runs each, medians\n' "${#files[@]}" "$bytes" "$cab_size" "$runs"
printf '%-31s %8.3f s %9.1f MB/s\n' "cat FILES > /dev/null" "$m_cat" "$(calc "$mb / $m_cat")"
printf '%-31s %8.3f s %9.1f MB/s\n' "cp FILES DIR" "$m_cp" "$(calc "$mb / $m_cp")"
printf '%-31s %8.3f s %9.1f MB/s\n' "tolvex-cli cab --method stored" "$m_cab" "$(calc "$mb / $m_cab")"
printf 'ratio cab/cat %.2f, cab/cp %.2f\n' "$(calc "$m_cab / $m_cat")" "$(calc "$m_cab / $m_cp")"
[ -n "$peak" ] && printf 'peak resident memory of tolvex-cli cab: %s KB\n' "$peak"
exit 0
