#!/usr/bin/env bash
# Installs or removes tolvex-cli: the program, its manual page, its bash
# completion, and the README and licence.
#   release/install-cli.sh install|uninstall CLI_TREE PREFIX
# CLI_TREE is the built native tree (build/host); DESTDIR, when set, is put
# before PREFIX as usual. Uninstall removes exactly the files install puts
# there: it learns them by installing once into a scratch folder.
set -euo pipefail
action=${1:?install or uninstall}
tree=${2:?the native build tree}
prefix=${3:-/usr/local}
destdir=${DESTDIR:-}

if [ ! -x "$tree/cli/tolvex-cli" ]; then
  echo "make $action: $tree/cli/tolvex-cli is not built; run make cli first" >&2
  exit 1
fi
case $prefix in
  /*) ;;
  *) echo "make $action: PREFIX must be an absolute path, not '$prefix'" >&2; exit 2 ;;
esac

install_into() {  # DESTDIR
  DESTDIR=$1 cmake --install "$tree" --prefix "$prefix" --component tolvex-cli || exit 1
  # cmake leaves a list of the files in the tree; under sudo it would be
  # root's and stop the next install or make deb run as the user.
  rm -f "$tree/install_manifest_tolvex-cli.txt"
  if [ ! -x "$1$prefix/bin/tolvex-cli" ]; then
    echo "make $action: $tree installs no tolvex-cli; configure it again (make cli or make build)" >&2
    exit 1
  fi
}

case $action in
  install)
    install_into "$destdir"
    echo "make install: tolvex-cli installed under $destdir$prefix"
    ;;
  uninstall)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    install_into "$scratch" >/dev/null
    (cd "$scratch$prefix" && find . -type f -o -type l) | while read -r file; do
      rm -f "$destdir$prefix/${file#./}"
    done
    # The documentation folder is the package's own; the others are shared.
    rmdir "$destdir$prefix/share/doc/tolvex" 2>/dev/null || true
    echo "make uninstall: tolvex-cli removed from $destdir$prefix"
    ;;
  *)
    echo "usage: release/install-cli.sh install|uninstall CLI_TREE PREFIX" >&2
    exit 2
    ;;
esac
