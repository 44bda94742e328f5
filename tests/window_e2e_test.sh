#!/usr/bin/env bash
# The real program in a real X server (Xvfb), driven by xdotool as a user drives it: Browse,
# type the path into the dialog, Enter, Remove, read the box, Enter. The program must end with
# status 0 and leave the joined file beside the source. Every step is photographed into
# SHOTS_DIR, kept after the run, so that a failure can be looked at.
# Usage: window_e2e_test.sh PARAFOLD SHOTS_DIR
set -euo pipefail
program=$(realpath "$1")
shots=$2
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

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for "Xvfb" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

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
echo "window end-to-end: passed, screenshots in $shots"
