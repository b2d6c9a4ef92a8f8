#!/usr/bin/env bash
# Folders compressed at once: tolvex-cli cab --method lzx:21 with --jobs 1,
# 4 and 8 on 4 CPUs (taskset -c 0-3), next to wimlib-imagex capture with
# LZX:50, 2 MiB chunks and 4 threads on the same CPUs, in the same run.
# Prints the median wall time of RUNS runs, the CPU time of one, the sizes,
# and the ratios: --jobs 4 against wimlib, and the size cost of --jobs 4
# and 8 against --jobs 1.
# Usage: bench-jobs.sh BUILD_DIR CORPUS_DIR [RUNS]
set -euo pipefail
cli=$1/host/cli/tolvex-cli
corpus=$2
runs=${3:-3}
work=$(mktemp -d "$(dirname "$corpus")/jobs-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work LC_ALL=C

source "$(dirname "$0")/timing.sh"
corpus_files "$corpus"
bytes=$(cat "${files[@]}" | wc -c)
cat "${files[@]}" >/dev/null  # warm the cache

cpus=(taskset -c 0-3)
if ! "${cpus[@]}" true 2>/dev/null; then
  echo "bench-jobs: this machine has fewer than 4 CPUs; running on all of them"
  cpus=()
fi
# Each LZX compressor may start match-finder threads of its own; with one
# job per CPU the compressors search in-line when the option is there.
lzx_threads=()
if "$cli" cab --help | grep -q -- '--threads'; then lzx_threads=(--threads 0); fi

run_jobs() {  # run_jobs N
  local extra=()
  [ "$1" -gt 1 ] && extra=("${lzx_threads[@]}")
  "${cpus[@]}" "$cli" cab -f --method lzx:21 --jobs "$1" "${extra[@]}" -o "$work/jobs$1.cab" "${files[@]}"
}
have_wimlib=1
command -v wimlib-imagex >/dev/null || have_wimlib=0
run_wimlib() {
  rm -f "$work/out.wim"
  "${cpus[@]}" wimlib-imagex capture "$corpus" "$work/out.wim" --compress=LZX:50 --chunk-size=2097152 \
    --threads=4 --no-acls
}

# cpu_seconds COMMAND...: user + system time of one run, its children's
# included (bash's own time).
cpu_seconds() {
  local TIMEFORMAT='%U %S' out
  out=$( { time "$@" >/dev/null 2>&1; } 2>&1 | tail -1)
  calc "$(echo "$out" | awk '{print $1 + $2}')"
}

declare -A wall cpu size
names=(jobs1 jobs4 jobs8)
[ "$have_wimlib" -eq 1 ] && names+=(wimlib)
for name in "${names[@]}"; do
  t=()
  for _ in $(seq "$runs"); do
    if [ "$name" = wimlib ]; then t+=("$(seconds run_wimlib)"); else t+=("$(seconds run_jobs "${name#jobs}")"); fi
  done
  wall[$name]=$(median "${t[@]}")
  if [ "$name" = wimlib ]; then
    cpu[$name]=$(cpu_seconds run_wimlib)
    size[$name]=$(stat -c %s "$work/out.wim")
  else
    cpu[$name]=$(cpu_seconds run_jobs "${name#jobs}")
    size[$name]=$(stat -c %s "$work/$name.cab")
    cabextract -t "$work/$name.cab" >/dev/null ||
      { echo "bench-jobs: $name.cab does not pass cabextract -t" >&2; exit 1; }
  fi
done

printf 'corpus: %d files, %d bytes; %s; %d runs each, median wall time\n' "${#files[@]}" "$bytes" \
  "${cpus[*]:-all CPUs}" "$runs"
label() {
  case $1 in
    wimlib) echo "wimlib LZX:50 2 MiB --threads=4" ;;
    *) echo "tolvex-cli lzx:21 --jobs ${1#jobs}" ;;
  esac
}
for name in "${names[@]}"; do
  printf '%-34s %10d bytes %8.2f s wall %8.2f s CPU\n' "$(label "$name")" "${size[$name]}" "${wall[$name]}" \
    "${cpu[$name]}"
done
printf 'size cost against --jobs 1: --jobs 4 %+.2f%%, --jobs 8 %+.2f%%\n' \
  "$(calc "(${size[jobs4]} / ${size[jobs1]} - 1) * 100")" "$(calc "(${size[jobs8]} / ${size[jobs1]} - 1) * 100")"
printf 'speed-up of --jobs 4 over --jobs 1: %.2f x\n' "$(calc "${wall[jobs1]} / ${wall[jobs4]}")"
if [ "$have_wimlib" -eq 1 ]; then
  printf -- '--jobs 4 against wimlib: time %.2f x, size %.3f x\n' "$(calc "${wall[jobs4]} / ${wall[wimlib]}")" \
    "$(calc "${size[jobs4]} / ${size[wimlib]}")"
else
  echo "wimlib-imagex is not installed (Debian's wimtools): no yardstick row"
fi
