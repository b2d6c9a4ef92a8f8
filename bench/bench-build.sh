#!/usr/bin/env bash
# Package-build benchmark: tolvex-cli build over the corpus (plain and
# encrypted) next to the LZX-only cabinet of the same files
# (tolvex-cli cab --method lzx:21) in the same run. What the build adds to
# the compression - staging, copying the cabinet into the package, and
# encryption - is reported as a share of the cabinet time.
# Usage: bench-build.sh BUILD_DIR CORPUS_DIR [RUNS]
set -euo pipefail
cli=$1/host/cli/tolvex-cli
corpus=$2
runs=${3:-3}
work=$(mktemp -d "$(dirname "$corpus")/build-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work LC_ALL=C

source "$(dirname "$0")/timing.sh"
corpus_files "$corpus"
bytes=$(cat "${files[@]}" | wc -c)
cat "${files[@]}" >/dev/null  # warm the cache


run_cab() { "$cli" cab -f --method lzx:21 -o "$work/bench.cab" "${files[@]}"; }
run_build() { "$cli" build -f --seed 1 -o "$work/bench.exe" "${files[@]}"; }
run_encrypted() { TOLVEX_BENCH_PASSWORD=bench "$cli" build -f --seed 1 --password-env TOLVEX_BENCH_PASSWORD \
  -o "$work/bench-enc.exe" "${files[@]}"; }

t_cab=() t_build=() t_enc=()
for _ in $(seq "$runs"); do
  t_cab+=("$(seconds run_cab)")
  t_build+=("$(seconds run_build)")
  t_enc+=("$(seconds run_encrypted)")
done
cabextract -t "$work/bench.exe" >/dev/null || { echo "bench-build: the package does not pass cabextract -t" >&2; exit 1; }
cab_size=$(stat -c %s "$work/bench.cab")
pkg_size=$(stat -c %s "$work/bench.exe")

m_cab=$(median "${t_cab[@]}")
m_build=$(median "${t_build[@]}")
m_enc=$(median "${t_enc[@]}")
mb=$(calc "$bytes / 1048576")
printf 'corpus: %d files, %d bytes; cabinet %d bytes, package %d bytes; %d runs each, medians\n' \
  "${#files[@]}" "$bytes" "$cab_size" "$pkg_size" "$runs"
printf '%-34s %9s %9s %10s\n' "step" "seconds" "MB/s" "vs cabinet"
printf '%-34s %9.3f %9.2f %10s\n' "cabinet only (cab --method lzx:21)" "$m_cab" "$(calc "$mb / $m_cab")" "1.000"
printf '%-34s %9.3f %9.2f %10.3f\n' "package (build)" "$m_build" "$(calc "$mb / $m_build")" "$(calc "$m_build / $m_cab")"
printf '%-34s %9.3f %9.2f %10.3f\n' "encrypted package (build)" "$m_enc" "$(calc "$mb / $m_enc")" "$(calc "$m_enc / $m_cab")"
printf 'added to the compression time: %.1f%% plain, %.1f%% encrypted (budget 15%%)\n' \
  "$(calc "($m_build / $m_cab - 1) * 100")" "$(calc "($m_enc / $m_cab - 1) * 100")"
