#!/usr/bin/env bash
# Builds the Windows packages and checks them: the programs import nothing but Windows' own
# DLLs; each carries its manifest and version, the installer too; the zip holds exactly the two
# programs, the readme and the licence; the installer installs silently under Wine and writes
# the installed-programs entry and "Open with" as Windows documents them; its Start menu
# shortcut and "Open with" open the window; run again over the installed copy, it removes
# nothing when cancelled, and when finished leaves one working copy, in the folder the first
# was given, and starts the window from its last page; the uninstaller removes everything.
# While Parafold runs, an install or uninstall changes nothing and fails (silently) or waits
# for Retry (as a person runs it); a file it cannot write fails it; an older version warns,
# and is refused in silent mode.
# Usage: package_test.sh CPACK CPACK_CONFIG OBJDUMP WORK_DIR HOMEPAGE Parafold.exe parafold-cli.exe
# Needs the Wine prefix and wineserver of scripts/wine-session.sh.
set -euo pipefail
cpack=$1 config=$2 objdump=$3 work=$(realpath -m "$4") homepage=$5
shift 5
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
wine "$cli" --version | tr -d '\r' | grep -x 'License MIT: .*' > /dev/null || fail "parafold-cli --version"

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
nsi="$work/_CPack_Packages/win64/NSIS/project.nsi"
grep -q '^ *!insertmacro MUI_PAGE_LICENSE ".*/LICENSE"$' "$nsi" || fail "no licence page"
# The footer names Parafold, not the tool that built the installer.
grep -qx ' *BrandingText "Parafold [0-9.]*"' "$nsi" || fail "the installer's footer is NSIS's own"

echo "== the installer's resources"
[[ "$(resource "$installer" FileVersion)" == "$version" ]] || fail "the installer has no version"
[[ "$(resource "$installer" ProductName)" == Parafold ]] || fail "the installer's product name"
grep -aqE '<dpiAware[^>]*>true</dpiAware>' "$installer" || fail "the installer is not DPI aware"


target='C:\Parafold-test'  # /D= takes no quotes, so no space
installed="$WINEPREFIX/drive_c/Parafold-test"
default_dir="$WINEPREFIX/drive_c/Program Files/Parafold"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Parafold'
app_paths_key='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\Parafold.exe'
app_key='HKLM\Software\Classes\Applications\Parafold.exe'
caption='^Remove extra new lines from a text file converted from PDF$'
shots="$work/shots"
mkdir -p "$shots"
rm -rf "$installed" "$default_dir"

value() {  # value KEY NAME: "TYPE DATA" of a registry value ("" for the default one), or nothing
  local name=(/v "$2")
  [[ -z "$2" ]] && name=(/ve)
  { wine reg query "$1" "${name[@]}" 2> /dev/null || true; } | tr -d '\r' |
    sed -n 's/^ *\([^ ].*\)\?  *\(REG_[A-Z_]*\) *\(.*\)$/\2 \3/p' | sed 's/ *$//; /(value not set)$/d' | head -1
}
txt_before=$(value 'HKCR\.txt' '')

# A program the test started, or a box of start's, would hold the test's output open after a
# failure.
trap 'wine taskkill /F /IM Parafold.exe /IM start.exe > /dev/null 2>&1 || true' EXIT

wait_window() {  # wait_window NAME_REGEX: the id of the visible window so named, within 20 s
  local window
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -1) || true
    [[ -n "$window" ]] && { echo "$window"; return 0; }
    sleep 0.1
  done
  return 1
}
gone() {  # gone NAME_REGEX: true once no visible window is so named, within 20 s
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name "$1" > /dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
shot() { import -window root "$shots/$1.png" 2> /dev/null || true; }
key_to() {  # key_to WINDOW KEY...: the keys, with the pointer (and so the focus) on the window
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 10)) key "${@:2}"
}
close_parafold() {  # close_parafold NAME: closes the window, which must be open
  local window
  window=$(wait_window "$caption") || { shot "$1"; fail "$1 opened no window (shot $1.png)"; }
  sleep 0.5
  shot "$1"
  key_to "$window" alt+F4
  gone "$caption" || fail "the window $1 opened did not close"
  echo "$1 opened the window (shot $1.png)"
}

