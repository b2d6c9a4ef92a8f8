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
