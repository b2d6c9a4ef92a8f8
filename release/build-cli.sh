#!/usr/bin/env bash
# Builds the native tolvex-cli and only what it needs: the resource packer
# (tools tree), the packed extractor it embeds (Windows tree, cross-built
# with MinGW-w64) and the program itself (native tree).
#   release/build-cli.sh BUILD_DIR [JOBS] [--configure-only]
# The trees are those of the full build, configured the same way, so that
# make build later goes on from here; a tree configured here leaves its
# tests out (no GoogleTest, zlib or Wine needed) until the full build
# configures it with them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "${1:-build}"
build=$(cd "${1:-build}" && pwd)
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
configure_only=${3:-}

common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVEX_TOOLS_DIR="$build/tools")

# tree NAME TARGET [CMAKE_ARGS...]: configures the tree when it has no cache
# yet, then builds the one target.
tree() {
  local name=$1 target=$2
  shift 2
  if [ ! -f "$build/$name/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build/$name" "${common[@]}" -DTOLVEX_TESTS=OFF "$@"
  fi
  [ "$configure_only" = --configure-only ] && return
  cmake --build "$build/$name" -j "$jobs" --target "$target"
}

tree tools tolvex-pack -DTOLVEX_PART=tools
tree win extractor_bin -DTOLVEX_PART=win -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
tree host tolvex-cli -DTOLVEX_PART=host -DTOLVEX_WIN_DIR="$build/win"
[ "$configure_only" = --configure-only ] || echo "make cli: $build/host/cli/tolvex-cli"
