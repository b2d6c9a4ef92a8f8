#!/usr/bin/env bash
# Builds the benchmark corpus in OUT (default build/bench-corpus): a fixed
# choice of files that a Debian machine with wine32 has, in one flat folder
# with unique names:
#   pe-*    32-bit Windows PE files from Wine's i386 DLL folder: every 8th
#           file, by name, of those between 32 KB and 2 MB, up to 24 MB
#   txt-*   the licences in /usr/share/common-licenses and C++ standard
#           headers (by name, up to 6 MB)
#   img-*   already-compressed images: PNG icons of the installed theme
#           folders (by path, up to 1 MB) and four 1024x768 JPEGs that
#           ImageMagick renders from fixed seeds
# The choice depends only on the installed packages, so a run on the same
# machine always measures the same bytes. A MANIFEST lists size and SHA-256.
set -euo pipefail
out=${1:-build/bench-corpus}
rm -rf "$out"
mkdir -p "$out"
export LC_ALL=C

# take BUDGET PREFIX < list: copies files in list order until the budget.
take() {
  local budget=$1 prefix=$2 used=0 f size name
  while IFS= read -r f; do
    size=$(stat -c %s "$f")
    [ $((used + size)) -le "$budget" ] || continue
    name=$prefix$(printf '%s' "${f#/}" | tr '/ ' '__')
    cp "$f" "$out/$name"
    used=$((used + size))
  done
}

pe_dir=/usr/lib/i386-linux-gnu/wine/i386-windows
[ -d "$pe_dir" ] || { echo "make-corpus: $pe_dir is missing (wine32 not installed)" >&2; exit 1; }
find "$pe_dir" -maxdepth 1 -type f -size +32k -size -2048k | sort | awk 'NR % 8 == 1' |
  take $((24 << 20)) pe-

{
  find /usr/share/common-licenses -type f | sort
  cxx=$(ls -d /usr/include/c++/* 2>/dev/null | sort -V | tail -1)
  [ -n "$cxx" ] && find "$cxx" -maxdepth 2 -type f | sort
} | take $((6 << 20)) txt-

find /usr/share/icons -type f -name '*.png' -size +4k 2>/dev/null | sort | take $((1 << 20)) img-
if command -v convert >/dev/null; then
  for seed in 1 2 3 4; do
    convert -seed "$seed" -size 1024x768 plasma:fractal -quality 88 "$out/img-plasma-$seed.jpg"
  done
fi

(cd "$out" && find . -maxdepth 1 -type f ! -name MANIFEST -printf '%f\n' | sort |
  while IFS= read -r f; do printf '%s %s\n' "$(stat -c %s "$f")" "$(sha256sum "$f")"; done) >"$out/MANIFEST.tmp"
mv "$out/MANIFEST.tmp" "$out/MANIFEST"
count=$(($(wc -l <"$out/MANIFEST")))
bytes=$(awk '{s += $1} END {print s}' "$out/MANIFEST")
echo "make-corpus: $count files, $bytes bytes in $out"
