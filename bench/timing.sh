# Shared by the bench-*.sh scripts (sourced): the corpus's file list and
# wall-clock timing in seconds.

# corpus_files DIR: the corpus's files in a fixed order, into the array `files`.
corpus_files() {
  mapfile -t files < <(find "$1" -maxdepth 1 -type f ! -name MANIFEST | sort)
}

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $* }"; }

# seconds COMMAND...: wall time of one run; the command's output is dropped.
seconds() {
  local start end
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  calc "$end - $start"
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# lzx_inputs DIR CORPUS: the inputs of the LZX benchmarks, each a folder
# of files in DIR: corpus (the corpus's files), zeros (32 MiB of zero
# bytes), pattern3 (32 MiB of "abc" repeated) and words (32 MiB of 50 words
# of 3 to 8 letters in random order, each with a space after it).
lzx_inputs() {
  local dir=$1
  mkdir -p "$dir/corpus" "$dir/zeros" "$dir/pattern3" "$dir/words"
  find "$2" -maxdepth 1 -type f ! -name MANIFEST -exec cp {} "$dir/corpus/" \;
  head -c 33554432 /dev/zero >"$dir/zeros/zeros"
  # (awk writes exactly 32 MiB: a pipe into head would end it early)
  awk 'BEGIN { s = "abc"; while (length(s) < 1048576) s = s s; s = substr(s, 1, 1048575)
               for (i = 0; i < 32; i++) printf "%s", s; printf "%s", substr(s, 1, 32) }' >"$dir/pattern3/pattern"
  awk 'BEGIN { srand(1); for (w = 0; w < 50; w++) { n = 3 + int(rand() * 6); s = "";
                 for (i = 0; i < n; i++) s = s sprintf("%c", 97 + int(rand() * 26)); word[w] = s }
               for (total = 0; total < 33554432; total += length(s)) {
                 s = word[int(rand() * 50)] " "
                 if (total + length(s) > 33554432) s = substr(s, 1, 33554432 - total)
                 printf "%s", s } }' >"$dir/words/words"
}

# bench_cpus: the CPUs of BENCH_CPUS ("a b c d"), or else the last four this
# shell may run on, into the array `cpus`.
bench_cpus() {
  if [ -n "${BENCH_CPUS:-}" ]; then
    read -r -a cpus <<<"$BENCH_CPUS"
  else
    mapfile -t cpus < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
      awk -F- '{ if (NF == 2) for (i = $1; i <= $2; i++) print i; else print $1 }' | tail -n 4)
  fi
}

# best_run CPUS OUT COMMAND...: runs the command BENCH_RUNS (3) times on the
# CPUs given (a taskset list) and sets `secs` and `cpu` to the best wall
# time and that run's CPU time (user + system); the command writes OUT,
# whose size goes to `bytes`. Needs $tmp for the command's error output.
best_run() {
  local on=$1 out=$2 t wall user sys
  shift 2
  secs="" cpu=""
  for _ in $(seq "${BENCH_RUNS:-3}"); do
    rm -f "$out"
    t=$( { TIMEFORMAT='%R %U %S'; time taskset -c "$on" "$@" >/dev/null 2>"$tmp/err"; } 2>&1 ) ||
      { echo "$(basename "$0" .sh): failed: $* ($(cat "$tmp/err"))" >&2; exit 1; }
    read -r wall user sys <<<"$t"
    if [ -z "$secs" ] || awk -v a="$wall" -v b="$secs" 'BEGIN { exit !(a < b) }'; then
      secs=$wall
      cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    fi
  done
  bytes=$(stat -c %s "$out")
}
