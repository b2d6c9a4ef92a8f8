#!/usr/bin/env bash
# The LZX finder threads against the parser alone, side by side in one run:
# tolvex-cli cab --method lzx:21 with the default threads and with
# --threads 0 (in-line), each on one, two and four CPUs (taskset), on the
# inputs of bench-lzx.sh (the corpus, 32 MiB of zeros, of "abc", of short
# words). Each row is the best wall time of BENCH_RUNS (3) runs of each way,
# the two run in turn, with that run's CPU time (user + system); the
# cabinets must be the same bytes. The
# checks: on four CPUs the default takes at most half the in-line wall time
# on the corpus, and wherever it does not, at most 1.3 x its CPU time.
#   bench-threads.sh BUILD CORPUS
# BENCH_CPUS="a b c d" picks the CPUs (default: the last four);
# BENCH_LZX_INPUTS="corpus words" runs some of the inputs only.
set -euo pipefail
build=${1:-build}
corpus=${2:-$build/bench-corpus}
cli=$build/host/cli/tolvex-cli
[ -x "$cli" ] || { echo "bench-threads: $cli is missing (make build first)" >&2; exit 1; }
export LC_ALL=C
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

source "$(dirname "$0")/timing.sh"
bench_cpus
[ ${#cpus[@]} -ge 4 ] || { echo "bench-threads: needs four CPUs" >&2; exit 1; }
lzx_inputs "$tmp/in" "$corpus"

echo "CPUs: ${cpus[*]:0:4} (one: ${cpus[0]}, two: ${cpus[0]},${cpus[1]}); best of ${BENCH_RUNS:-3} runs"
printf '  %-9s %-5s %9s %8s %9s %8s %11s %10s\n' input CPUs "in-line s" "cpu s" "default s" "cpu s" "wall ratio" "cpu ratio"
checks=()
for input in ${BENCH_LZX_INPUTS:-corpus zeros pattern3 words}; do
  files=()
  while IFS= read -r f; do files+=("$f"); done < <(find "$tmp/in/$input" -mindepth 1 -maxdepth 1 | sort)
  for n in 1 2 4; do
    on=$(IFS=,; echo "${cpus[*]:0:$n}")
    # The two ways in turn, so that a change in the machine's load meets both.
    inline_secs="" default_secs=""
    for _ in $(seq "${BENCH_RUNS:-3}"); do
      BENCH_RUNS=1 best_run "$on" "$tmp/inline.cab" "$cli" cab -o "$tmp/inline.cab" --method lzx:21 --threads 0 "${files[@]}"
      if [ -z "$inline_secs" ] || awk -v a="$secs" -v b="$inline_secs" 'BEGIN { exit !(a < b) }'; then
        inline_secs=$secs inline_cpu=$cpu
      fi
      BENCH_RUNS=1 best_run "$on" "$tmp/default.cab" "$cli" cab -o "$tmp/default.cab" --method lzx:21 "${files[@]}"
      if [ -z "$default_secs" ] || awk -v a="$secs" -v b="$default_secs" 'BEGIN { exit !(a < b) }'; then
        default_secs=$secs default_cpu=$cpu
      fi
      cmp -s "$tmp/inline.cab" "$tmp/default.cab" ||
        { echo "bench-threads: the finder threads changed the $input cabinet" >&2; exit 1; }
    done
    wall=$(awk -v a="$default_secs" -v b="$inline_secs" 'BEGIN { printf "%.3f", a / b }')
    work=$(awk -v a="$default_cpu" -v b="$inline_cpu" 'BEGIN { printf "%.3f", a / b }')
    printf '  %-9s %-5s %9.3f %8.2f %9.3f %8.2f %11.3f %10.3f\n' "$input" $n "$inline_secs" "$inline_cpu" \
      "$default_secs" "$default_cpu" "$wall" "$work"
  done
  # The checks on four CPUs.
  if [ "$input" = corpus ] || awk -v w="$wall" 'BEGIN { exit !(w > 0.5) }'; then
    fast=$(awk -v w="$wall" 'BEGIN { print w <= 0.5 ? "yes" : "no" }')
    lean=$(awk -v c="$work" 'BEGIN { print c <= 1.3 ? "yes" : "NO" }')
    if [ "$input" = corpus ]; then
      checks+=("$input: default wall <= 0.5 x in-line on 4 CPUs: $wall $fast$([ "$fast" = no ] && echo "; then CPU <= 1.3 x in-line: $work $lean")")
    else
      checks+=("$input: default wall $wall (> 0.5 x in-line): CPU <= 1.3 x in-line: $work $lean")
    fi
  else
    checks+=("$input: default wall <= 0.5 x in-line on 4 CPUs: $wall yes")
  fi
done
echo
echo "checks (four CPUs, ratios from this run):"
printf '  %s\n' "${checks[@]}"
