#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tolvex needs, and
# nothing when they are all there already. Uses sudo only when not root.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix mingw-w64-tools
  googletest libgtest-dev
  wine wine64 wine32:i386
  xvfb xauth x11-utils xdotool imagemagick
  cabextract zlib1g-dev
  xz-utils gzip
)
# make bench also measures against wimlib-imagex's LZX (bench/bench-lzx.sh).
if [ "${1:-}" = bench ]; then
  packages+=(wimtools)
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
