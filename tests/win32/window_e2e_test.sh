#!/usr/bin/env bash
# Runs the real Parafold.exe under Wine on a virtual display and uses it as a person would,
# with xdotool: the window's layout and keys, Remove before any Browse, then Browse, a path typed
# into the open-file dialog, Remove, the completion message and the exit status; started with a
# file as "Open with" starts it, and with two; the layout at 144 DPI and the close box; last
# "Restore paragraphs": unchecked on the first start, checked with a click and kept in the
# registry, so that this run and the next join as `parafold-cli.exe -p` does. Screenshots of each
# step land in WORK_DIR/shots.
# Usage: window_e2e_test.sh PARAFOLD_EXE WINDOW_PROBE_EXE WORK_DIR PARAFOLD_CLI_EXE
# Needs the Wine prefix, wineserver and display of scripts/wine-session.sh, whose registry is
# the session's own.
set -euo pipefail
exe=$(realpath "$1")
probe=$(realpath "$2")
work=$(realpath -m "$3")
cli=$(realpath "$4")
: "${WINEPREFIX:?run under scripts/wine-session.sh}" "${DISPLAY:?run under scripts/wine-session.sh}"
settings_key='HKCU\Software\Parafold'
# The first start, whatever an earlier test of the session kept.
wine reg delete "$settings_key" /f > /dev/null 2>&1 || true

rm -rf "$work"
mkdir -p "$work/shots" "$work/docs"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

app=
cleanup() {
  [[ -n "$app" ]] && kill "$app" 2> /dev/null && wait "$app" 2> /dev/null
  return 0
}
trap cleanup EXIT

# Waits up to 10 s for the probe's layout to hold the line given: keys and clicks reach the
# program a little after xdotool has sent them.
await_line() {
  for _ in $(seq 50); do
    wine "$probe" layout | tr -d '\r' | grep -xF "$1" > /dev/null && return 0
    sleep 0.2
  done
  wine "$probe" layout >&2
  fail "$2"
}

# Prints the X window id of the first window whose name matches the regex, waiting up to 20 s.
window_named() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -1) || true
    [[ -n "$id" ]] && echo "$id" && return 0
    sleep 0.1
  done
  fail "no window named '$1'"
}

window_gone() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name "$1" > /dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "window '$1' is still there"
}

# A short wait first lets the window finish painting.
shot() {
  sleep 0.5
  import -window root "$work/shots/$1.png"
}

# Keys go to the window under the pointer, as no window manager runs.
point_at() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
}

click_control() {
  local x y
  read -r x y < <(wine "$probe" center "$1" | tr -d '\r')
  xdotool mousemove --sync "$x" "$y" click 1
}

# Types into the focused text field and checks what arrived: xdotool types characters that
# have no key by remapping a key for a moment, and under load Wine can miss that, so a wrong
# text is typed again.
type_text() {
  for _ in 1 2 3; do
    xdotool key End shift+Home BackSpace
    xdotool type --delay 30 "$1"
    sleep 0.3
    [[ "$(wine "$probe" focus-text | tr -d '\r')" == "$1" ]] && return 0
    echo "typing '$1' again" >&2
  done
  fail "could not type '$1'"
}

# Starts Parafold in the documents folder with the arguments after NAME; its messages go to
# the file NAME.err.
start_parafold() {
  local name=$1
  shift
  (cd "$work/docs" && exec wine "$exe" "$@") 2> "$work/$name.err" &
  app=$!
  form1=$(window_named '^Remove extra new lines from a text file converted from PDF$')
}

# Waits for Parafold to end and checks its exit status.
expect_exit() {
  local status=0
  wait "$app" || status=$?
  app=
  [[ $status -eq $1 ]] || fail "exit status $status, expected $1"
}

# The open message box as the probe reads it: text, icon and buttons.
expect_message() {
  local box
  box=$(window_named '^Parafold$')
  shot "$3"
  wine "$probe" message | tr -d '\r' > "$work/message.txt"
  diff -u <(printf 'text %s\nicon %s\nbuttons OK\n' "$1" "$2") "$work/message.txt" ||
    fail "the message box differs"
  point_at "$box"
  xdotool key Return
}

expect_layout() {
  wine "$probe" layout | tr -d '\r' > "$work/layout.txt"
  diff -u - "$work/layout.txt" || fail "layout differs"
}

