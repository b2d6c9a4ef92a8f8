#!/usr/bin/env bash
# LZX with a 2 MB window next to gzip -9 and wimlib-imagex's LZX, side by
# side in one run, on the corpus and on three degenerate inputs of 32 MiB
# (zeros, a 3-byte pattern, 50 short words in random order). Every row
# compresses the same bytes: gzip the files concatenated in name order,
# wimlib and tolvex-cli the files themselves (a WIM image, a cabinet with
# one folder). Rows:
#   gzip -9, wimlib LZX:50 and LZX:100 (2 MiB chunks), all on one CPU
#   wimlib LZX:50 --threads=4 on four CPUs
#   tolvex-cli cab --method lzx:21 --threads 0 (in-line) on one CPU
#   tolvex-cli cab --method lzx:21 (default finder threads) on four CPUs
#   tolvex-cli --jobs 1/4/8 on four CPUs, when the program has --jobs
# Times are the best of three (BENCH_RUNS) wall-clock runs, with the CPU time (user +
# system) of that run; sizes and times are also given as ratios. The
# checks at the end compare the rows. Then the size that --order type
# gains on a shuffled list of the corpus files.
#   bench-lzx.sh BUILD CORPUS
# BENCH_CPUS="a b c d" picks the CPUs; BENCH_LZX_INPUTS="zeros words" runs
# some of the inputs only; BENCH_RUNS=N takes the best of N runs (default 3),
# for steadier times on a busy machine.
set -euo pipefail
build=${1:-build}
corpus=${2:-$build/bench-corpus}
cli=$build/host/cli/tolvex-cli
[ -x "$cli" ] || { echo "bench-lzx: $cli is missing (make build first)" >&2; exit 1; }
command -v wimlib-imagex >/dev/null || { echo "bench-lzx: wimlib-imagex is missing (scripts/install-deps.sh bench)" >&2; exit 1; }
export LC_ALL=C
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

source "$(dirname "$0")/timing.sh"
# Four CPUs this process may use (the last four), the first of them for
# the one-CPU rows.
bench_cpus
one=${cpus[0]}
four=$(IFS=,; echo "${cpus[*]}")
has_jobs=0
"$cli" cab --help | grep -q -- '--jobs' && has_jobs=1

# The inputs, each a folder of files.
lzx_inputs "$tmp/in" "$corpus"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }' && echo "yes" || echo "NO"; }

declare -A S T
row() {  # KEY LABEL: records and prints the last `best_run`
  S[$1]=$bytes
  T[$1]=$secs
  printf '  %-34s %11s %7s %8s %7s %8s\n' "$2" "$bytes" "$(ratio "$bytes" "${S[gz]}")" "$secs" \
    "$(ratio "$secs" "${T[gz]}")" "$cpu"
}

