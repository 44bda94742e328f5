#!/usr/bin/env bash
# Runs the real Parafold.exe under Wine on a virtual display and uses it as a person would,
# with xdotool: the window's layout, Remove before any Browse, then Browse, a path typed into
# the open-file dialog, Remove, the completion message and the exit status. Screenshots of each
# step land in WORK_DIR/shots.
# Usage: window_e2e_test.sh PARAFOLD_EXE WINDOW_PROBE_EXE WORK_DIR
# Needs the Wine prefix, wineserver and display of scripts/wine-session.sh.
set -euo pipefail
exe=$(realpath "$1")
probe=$(realpath "$2")
work=$(realpath -m "$3")
: "${WINEPREFIX:?run under scripts/wine-session.sh}" "${DISPLAY:?run under scripts/wine-session.sh}"
export WINEDEBUG=-all,+msgbox  # a message box's text on standard error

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

# The number of the control that has the focus, as the probe counts them.
focused_control() { wine "$probe" layout | tr -d '\r' | sed -n 's/^\([0-9]\) .* focused .*/\1/p'; }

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

# Starts Parafold in the documents folder; its messages go to the file named.
start_parafold() {
  (cd "$work/docs" && exec wine "$exe") 2> "$work/$1.err" &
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

# The message box's text, as Wine reports it.
message_text() { grep -a 'MSGBOX_OnInit' "$work/$1.err" | tail -1 | sed -n 's/.*L"\(.*\)"$/\1/p'; }

echo "== layout, then Remove before any Browse"
start_parafold no-browse
wine "$probe" layout | tr -d '\r' > "$work/layout.txt"
cat "$work/layout.txt"
diff -u - "$work/layout.txt" << 'LAYOUT' || fail "layout differs"
caption Remove extra new lines from a text file converted from PDF
client 662x118
sizing-border 0 maximize-box 0
1 Edit at 8,8 size 569x49 tabstop focused text "Enter or browse the text file name to remove extra new lines."
2 Button at 592,24 size 57x17 tabstop text "Browse"
3 Button at 424,80 size 145x25 tabstop text "Remove extra new lines"
LAYOUT
xwininfo -id "$form1" | grep -E 'Width|Height'
shot 1-start
# Tab goes from Text1 to Browse to Remove; Space presses the focused button.
point_at "$form1"
for expected in 2 3; do
  xdotool key Tab
  focused=$(focused_control)
  [[ "$focused" == "$expected" ]] || fail "Tab moved the focus to control '$focused', not $expected"
done
xdotool key space
box=$(window_named '^Parafold$')
shot 2-no-file-chosen
point_at "$box"
xdotool key Return
expect_exit 1
grep -aq 'No file was chosen' "$work/no-browse.err" || fail "no failure report: $(cat "$work/no-browse.err")"
[[ -z "$(ls -A "$work/docs")" ]] || fail "files were created: $(ls -A "$work/docs")"

echo "== Browse, type a path, Remove"
printf 'A\r\nb\r\nC\nd' > "$work/docs/paper.txt"
source_path="Z:${work//\//\\}\\docs\\paper.txt"
start_parafold convert
click_control 2
dialog=$(window_named '^Open$')
point_at "$dialog"
shot 3-open-dialog
xdotool type --delay 30 "$source_path"
xdotool key Return
window_gone '^Open$'
wine "$probe" layout | tr -d '\r' | grep -q "^1 Edit .* text \"${source_path//\\/\\\\}\"$" ||
  fail "Text1 does not show the chosen path"
shot 4-chosen
# Text typed into Text1 changes nothing: the browsed file is converted.
click_control 1
xdotool key End shift+Home
xdotool type --delay 10 'Z:\elsewhere.txt'
wine "$probe" layout | tr -d '\r' | grep -qF '1 Edit at 8,8 size 569x49 tabstop focused text "Z:\elsewhere.txt"' ||
  fail "typing into Text1 failed"
click_control 3
box=$(window_named '^Parafold$')
shot 5-done
point_at "$box"
xdotool key Return
expect_exit 0
expected_message="${source_path%.txt}_lines_removed.txt was successfully saved after removing all the extra new lines."
text=$(message_text convert | sed 's/\\\\/\\/g')
[[ "$text" == "$expected_message" ]] || fail "message box says '$text'"
cmp <(printf '\r\nAb\r\nCd\r\n') "$work/docs/paper_lines_removed.txt" || fail "output bytes differ"
cmp <(printf 'A\r\nb\r\nC\nd') "$work/docs/paper.txt" || fail "the source changed"
[[ "$(ls "$work/docs")" == $'paper.txt\npaper_lines_removed.txt' ]] || fail "stray files: $(ls -A "$work/docs")"
