#!/usr/bin/env bash
# make cli's trees, configured in a scratch folder as make cli configures
# them: no test tool is looked for (GoogleTest, zlib, the cross-built
# GoogleTest of the Windows tree), the build profile of install-deps.sh
# holds nothing that only the tests need, and the native tree still builds
# tolvex-cli by default.
#   cli_configure_test.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-cli-configure.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset MAKEFLAGS MFLAGS MAKELEVEL
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! "$src/release/build-cli.sh" "$work/build" 2 --configure-only >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "FAIL: configuring make cli's trees"
  exit 1
fi
for tree in tools win host; do
  cache=$work/build/$tree/CMakeCache.txt
  [ -f "$cache" ] || { fail "no $tree tree"; continue; }
  found=$(grep -E '^(GTest_DIR|GTEST_[A-Z_]*|ZLIB_[A-Z_]*|gtest_[a-z_]*|BUILD_GMOCK)[:=]' "$cache")
  [ -z "$found" ] || fail "the $tree tree looked for test tools: $found"
done
[ ! -e "$work/build/win/googletest" ] || fail "the Windows tree builds GoogleTest"
[ ! -e "$work/build/host/CTestTestfile.cmake" ] || fail "the native tree registers tests"
grep -q 'tolvex-cli' "$work/build/host/cli/Makefile" 2>/dev/null || fail "the native tree has no tolvex-cli target"

# The build profile: compilers and packaging tools, none of the test tools.
build_list=$(bash -c 'source <(sed -n "/^build_packages=(/,/^)/p" "$1"); echo "${build_packages[@]}"' _ \
  "$src/scripts/install-deps.sh")
[ -n "$build_list" ] || fail "no build profile in install-deps.sh"
for p in $build_list; do
  case $p in
    wine* | xvfb | googletest | libgtest-dev | clang | cabextract | zlib1g-dev | lintian)
      fail "the build profile installs the test tool $p" ;;
  esac
done

[ $failures -eq 0 ] && echo "make cli configures without the test tools"
exit $((failures > 0))
