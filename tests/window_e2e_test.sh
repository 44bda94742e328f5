#!/usr/bin/env bash
# The real program in a real X server (Xvfb), driven by xdotool as a user drives it: Browse,
# type the path into the dialog, Enter, Remove, read the box, Enter. The program must end with
# status 0 and leave the joined file beside the source. Every step is photographed into
# SHOTS_DIR, kept after the run, so that a failure can be looked at.
# Then the program started with a file, as a file manager's "Open with" starts it: the window
# shows the file, converts nothing until Remove, then converts it; and its usage errors.
# Last "Restore paragraphs": unchecked on the first start, checked with a click and kept, so the
# next start joins as `parafold-cli -p` does. The user's settings live in the run's own folder.
# Usage: window_e2e_test.sh PARAFOLD SHOTS_DIR PARAFOLD_CLI
set -euo pipefail
program=$(realpath "$1")
shots=$2
cli=$(realpath "$3")
caption="Remove extra new lines from a text file converted from PDF"

work=$(mktemp -d)
xvfb=""
app=""
finish() {
  if [[ -n "$app" ]]; then kill "$app" 2>/dev/null || true; fi
  if [[ -n "$xvfb" ]]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
rm -rf "$shots"
mkdir -p "$shots"

step=0
shot() {
  step=$((step + 1))
  import -window root "$shots/$step-$1.png" 2>/dev/null || true
}
fail() {
  shot failure
  echo "window end-to-end: $*" >&2
  [[ -s "$work/app.log" ]] && sed 's/^/  parafold: /' "$work/app.log" >&2
  echo "window end-to-end: screenshots in $shots" >&2
  exit 1
}

# Polls a condition (a command) for up to 20 s; a program that died meanwhile fails at once.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 200); do
    "$@" && return 0
    [[ -z "$app" || "$what" == "the program to end" ]] || kill -0 "$app" 2>/dev/null ||
      fail "the program ended while waiting for $what"
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

# -noreset: the server must not reset between the runs of the program, when it has no client.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for "Xvfb" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME
mkdir -p "$HOME" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
settings="$XDG_CONFIG_HOME/Parafold/Parafold.conf"

mkdir "$work/my papers"
source="$work/my papers/paper one.txt"
printf 'Title\r\nthe first line\nwas cut\r\nEnd' >"$source"
cp "$source" "$work/source.copy"

(cd "$work" && exec "$program") >"$work/app.log" 2>&1 &
app=$!

visible_windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null || true; }
has_focus() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; }
find_main() {
  win=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n1)
  [[ -n "$win" ]]
}
find_other() {  # a visible window of the program besides the main one
  other=$(visible_windows | grep -vx "$win" | head -n1)
  [[ -n "$other" ]]
}
only_main_left() { [[ "$(visible_windows)" == "$win" ]]; }
ended() { ! kill -0 "$app" 2>/dev/null; }

wait_for "the main window" find_main
eval "$(xdotool getwindowgeometry --shell "$win")"
[[ "${WIDTH}x${HEIGHT}" == 662x118 ]] || fail "window is ${WIDTH}x${HEIGHT}, not 662x118"
shot window

xdotool mousemove --window "$win" 620 32 click 1  # Browse
wait_for "the open-file dialog" find_other
dialog=$other
wait_for "the dialog's keyboard focus" has_focus "$dialog"
shot dialog
xdotool type --delay 15 "$source"
shot typed
xdotool key Return
wait_for "the dialog to close" only_main_left
shot chosen

xdotool mousemove --window "$win" 496 92 click 1  # Remove extra new lines
wait_for "the message box" find_other
box=$other
[[ "$(xdotool getwindowname "$box")" == Parafold ]] ||
  fail "message box caption is '$(xdotool getwindowname "$box")'"
wait_for "the box's keyboard focus" has_focus "$box"
shot message
xdotool key Return

wait_for "the program to end" ended
status=0
wait "$app" || status=$?
app=""
[[ $status -eq 0 ]] || fail "program ended with status $status: $(cat "$work/app.log")"
output="$work/my papers/paper one_lines_removed.txt"
[[ -f "$output" ]] || fail "no output file $output"
cmp <(printf '\r\nTitlethe first linewas cut\r\nEnd\r\n') "$output" || fail "wrong output bytes"
cmp "$work/source.copy" "$source" || fail "the source was changed"