installed_at() {  # installed_at DIR WIN_DIR: one whole copy there, with its entry and shortcuts
  diff -u <(printf '%s\n' LICENSE.txt Parafold.exe README.txt Uninstall.exe parafold-cli.exe) \
    <(ls "$1" 2> /dev/null | LC_ALL=C sort) || fail "not the whole copy in $1"
  cmp "$exe" "$1/Parafold.exe" || fail "installer did not install Parafold.exe"
  cmp "$cli" "$1/parafold-cli.exe" || fail "installer did not install parafold-cli.exe"
  [[ "$(value "$uninstall_key" InstallLocation)" == "REG_SZ $2" ]] ||
    fail "the installed-programs entry does not name $2"
  mapfile -t links < <(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Parafold/*' -type f)
  shortcut=$(printf '%s\n' "${links[@]}" | grep '/Parafold\.lnk$') ||
    fail "no Start menu shortcut Parafold.lnk"
  if [[ "$1" != "$default_dir" && -e "$default_dir" ]]; then
    fail "a second copy in Program Files: $(ls -A "$default_dir")"
  fi
}

echo "== silent install"
wine "$installer" /S "/D=$target" || fail "installer failed with status $?"
installed_at "$installed" "$target"
printf '  %s\n' "${links[@]#"$WINEPREFIX/"}"

echo "== the installed-programs entry"
wine reg query "$uninstall_key" | tr -d '\r' | sed -n 's/^ \+/  /p'
size=$(du -sk "$installed" | cut -f1)
while read -r name type data; do
  [[ "$(value "$uninstall_key" "$name")" == "$type $data" ]] || fail "$name is not $type $data"
done << END
NoModify REG_DWORD 0x1
NoRepair REG_DWORD 0x1
QuietUninstallString REG_SZ "$target\\Uninstall.exe" /S
DisplayVersion REG_SZ $version
URLInfoAbout REG_SZ $homepage
HelpLink REG_SZ $homepage
END
estimated=$(value "$uninstall_key" EstimatedSize)
[[ "$estimated" == "REG_DWORD 0x"* ]] || fail "EstimatedSize is not a DWORD: $estimated"
(( ${estimated#REG_DWORD } > size / 2 && ${estimated#REG_DWORD } <= size * 2 )) ||
  fail "EstimatedSize $estimated is not the size of the copy, $size KiB"

echo "== Open with"
[[ "$(value "$app_key" FriendlyAppName)" == "REG_SZ Parafold" ]] || fail "no FriendlyAppName"
[[ "$(value "$app_key\SupportedTypes" .txt)" == "REG_SZ" ]] || fail "SupportedTypes lacks .txt"
command=$(value "$app_key\shell\open\command" '')
[[ "$command" == "REG_SZ \"$target\\Parafold.exe\" \"%1\"" ]] || fail "the open verb: $command"
wine reg query 'HKCR\.txt\OpenWithList\Parafold.exe' > /dev/null 2>&1 ||
  fail ".txt does not list Parafold for Open with"
[[ "$(value 'HKCR\.txt' '')" == "$txt_before" ]] || fail "the installer changed the default for .txt"
# The verb as Explorer runs it for a file.
printf 'a\r\nb\r\n' > "$WINEPREFIX/drive_c/notes.txt"
(cd "$work" && exec wine "$installed/Parafold.exe" 'C:\notes.txt') > "$work/open.log" 2>&1 < /dev/null &
close_parafold "open-with"

echo "== App Paths"
[[ "$(value "$app_paths_key" '')" == "REG_SZ $target\\Parafold.exe" ]] ||
  fail "App Paths does not name the installed Parafold.exe: $(value "$app_paths_key" '')"
[[ "$(value "$app_paths_key" Path)" == "REG_SZ $target" ]] || fail "App Paths has no Path"
# As Run (Win+R) finds it: by name alone, from a folder without it.
(cd "$work" && exec wine start Parafold.exe) > "$work/app-paths.log" 2>&1 < /dev/null &
close_parafold "app-paths"

echo "== the Start menu shortcut"
# start returns once the shortcut is opened, without waiting for the program; a broken shortcut
# leaves it waiting in a message box.
(cd "$work" && exec wine start /unix "$shortcut") > "$work/start.log" 2>&1 < /dev/null &
close_parafold "shortcut"

echo "== installing again, silently: in place"
wine "$installer" /S || fail "installer failed with status $?"
installed_at "$installed" "$target"

# The installer run as a person runs it, one key at a time on the newest window it shows.
start_installer() {  # start_installer NAME
  run=$1 step=0
  (cd "$work" && exec wine "$installer") > "$work/$run.log" 2>&1 < /dev/null &
  installer_pid=$!
}
press() {  # press KEY: false when the installer shows no window
  local window
  wait_window '^Parafold Setup' > /dev/null || return 1
  sleep 1  # for the page to settle; the installer may have ended meanwhile
  window=$(xdotool search --onlyvisible --name '^Parafold Setup' 2> /dev/null | tail -1) || return 1
  step=$((step + 1))
  shot "$run-$step"
  key_to "$window" "$1"
}
installer_ended() {
  for _ in $(seq 300); do
    kill -0 "$installer_pid" 2> /dev/null || return 0
    sleep 0.1
  done
  shot "$run-end"
  fail "$run: the installer did not end (shot $run-end.png)"
}

echo "== installing again, cancelled after the first page"
# Return on the first window (Next on a page, Yes on a question), then Cancel, and Yes to quit.
start_installer cancel
for key in Return Escape Return; do
  press "$key" || fail "cancel: no installer window at step $((step + 1))"
done
installer_ended
installed_at "$installed" "$target"
(cd "$work" && exec wine start /unix "$shortcut") > "$work/start.log" 2>&1 < /dev/null &
close_parafold "shortcut-after-cancel"

echo "== installing again, to the end"
# Return on each page: welcome, licence, folder, Start menu folder, and the last one with
# "Run Parafold" ticked.
start_installer finish
for _ in $(seq 10); do
  kill -0 "$installer_pid" 2> /dev/null || break
  ! xdotool search --onlyvisible --name "$caption" > /dev/null 2>&1 || break
  press Return || break
done
installer_ended
close_parafold "finish-page"
installed_at "$installed" "$target"

# Every installed file by its checksum, to show that a refused run changed nothing.
sums() { (cd "$installed" && md5sum -- *); }
status_of() {  # status_of COMMAND...: its exit status, which may be a failing one
  local status=0
  "$@" > /dev/null 2>&1 || status=$?
  echo "$status"
}

echo "== while Parafold runs"
# The installed parafold-cli.exe marked, as an older one differs from this build's.
printf 'older' >> "$installed/parafold-cli.exe"
before=$(sums)
(cd "$work" && exec wine "$installed/Parafold.exe") > "$work/running.log" 2>&1 < /dev/null &
wait_window "$caption" > /dev/null || fail "the installed Parafold.exe did not start"
status=$(status_of wine "$installer" /S)
echo "silent install: status $status"
[[ $status -ne 0 ]] || fail "a silent install while Parafold runs reported success"
[[ "$(sums)" == "$before" ]] || fail "a silent install while Parafold runs changed the copy"
status=$(status_of wine "$installed/Uninstall.exe" /S "_?=$target")
echo "silent uninstall: status $status"
[[ $status -ne 0 ]] || fail "a silent uninstall while Parafold runs reported success"
[[ "$(sums)" == "$before" ]] || fail "a silent uninstall while Parafold runs changed the copy"
[[ "$(value "$uninstall_key" InstallLocation)" == "REG_SZ $target" ]] ||
  fail "the uninstaller removed the installed-programs entry while Parafold runs"
# As a person runs it: at the install step it asks to close Parafold (Retry or Cancel), and
# Retry goes on once it is closed. Return on each page: welcome, licence, folder, Start menu.
start_installer running
for key in Return Return Return Return; do
  press "$key" || fail "running: no installer window at step $((step + 1))"
done
message_box() {  # message_box: the installer's message box, the smallest of its windows
  local window width smallest=100000 box=
  for window in $(xdotool search --onlyvisible --name '^Parafold Setup' 2> /dev/null); do
    width=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
    ((width < smallest)) && smallest=$width box=$window
  done
  echo "$box"
}
for _ in $(seq 200); do
  [[ $(xdotool search --onlyvisible --name '^Parafold Setup' 2> /dev/null | wc -l) -ge 2 ]] && break
  sleep 0.1
done
box=$(message_box)
shot "running-retry"
[[ $(xdotool search --onlyvisible --name '^Parafold Setup' | wc -l) -ge 2 ]] ||
  fail "running: the installer did not ask to close Parafold (shot running-retry.png)"
[[ "$(sums)" == "$before" ]] || fail "the installer changed the copy before Parafold was closed"
# Closed as its close box does (the installer's box has the keyboard).
wine taskkill /IM Parafold.exe > /dev/null 2>&1 || true
gone "$caption" || fail "the running Parafold did not close"
# Retry, with a click on the box's title first: the closed Parafold had the keyboard, and where
# it goes no window has it until one is clicked (the box stayed, and keys went nowhere).
click_key_to() {  # click_key_to WINDOW KEY: a click on the window's title, then the key
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 10)) click 1 sleep 0.3 key "$2"
}
click_key_to "$box" Return
# The box may ask again, where Retry came before the closed Parafold had let go of its file: a
# person presses Retry again.
for _ in $(seq 10); do
  kill -0 "$installer_pid" 2> /dev/null || break
  ! xdotool search --onlyvisible --name "$caption" > /dev/null 2>&1 || break
  if [[ $(xdotool search --onlyvisible --name '^Parafold Setup' 2> /dev/null | wc -l) -ge 2 ]]; then
    sleep 1
    box=$(message_box)
    [[ -n $box ]] && click_key_to "$box" Return
  else
    press Return || break
  fi
done
installer_ended
close_parafold "running-finish-page"
installed_at "$installed" "$target"

echo "== a file the installer cannot write"
# A folder in place of README.txt, which no program can open as a file.
rm "$installed/README.txt"
mkdir "$installed/README.txt"
status=$(status_of wine "$installer" /S)
echo "silent install: status $status"
[[ $status -ne 0 ]] || fail "a silent install that could not write README.txt reported success"
rmdir "$installed/README.txt"
wine "$installer" /S || fail "installer failed with status $?"
installed_at "$installed" "$target"

echo "== an older version over a newer one"
wine reg add "$uninstall_key" /v DisplayVersion /d 99.0.0 /f > /dev/null 2>&1
printf 'newer' >> "$installed/parafold-cli.exe"
before=$(sums)
status=$(status_of wine "$installer" /S)
echo "silent install: status $status"
[[ $status -ne 0 ]] || fail "a silent install of an older version reported success"
[[ "$(sums)" == "$before" ]] || fail "a silent install of an older version changed the copy"
# As a person runs it: warned before the first page, with Cancel the default, which keeps the
# newer one.
start_installer downgrade
press Return || fail "downgrade: no warning"
installer_ended
wait "$installer_pid" && fail "the installer cancelled at its warning reported success"
[[ "$(sums)" == "$before" ]] || fail "the installer cancelled at its warning changed the copy"
# OK goes on to the pages: cancelled there.
start_installer downgrade-ok
for key in shift+Tab Return; do  # OK
  press "$key" || fail "downgrade-ok: no warning"
done
for key in Escape Return; do  # the welcome page: Cancel, and Yes to quit
  press "$key" || fail "downgrade-ok: OK led to no page"
done
installer_ended
[[ "$(sums)" == "$before" ]] || fail "the installer cancelled on its first page changed the copy"
wine reg add "$uninstall_key" /v DisplayVersion /d "$version" /f > /dev/null 2>&1
wine "$installer" /S || fail "installer failed with status $?"
installed_at "$installed" "$target"

echo "== installing to another folder"
other='C:\Parafold-other'
other_dir="$WINEPREFIX/drive_c/Parafold-other"
wine "$installer" /S "/D=$other" || fail "installer failed with status $?"
installed_at "$other_dir" "$other"
[[ ! -e "$installed" ]] || fail "the copy in $target stayed: $(ls -A "$installed")"

echo "== uninstall"
# _?= runs the uninstaller in place and waits for it; the folder itself is removed after.
wine "$other_dir/Uninstall.exe" /S "_?=$other" || fail "uninstaller failed with status $?"
rm -f "$other_dir/Uninstall.exe"
rmdir "$other_dir" 2> /dev/null || fail "the uninstaller left: $(ls -A "$other_dir")"
for link in "${links[@]}"; do
  [[ ! -e "$link" ]] || fail "the uninstaller left $link"
done
[[ ! -e "$(dirname "$shortcut")" ]] || fail "the uninstaller left the Start menu folder"
for key in "$uninstall_key" "$app_key" "$app_paths_key" 'HKCR\.txt\OpenWithList\Parafold.exe' \
  'HKLM\Software\The Parafold developers'; do
  ! wine reg query "$key" > /dev/null 2>&1 || fail "the uninstaller left $key"
done
[[ "$(value 'HKCR\.txt' '')" == "$txt_before" ]] || fail "the uninstaller changed .txt"
echo "installed, opened, installed again, cancelled, finished, refused while running and as a downgrade, moved and uninstalled"
