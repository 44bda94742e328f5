#!/usr/bin/env bash
# Builds the Windows packages and checks them: the programs import nothing but Windows' own
# DLLs; Parafold.exe carries its manifest and version; the zip holds exactly the program and its
# readme; the installer installs silently under Wine and its uninstaller removes it again.
# Usage: package_test.sh CPACK CPACK_CONFIG OBJDUMP WORK_DIR PROGRAM.exe...
# Needs the Wine prefix and wineserver of scripts/wine-session.sh.
set -euo pipefail
cpack=$1 config=$2 objdump=$3 work=$(realpath -m "$4")
shift 4
: "${WINEPREFIX:?run under scripts/wine-session.sh}"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

echo "== imports"
system_dlls=' advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ntdll.dll
  ole32.dll oleaut32.dll shell32.dll user32.dll uxtheme.dll '
for program in "$@"; do
  imports=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  echo "$(basename "$program"): $(echo $imports)"
  [[ -n "$imports" ]] || fail "no imports read from $program"
  for dll in $imports; do
    [[ "$system_dlls" == *" $dll "* ]] || fail "$(basename "$program") needs $dll, which Windows lacks"
  done
done
exe=$1

echo "== resources"
for wanted in Microsoft.Windows.Common-Controls 'PerMonitorV2, PerMonitor' \
  '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true<'; do
  grep -aqF "$wanted" "$exe" || fail "the manifest lacks $wanted"
done
version=$(strings -el "$exe" | grep -A1 -x FileVersion | tail -1)
echo "FileVersion $version"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version resource"

echo "== zip and installer"
rm -rf "$work"
"$cpack" --config "$config" -B "$work" > "$work.log" 2>&1 || { cat "$work.log"; fail "cpack failed"; }
zip="$work/Parafold-$version-win64.zip"
installer="$work/Parafold-$version-win64.exe"
[[ -f "$zip" && -f "$installer" ]] || fail "packages missing: $(ls "$work")"
top=$(basename "$zip" .zip)
[[ "$(cmake -E tar tf "$zip" | sort)" == "$top/Parafold.exe"$'\n'"$top/README.txt" ]] ||
  fail "zip holds: $(cmake -E tar tf "$zip")"
(cd "$work" && cmake -E tar xf "$zip")
cmp "$exe" "$work/$top/Parafold.exe" || fail "the zip's Parafold.exe is not the one built"

target='C:\Parafold-test'  # /D= takes no quotes, so no space
installed="$WINEPREFIX/drive_c/Parafold-test"
rm -rf "$installed"
wine "$installer" /S "/D=$target" || fail "installer failed with status $?"
cmp "$exe" "$installed/Parafold.exe" || fail "installer did not install Parafold.exe"
[[ -f "$installed/README.txt" && -f "$installed/Uninstall.exe" ]] || fail "installed: $(ls "$installed")"
# _?= runs the uninstaller in place and waits for it.
wine "$installed/Uninstall.exe" /S "_?=$target" || fail "uninstaller failed with status $?"
[[ ! -e "$installed/Parafold.exe" ]] || fail "uninstaller left Parafold.exe"
echo "installed and uninstalled under $target"
