#!/usr/bin/env bash
# Packages whose command is not a program, under Wine: an .msi (made here
# with wixl) is installed by the package's quiet run, which returns
# msiexec's exit code, and a document is opened by its file type's handler.
#   installer_package_test.sh TOLVEX-CLI WINE-RUN
set -uo pipefail
cli=$1
wine_run=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/script_checks.sh"
source "$(dirname "$0")/../scripts/wine-env.sh"
uuid() { cat /proc/sys/kernel/random/uuid; }

# An MSI that installs payload.txt into Program Files\NAME; with `reboot`
# it also asks for a restart, which it suppresses, so that msiexec ends
# with 3010 (success, restart required) instead of 0.
make_msi() {  # make_msi NAME OUT.msi [reboot]
  local extra=""
  [ "${3:-}" = reboot ] &&
    extra='<Property Id="REBOOT" Value="ReallySuppress"/><InstallExecuteSequence><ScheduleReboot After="InstallFinalize"/></InstallExecuteSequence>'
  cat >"$work/$1.wxs" <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="$1" Language="1033" Version="1.0.0" Manufacturer="Tolvex tests" UpgradeCode="$(uuid)">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="app.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="$1">
          <Component Id="Payload" Guid="$(uuid)">
            <File Id="PayloadFile" Source="payload.txt" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    $extra
    <Feature Id="Main" Level="1"><ComponentRef Id="Payload"/></Feature>
  </Product>
</Wix>
WXS
  (cd "$work" && wixl -o "$2" "$1.wxs") || fail "wixl cannot make $2"
}

tolvex_wine_prepare || { echo "FAIL: no Wine prefix"; exit 1; }
program_files="$WINEPREFIX/drive_c/Program Files"
echo "installed by the package's MSI" >"$work/payload.txt"

for kind in plain reboot; do
  name="TolvexMsiTest-$kind-$$"
  expected=0
  [ "$kind" = reboot ] && expected=$((3010 % 256))  # Unix keeps the exit code's low byte
  mkdir -p "$work/$kind"
  make_msi "$name" "$work/$kind/app.msi" "$kind"
  expect_code 0 "build the $kind MSI package" "$cli" build -o "$work/$kind.exe" --run app.msi "$work/$kind/app.msi"
  expect_code "$expected" "the $kind MSI package, /Q" \
    "$wine_run" "$work/$kind.exe" /Q "/D:$(windows_path "$work/out-$kind")"
  cmp -s "$work/payload.txt" "$program_files/$name/payload.txt" || fail "the $kind MSI did not install its file"
  "$wine_run" msiexec /x "$(windows_path "$work/out-$kind/app.msi")" /qn >/dev/null 2>&1
  [ ! -e "$program_files/$name" ] || fail "the $kind MSI could not be removed again"
done

# A document of a file type whose handler copies it: the package opens it
# through that handler and returns once the handler has ended.
type="TolvexTest.Document$$"
"$wine_run" reg add "HKCR\\.tolvexdoc$$" /ve /d "$type" /f >/dev/null 2>&1
"$wine_run" reg add "HKCR\\$type\\shell\\open\\command" /ve /f \
  /d 'C:\windows\system32\cmd.exe /c copy "%1" "%1.opened"' >/dev/null 2>&1
echo "a document" >"$work/notes.tolvexdoc$$"
expect_code 0 "build the document package" "$cli" build -o "$work/document.exe" --run "notes.tolvexdoc$$" \
  "$work/notes.tolvexdoc$$"
expect_code 0 "the document package, /Q" "$wine_run" "$work/document.exe" /Q "/D:$(windows_path "$work/out-doc")"
cmp -s "$work/notes.tolvexdoc$$" "$work/out-doc/notes.tolvexdoc$$.opened" ||
  fail "the document's handler did not open it before the package returned"
"$wine_run" reg delete "HKCR\\.tolvexdoc$$" /f >/dev/null 2>&1
"$wine_run" reg delete "HKCR\\$type" /f >/dev/null 2>&1

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "installer packages: all checks passed"