initial_layout_at_96_dpi() {
  cat << 'LAYOUT'
caption Remove extra new lines from a text file converted from PDF
client 662x118
sizing-border 0 maximize-box 0
1 Edit at 8,8 size 569x49 tabstop focused text "Enter or browse the text file name to remove extra new lines."
2 Button at 592,24 size 57x17 tabstop text "Browse"
3 Button at 424,80 size 145x25 tabstop text "Remove extra new lines"
4 Button check-box at 8,80 size 200x25 tabstop text "Restore paragraphs"
LAYOUT
}

# What the registry keeps for the choice: the value's type and data, or nothing.
kept_choice() {
  wine reg query "$settings_key" /v RestoreParagraphs 2> /dev/null | tr -d '\r' |
    awk '$1 == "RestoreParagraphs" { print $2, $3; found = 1 } END { if (!found) print "nothing" }'
}

echo "== layout, keys, then Remove before any Browse"
start_parafold no-browse
initial_layout_at_96_dpi | expect_layout
xwininfo -id "$form1" | grep -E 'Width|Height'
shot 1-start
# Neither button answers Enter or Esc in the text box.
point_at "$form1"
xdotool key Return Escape
sleep 0.5
initial_layout_at_96_dpi | expect_layout
# Tab goes from Text1 to Browse to Remove; Space presses the focused button.
# As in any dialog, the focused button alone takes the default look while it has the focus.
xdotool key Tab
await_line '2 Button at 592,24 size 57x17 tabstop default focused text "Browse"' \
  "Tab did not reach Browse"
xdotool key Tab
await_line '3 Button at 424,80 size 145x25 tabstop default focused text "Remove extra new lines"' \
  "Tab did not reach Remove"
await_line '2 Button at 592,24 size 57x17 tabstop text "Browse"' "Browse kept the default look"
xdotool key space
expect_message "No file was chosen. Press Browse to choose a text file first." yes 2-no-file-chosen
expect_exit 1
[[ -z "$(ls -A "$work/docs")" ]] || fail "files were created: $(ls -A "$work/docs")"

echo "== Browse, cancel, Browse, type a Japanese path, Remove"
printf 'A\r\nb\r\nC\nd' > "$work/docs/論文.txt"
source_path="Z:${work//\//\\}\\docs\\論文.txt"
start_parafold convert
click_control 2
dialog=$(window_named '^Open$')
point_at "$dialog"
shot 3-open-dialog
xdotool key Escape
window_gone '^Open$'
wine "$probe" layout | tr -d '\r' | grep '^1 Edit .* text "Enter or browse the text file name' > /dev/null ||
  fail "cancelling the dialog changed Text1"
click_control 2
dialog=$(window_named '^Open$')
point_at "$dialog"
type_text "$source_path"
xdotool key Return
window_gone '^Open$'
await_line "1 Edit at 8,8 size 569x49 tabstop text \"$source_path\"" "Text1 does not show the path"
shot 4-chosen
# What is typed into Text1 changes nothing: the browsed file is converted.
click_control 1
type_text 'Z:\elsewhere.txt'
await_line '1 Edit at 8,8 size 569x49 tabstop focused text "Z:\elsewhere.txt"' "typing into Text1 failed"
click_control 3
expect_message "${source_path%.txt}_lines_removed.txt was successfully saved after removing all the extra new lines." \
  no 5-done
expect_exit 0
cmp <(printf '\r\nAb\r\nCd\r\n') "$work/docs/論文_lines_removed.txt" || fail "output bytes differ"
cmp <(printf 'A\r\nb\r\nC\nd') "$work/docs/論文.txt" || fail "the source changed"
[[ "$(ls "$work/docs")" == $'論文.txt\n論文_lines_removed.txt' ]] || fail "stray files: $(ls -A "$work/docs")"

echo "== started with a file, then with two"
printf 'E\r\nf' > "$work/docs/given paper.txt"
given_path="Z:${work//\//\\}\\docs\\given paper.txt"
start_parafold given 'given paper.txt'  # relative to the folder it was started in
await_line "1 Edit at 8,8 size 569x49 tabstop focused text \"$given_path\"" \
  "Text1 does not show the file given"
shot 6-given
[[ ! -e "$work/docs/given paper_lines_removed.txt" ]] || fail "converted before Remove"
click_control 3
expect_message "${given_path%.txt}_lines_removed.txt was successfully saved after removing all the extra new lines." \
  no 7-given-done
expect_exit 0
cmp <(printf '\r\nEf\r\n') "$work/docs/given paper_lines_removed.txt" || fail "output bytes differ"
rm "$work/docs/given paper"*

(cd "$work/docs" && exec wine "$exe" 論文.txt other.txt) 2> "$work/two.err" &
app=$!
window_named '^Parafold$' > /dev/null
shot 8-two-files
wine "$probe" message | tr -d '\r' > "$work/message.txt"
grep -qx 'text Parafold.exe: only one FILE can be opened at a time' "$work/message.txt" &&
  grep -qx 'icon yes' "$work/message.txt" || { cat "$work/message.txt"; fail "two files: the box"; }