# A relative FILE is found from the folder the program was started in.
given="$work/my papers/given.txt"
printf 'One\nthe two' >"$given"
(cd "$work/my papers" && exec "$program" given.txt) >"$work/app.log" 2>&1 &
app=$!
wait_for "the main window opened with a file" find_main
shot opened-with-file
sleep 0.5
[[ ! -e "$work/my papers/given_lines_removed.txt" ]] || fail "converted before Remove was pressed"
xdotool mousemove --window "$win" 496 92 click 1  # Remove extra new lines
wait_for "the message box" find_other
box=$other
wait_for "the box's keyboard focus" has_focus "$box"
shot opened-file-message
xdotool key Return
wait_for "the program to end" ended
status=0
wait "$app" || status=$?
app=""
[[ $status -eq 0 ]] || fail "opened with a file, the program ended with status $status"
cmp <(printf '\r\nOnethe two\r\n') "$work/my papers/given_lines_removed.txt" ||
  fail "wrong output bytes for the file given"

status=0
"$program" "$given" "$source" >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 2 ]] || fail "two files: status $status, not 2"
grep -qx "parafold: only one FILE can be opened at a time" "$work/err" || fail "two files: $(cat "$work/err")"
status=0
env -u DISPLAY "$program" --help >"$work/out" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "--help without a display: status $status"
grep -qx 'Usage: parafold \[OPTION\]... \[FILE\]' "$work/out" || fail "--help: $(cat "$work/out")"
[[ "$(ls "$work/my papers")" == $'given.txt\ngiven_lines_removed.txt\npaper one.txt\npaper one_lines_removed.txt' ]] ||
  fail "files in the folder: $(ls "$work/my papers")"
[[ ! -e "$settings" ]] || fail "runs that left the box alone kept a setting: $(cat "$settings")"

# "Restore paragraphs": checked with a click, it is kept at once; Remove then joins as
# `parafold-cli -p` does, whatever that mode makes of the text, and a join takes a space.
mkdir "$work/paragraphs" "$work/cli"
text='Title\r\nthe first line\nwas cut\r\n\r\nNext paragraph\r\nends here.'
printf "$text" >"$work/paragraphs/paper.txt"
printf "$text" >"$work/cli/paper.txt"
"$cli" -p "$work/cli/paper.txt" >/dev/null || fail "parafold-cli -p failed"
expected="$work/cli/paper_lines_removed.txt"
grep -q 'Title the first line was cut' "$expected" || fail "parafold-cli -p gave: $(cat "$expected")"
cp "$work/paragraphs/paper.txt" "$work/paragraphs/given.txt"
(cd "$work" && exec "$program") >"$work/app.log" 2>&1 &
app=$!
wait_for "the main window" find_main
shot paragraphs-first-start
xdotool mousemove --window "$win" 60 92 click 1  # Restore paragraphs
kept() { grep -qx 'RestoreParagraphs=true' "$settings" 2>/dev/null; }
wait_for "the choice to be kept" kept
shot paragraphs-checked
xdotool mousemove --window "$win" 620 32 click 1  # Browse
wait_for "the open-file dialog" find_other
wait_for "the dialog's keyboard focus" has_focus "$other"
xdotool type --delay 15 "$work/paragraphs/paper.txt"
xdotool key Return
wait_for "the dialog to close" only_main_left
xdotool mousemove --window "$win" 496 92 click 1  # Remove extra new lines
wait_for "the message box" find_other
wait_for "the box's keyboard focus" has_focus "$other"
xdotool key Return
wait_for "the program to end" ended
status=0
wait "$app" || status=$?
app=""
[[ $status -eq 0 ]] || fail "restoring paragraphs, the program ended with status $status"
cmp "$expected" "$work/paragraphs/paper_lines_removed.txt" ||
  fail "the window did not join as parafold-cli -p: $(cat -A "$work/paragraphs/paper_lines_removed.txt")"

# Started again, the box is still checked: the file given is joined the same way.
(cd "$work/paragraphs" && exec "$program" given.txt) >"$work/app.log" 2>&1 &
app=$!
wait_for "the main window started again" find_main
shot paragraphs-second-start
xdotool mousemove --window "$win" 496 92 click 1  # Remove extra new lines
wait_for "the message box" find_other
wait_for "the box's keyboard focus" has_focus "$other"
xdotool key Return
wait_for "the program to end" ended
status=0
wait "$app" || status=$?
app=""
[[ $status -eq 0 ]] || fail "started again, the program ended with status $status"
cmp "$expected" "$work/paragraphs/given_lines_removed.txt" ||
  fail "started again, the window did not restore paragraphs"
echo "window end-to-end: passed, screenshots in $shots"
