#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tolvex needs, and
# nothing when they are all there already. Uses sudo only when not root.
#   scripts/install-deps.sh build   what building tolvex-cli and the Windows
#                                   programs needs (make cli, make deb)
#   scripts/install-deps.sh test    that and everything make test and
#                                   make run need (the default)
#   scripts/install-deps.sh bench   that and the yardsticks make bench runs
#                                   next to ours (7-Zip, wimlib)
set -euo pipefail

profile=${1:-test}

# Compilers, CMake, the MinGW-w64 cross toolchain, and dpkg-shlibdeps for
# the Debian package of tolvex-cli.
build_packages=(
  cmake make g++
  g++-mingw-w64-i686-posix mingw-w64-tools
  dpkg-dev
)

# The tests on top: GoogleTest, sanitizers and fuzzing, the packaging
# checks, Wine with an X server, black-box readers. One package or a few
# per line.
test_packages=(
  clang libclang-rt-14-dev
  googletest libgtest-dev
  lintian man-db bash-completion
  wine wine64 wine32:i386
  xvfb xauth x11-utils xdotool imagemagick
  cabextract zlib1g-dev
  xz-utils gzip
  osslsigncode openssl
  python3 tzdata
  msitools wixl icoutils python3-pefile libarchive-tools
)
# make bench measures against 7-Zip's cabinet reader (bench-decode.sh) and
# wimlib-imagex's LZX compressor (bench-lzx.sh).
bench_packages=(
  7zip wimtools
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

case $profile in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  bench) packages=("${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  *)
    echo "usage: scripts/install-deps.sh [build|test|bench]" >&2
    exit 2
    ;;
esac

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
if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
