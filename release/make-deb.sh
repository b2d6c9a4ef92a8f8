#!/usr/bin/env bash
# Writes the Debian package of tolvex-cli from the built native tree: the
# files make install puts in place (under /usr, the program stripped, the
# manual page compressed), Debian's copyright and changelog, and the
# dependencies dpkg-shlibdeps finds for the program.
#   release/make-deb.sh CLI_TREE OUT_DIR   -> OUT_DIR/tolvex-cli_VERSION_ARCH.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tree=${1:?the native build tree}
if [ ! -x "$tree/cli/tolvex-cli" ] || [ ! -f "$tree/packaging/version.txt" ]; then
  echo "make deb: $tree has no tolvex-cli built; run make cli first" >&2
  exit 1
fi
tree=$(cd "$tree" && pwd)
mkdir -p "${2:-.}"
out=$(cd "${2:-.}" && pwd)
version=$(cat "$tree/packaging/version.txt")
arch=$(dpkg --print-architecture)
maintainer="The Tolvex developers <info@tolvex.test>"
deb=$out/tolvex-cli_${version}_${arch}.deb

stage=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-deb.XXXXXX")
trap 'rm -rf "$stage"' EXIT
pkg=$stage/root
DESTDIR=$pkg cmake --install "$tree" --prefix /usr --component tolvex-cli --strip >/dev/null
rm -f "$tree/install_manifest_tolvex-cli.txt"  # cmake's list of the files, not needed
[ -x "$pkg/usr/bin/tolvex-cli" ] || { echo "make deb: $tree installs no tolvex-cli" >&2; exit 1; }
gzip -9n "$pkg/usr/share/man/man1/tolvex-cli.1"

# Debian's own documents of the package: its licence and its changelog
# (dated by SOURCE_DATE_EPOCH when set, so that the package is reproducible).
doc=$pkg/usr/share/doc/tolvex-cli
mkdir -p "$doc"
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: Tolvex"
  echo
  echo "Files: *"
  echo "Copyright: 2026 The Tolvex developers"
  echo "License: Expat"
  sed -n '/^Permission is hereby granted/,$p' "$root/LICENSE" | sed 's/^$/./; s/^/ /'
} >"$doc/copyright"
when=${SOURCE_DATE_EPOCH:-$(stat -c %Y "$root/release/history.txt")}
{
  echo "tolvex-cli ($version) unstable; urgency=medium"
  echo
  echo "  * Tolvex $version; see /usr/share/doc/tolvex/README.md."
  echo
  echo " -- $maintainer  $(LC_ALL=C date -u -R -d "@$when")"
} | gzip -9n >"$doc/changelog.gz"
chmod 644 "$doc/copyright" "$doc/changelog.gz"

# The libraries the program links, as package dependencies.
mkdir -p "$stage/debian"
printf 'Source: tolvex-cli\n\nPackage: tolvex-cli\nArchitecture: any\n' >"$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O -e root/usr/bin/tolvex-cli 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "make deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$pkg/DEBIAN"
(cd "$pkg" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$pkg/DEBIAN/md5sums"
cat >"$pkg/DEBIAN/control" <<CONTROL
Package: tolvex-cli
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
Depends: $depends
Section: utils
Priority: optional
Description: builds self-extracting packages for Windows
 tolvex-cli builds self-extracting packages for Windows on Linux: one
 program made of a small extractor, its settings and a Microsoft Cabinet
 that holds the files, compressed with LZX and, when a password is given,
 encrypted. The same files, settings and seed give the same package byte
 for byte, for builds in continuous integration.
 .
 It also writes plain cabinets (stored, MSZIP or LZX), and shows, checks
 and unpacks packages and cabinets without running anything they hold.
CONTROL
chmod 644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"
find "$pkg" -type d -exec chmod 755 {} +

dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
echo "make deb: $deb"