point_at "$(window_named '^Parafold$')"
xdotool key Return
expect_exit 2
[[ "$(ls "$work/docs")" == $'論文.txt\n論文_lines_removed.txt' ]] || fail "two files: $(ls -A "$work/docs")"

echo "== 144 DPI, then the close box"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f > /dev/null 2>&1
start_parafold dpi
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f > /dev/null 2>&1
expect_layout << 'LAYOUT'
caption Remove extra new lines from a text file converted from PDF
client 993x177
sizing-border 0 maximize-box 0
1 Edit at 12,12 size 854x74 tabstop focused text "Enter or browse the text file name to remove extra new lines."
2 Button at 888,36 size 86x26 tabstop text "Browse"
3 Button at 636,120 size 218x38 tabstop text "Remove extra new lines"
4 Button check-box at 12,120 size 300x38 tabstop text "Restore paragraphs"
LAYOUT
shot 6-144-dpi
point_at "$form1"
xdotool key alt+F4
expect_exit 0
[[ "$(ls "$work/docs")" == $'論文.txt\n論文_lines_removed.txt' ]] || fail "closing created files"
[[ "$(kept_choice)" == nothing ]] || fail "runs that left the box alone kept $(kept_choice)"

echo "== Restore paragraphs: checked, kept, and joining as parafold-cli.exe -p"
mkdir "$work/paragraphs" "$work/cli"
paragraphs_path="Z:${work//\//\\}\\paragraphs"
text='Title\r\nthe first line\nwas cut\r\n\r\nNext paragraph\r\nends here.'
printf "$text" > "$work/paragraphs/paper.txt"
printf "$text" > "$work/paragraphs/given.txt"
printf "$text" > "$work/cli/paper.txt"
(cd "$work/cli" && wine "$cli" -p paper.txt > /dev/null) || fail "parafold-cli.exe -p failed"
expected="$work/cli/paper_lines_removed.txt"
grep -q 'Title the first line was cut' "$expected" || fail "parafold-cli.exe -p gave: $(cat "$expected")"
start_parafold paragraphs
shot 9-paragraphs-first-start
click_control 4
await_line '4 Button check-box at 8,80 size 200x25 tabstop checked focused text "Restore paragraphs"' \
  "a click did not check Restore paragraphs"
[[ "$(kept_choice)" == "REG_DWORD 0x1" ]] || fail "checked, the registry keeps $(kept_choice)"
shot 10-paragraphs-checked
click_control 2
dialog=$(window_named '^Open$')
point_at "$dialog"
type_text "$paragraphs_path\\paper.txt"
xdotool key Return
window_gone '^Open$'
click_control 3
expect_message "$paragraphs_path\\paper_lines_removed.txt was successfully saved after removing all the extra new lines." \
  no 11-paragraphs-done
expect_exit 0
cmp "$expected" "$work/paragraphs/paper_lines_removed.txt" || fail "not joined as parafold-cli.exe -p"

# Started again it is still checked, and Remove restores paragraphs; Space on the box (last in
# the tab order) unchecks it, and that is kept too.
(cd "$work/paragraphs" && exec wine "$exe" given.txt) 2> "$work/given-paragraphs.err" &
app=$!
form1=$(window_named '^Remove extra new lines from a text file converted from PDF$')
await_line '4 Button check-box at 8,80 size 200x25 tabstop checked text "Restore paragraphs"' \
  "started again, Restore paragraphs is not checked"
shot 12-paragraphs-second-start
click_control 3
expect_message "$paragraphs_path\\given_lines_removed.txt was successfully saved after removing all the extra new lines." \
  no 13-paragraphs-second-done
expect_exit 0
cmp "$expected" "$work/paragraphs/given_lines_removed.txt" || fail "started again, not joined as -p"
start_parafold unchecking
point_at "$form1"
xdotool key Tab Tab Tab
await_line '4 Button check-box at 8,80 size 200x25 tabstop checked focused text "Restore paragraphs"' \
  "Tab did not reach Restore paragraphs after Remove"
xdotool key space
await_line '4 Button check-box at 8,80 size 200x25 tabstop focused text "Restore paragraphs"' \
  "Space did not uncheck Restore paragraphs"
[[ "$(kept_choice)" == "REG_DWORD 0x0" ]] || fail "unchecked, the registry keeps $(kept_choice)"
xdotool key alt+F4
expect_exit 0
