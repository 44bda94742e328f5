#!/usr/bin/env bash
# Builds the Windows packages and checks them: the programs import nothing but Windows' own
# DLLs; each carries its manifest and version; the zip holds exactly the two programs, the
# readme and the licence; the installer installs silently under Wine, its Start menu shortcut
# opens the window, and its uninstaller removes everything again.
# Usage: package_test.sh CPACK CPACK_CONFIG OBJDUMP WORK_DIR Parafold.exe parafold-cli.exe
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
exe=$1 cli=$2

echo "== resources"
long_paths='<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true<'
for wanted in Microsoft.Windows.Common-Controls 'PerMonitorV2, PerMonitor' "$long_paths"; do
  grep -aqF "$wanted" "$exe" || fail "the manifest of Parafold.exe lacks $wanted"
done
for wanted in "$long_paths" '>UTF-8</activeCodePage>'; do
  grep -aqF "$wanted" "$cli" || fail "the manifest of parafold-cli.exe lacks $wanted"
done
resource() {  # resource PROGRAM NAME: a value of the version resource
  strings -el "$1" | grep -A1 -x "$2" | tail -1
}
version=$(resource "$exe" FileVersion)
echo "FileVersion $version"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version resource"
[[ "$(resource "$cli" FileVersion)" == "$version" ]] || fail "parafold-cli.exe has no version"
[[ "$(resource "$cli" OriginalFilename)" == parafold-cli.exe ]] || fail "parafold-cli.exe's name"
[[ "$(resource "$exe" LegalCopyright)" == *"MIT License"* ]] || fail "no licence in the version"
wine "$cli" --version | tr -d '\r' | grep -qx 'License MIT: .*' || fail "parafold-cli --version"

echo "== zip and installer"
rm -rf "$work"
"$cpack" --config "$config" -B "$work" > "$work.log" 2>&1 || { cat "$work.log"; fail "cpack failed"; }
zip="$work/Parafold-$version-win64.zip"
installer="$work/Parafold-$version-win64.exe"
[[ -f "$zip" && -f "$installer" ]] || fail "packages missing: $(ls "$work")"
top=$(basename "$zip" .zip)
diff -u <(printf "$top/%s\n" LICENSE.txt Parafold.exe README.txt parafold-cli.exe) \
  <(cmake -E tar tf "$zip" | LC_ALL=C sort) || fail "the zip holds other files"
(cd "$work" && cmake -E tar xf "$zip")
cmp "$exe" "$work/$top/Parafold.exe" || fail "the zip's Parafold.exe is not the one built"
cmp "$cli" "$work/$top/parafold-cli.exe" || fail "the zip's parafold-cli.exe is not the one built"
grep -q $'^MIT License\r$' "$work/$top/LICENSE.txt" || fail "the zip's licence, with CR LF"
grep -q $'^Parafold\r$' "$work/$top/README.txt" || fail "the zip's readme, with CR LF"

# The installer shows the licence on a page of its own (its data is compressed: the script
# CPack gave makensis tells).
grep -q '^ *!insertmacro MUI_PAGE_LICENSE ".*/LICENSE"$' "$work/_CPack_Packages/win64/NSIS/project.nsi" ||
  fail "no licence page"

target='C:\Parafold-test'  # /D= takes no quotes, so no space
installed="$WINEPREFIX/drive_c/Parafold-test"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Parafold'
rm -rf "$installed"
wine "$installer" /S "/D=$target" || fail "installer failed with status $?"
diff -u <(printf '%s\n' LICENSE.txt Parafold.exe README.txt Uninstall.exe parafold-cli.exe) \
  <(ls "$installed" | LC_ALL=C sort) || fail "the installer installed other files"
cmp "$exe" "$installed/Parafold.exe" || fail "installer did not install Parafold.exe"
cmp "$cli" "$installed/parafold-cli.exe" || fail "installer did not install parafold-cli.exe"
wine reg query "$uninstall_key" > /dev/null 2>&1 || fail "no entry in the installed programs"

echo "== the Start menu shortcut"
mapfile -t links < <(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Parafold/*' -type f)
[[ ${#links[@]} -gt 0 ]] || fail "no Start menu folder Parafold"
printf '  %s\n' "${links[@]#"$WINEPREFIX/"}"
shortcut=$(printf '%s\n' "${links[@]}" | grep '/Parafold\.lnk$') || fail "no shortcut Parafold.lnk"
caption='^Remove extra new lines from a text file converted from PDF$'
# A program the shortcut started, or start's own box saying the shortcut is broken, would hold
# the test's output open after a failure.
trap 'wine taskkill /F /IM Parafold.exe /IM start.exe > /dev/null 2>&1 || true' EXIT
# start returns once the shortcut is opened, without waiting for the program; a broken shortcut
# leaves it waiting in a message box.
(cd "$work" && exec wine start /unix "$shortcut") > "$work/start.log" 2>&1 < /dev/null &
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name "$caption" 2> /dev/null | head -1) || true
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || {
  import -window root "$work/shortcut.png" 2> /dev/null || true
  cat "$work/start.log"
  fail "the shortcut opened no window (shot in $work/shortcut.png)"
}
sleep 0.5
import -window root "$work/shortcut.png" 2> /dev/null || true
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key alt+F4
for _ in $(seq 100); do
  xdotool search --onlyvisible --name "$caption" > /dev/null 2>&1 || break
  sleep 0.1
done
! xdotool search --onlyvisible --name "$caption" > /dev/null 2>&1 || fail "the window did not close"
echo "the shortcut opened the window (shot in $work/shortcut.png)"

echo "== uninstall"
# _?= runs the uninstaller in place and waits for it; the folder itself is removed after.
wine "$installed/Uninstall.exe" /S "_?=$target" || fail "uninstaller failed with status $?"
rm -f "$installed/Uninstall.exe"
rmdir "$installed" 2> /dev/null || fail "the uninstaller left: $(ls -A "$installed")"
for link in "${links[@]}"; do
  [[ ! -e "$link" ]] || fail "the uninstaller left $link"
done
[[ ! -e "$(dirname "$shortcut")" ]] || fail "the uninstaller left the Start menu folder"
! wine reg query "$uninstall_key" > /dev/null 2>&1 || fail "the uninstaller left its registry entry"
echo "installed, started from the Start menu and uninstalled under $target"