echo "CPUs: one-CPU rows on CPU $one, four-CPU rows on CPUs $four; --jobs rows: $([ $has_jobs = 1 ] && echo yes || echo 'skipped (no --jobs)')"
checks=()
for input in ${BENCH_LZX_INPUTS:-corpus zeros pattern3 words}; do
  dir=$tmp/in/$input
  files=()
  while IFS= read -r f; do files+=("$f"); done < <(find "$dir" -mindepth 1 -maxdepth 1 | sort)
  cat "${files[@]}" >"$tmp/all"
  echo
  echo "$input: $(stat -c %s "$tmp/all") bytes in ${#files[@]} files"
  printf '  %-34s %11s %7s %8s %7s %8s\n' method bytes size/gz seconds time/gz "cpu s"
  best_run "$one" "$tmp/out.gz" sh -c "gzip -9 -c '$tmp/all' >'$tmp/out.gz'"
  S[gz]=$bytes T[gz]=$secs
  row gz "gzip -9"
  for level in 50 100; do
    best_run "$one" "$tmp/out.wim" wimlib-imagex capture "$dir" "$tmp/out.wim" --compress=LZX:$level \
      --chunk-size=2097152 --threads=1 --no-acls
    row "wim$level" "wimlib LZX:$level, 1 CPU"
  done
  best_run "$four" "$tmp/out.wim" wimlib-imagex capture "$dir" "$tmp/out.wim" --compress=LZX:50 \
    --chunk-size=2097152 --threads=4 --no-acls
  row wim50t4 "wimlib LZX:50 --threads=4, 4 CPUs"
  best_run "$one" "$tmp/inline.cab" "$cli" cab -f -o "$tmp/inline.cab" --method lzx:21 --threads 0 "${files[@]}"
  row inline "tolvex --threads 0, 1 CPU"
  best_run "$four" "$tmp/default.cab" "$cli" cab -f -o "$tmp/default.cab" --method lzx:21 "${files[@]}"
  row default "tolvex default threads, 4 CPUs"
  cmp -s "$tmp/inline.cab" "$tmp/default.cab" || { echo "bench-lzx: the finder threads changed the cabinet" >&2; exit 1; }
  if [ $has_jobs = 1 ]; then
    for jobs in 1 4 8; do
      best_run "$four" "$tmp/jobs$jobs.cab" "$cli" cab -f -o "$tmp/jobs$jobs.cab" --method lzx:21 --jobs $jobs "${files[@]}"
      row "jobs$jobs" "tolvex --jobs $jobs, 4 CPUs"
    done
  fi
  checks+=("$input: in-line <= wimlib LZX:100 time: $(ratio "${T[inline]}" "${T[wim100]}") $(verdict "${T[inline]}" "${T[wim100]}")")
  checks+=("$input: default <= 1.1 x in-line time: $(ratio "${T[default]}" "${T[inline]}") $(verdict "${T[default]}" "$(awk -v a="${T[inline]}" 'BEGIN { print 1.1 * a }')")")
  if [ "$input" != corpus ]; then
    checks+=("$input: default <= 2 x wimlib LZX:50 1-CPU time: $(ratio "${T[default]}" "${T[wim50]}") $(verdict "${T[default]}" "$(awk -v a="${T[wim50]}" 'BEGIN { print 2 * a }')")")
  fi
  if [ $has_jobs = 1 ]; then
    checks+=("$input: --jobs 4 <= 1.5 x wimlib LZX:50 --threads=4 time: $(ratio "${T[jobs4]}" "${T[wim50t4]}") $(verdict "${T[jobs4]}" "$(awk -v a="${T[wim50t4]}" 'BEGIN { print 1.5 * a }')")")
    checks+=("$input: --jobs 4 size <= wimlib LZX:50's: $(ratio "${S[jobs4]}" "${S[wim50t4]}") $(verdict "${S[jobs4]}" "${S[wim50t4]}")")
    checks+=("$input: size of --jobs 4 / --jobs 8 against --jobs 1: $(ratio "${S[jobs4]}" "${S[jobs1]}") / $(ratio "${S[jobs8]}" "${S[jobs1]}")")
  fi
done

echo
echo "checks (ratios from this run):"
printf '  %s\n' "${checks[@]}"

# --order type on a shuffled list: the corpus files in the order of their
# names' digests, against the same list by path.
echo
mapfile -t shuffled < <(for f in "$tmp"/in/corpus/*; do printf '%s %s\n' "$(printf '%s' "${f##*/}" | md5sum | cut -c1-32)" "$f"; done |
  sort | cut -d' ' -f2-)
"$cli" cab -f -o "$tmp/shuffled.cab" --method lzx:21 "${shuffled[@]}"
"$cli" cab -f -o "$tmp/typed.cab" --method lzx:21 --order type "${shuffled[@]}"
"$cli" cab -f -o "$tmp/named.cab" --method lzx:21 --order name "${shuffled[@]}"
given=$(stat -c %s "$tmp/shuffled.cab")
typed=$(stat -c %s "$tmp/typed.cab")
named=$(stat -c %s "$tmp/named.cab")
echo "--order on a shuffled list of the corpus (${#shuffled[@]} files), cabinet bytes:"
echo "  given (shuffled) $given, name $named ($(ratio "$named" "$given")), type $typed ($(ratio "$typed" "$given"))"
