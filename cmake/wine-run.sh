#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests: a private 32-bit prefix
# made once (under a lock, since CTest runs tests in parallel), no debug
# chatter, and an X server of our own when no display is reachable.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../scripts/wine-env.sh
source "$here/../scripts/wine-env.sh"
tolvex_wine_prepare
exec wine "$@"
