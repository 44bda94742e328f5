#!/usr/bin/env bash
# The window, killed by SIGTERM in the middle of a conversion into a folder whose file system has
# no unnamed files (bindfs, a FUSE file system), removes its named temporary file before it
# ends. The source is a FIFO, so the conversion is known to be under way when the signal comes.
# Needs root to mount; exits 77 (skipped) where the machine allows no FUSE mount.
# Usage: window_signal_test.sh PARAFOLD
set -euo pipefail
program=$(realpath "$1")
caption="Remove extra new lines from a text file converted from PDF"

work=$(mktemp -d)
xvfb="" app="" mounted=""
finish() {
  if [[ -n "$app" ]]; then kill -KILL "$app" 2>/dev/null || true; fi
  if [[ -n "$xvfb" ]]; then kill "$xvfb" 2>/dev/null || true; fi
  if [[ -n "$mounted" ]]; then umount -l "$work/fuse" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "window signal test: $*" >&2
  [[ -s "$work/app.log" ]] && sed 's/^/  parafold: /' "$work/app.log" >&2
  exit 1
}
wait_for() {  # wait_for WHAT COMMAND...: polls for up to 20 s
  local what=$1
  shift
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

mkdir "$work/real" "$work/fuse"
if ! bindfs "$work/real" "$work/fuse" 2>"$work/bindfs.log"; then
  echo "skipped: cannot mount a FUSE file system here: $(head -1 "$work/bindfs.log")"
  exit 77
fi
mounted=yes
# O_WRONLY | O_TMPFILE, through perl, which every Debian has.
if perl -e 'sysopen(my $file, $ARGV[0], 020200001, 0600) or exit 1' "$work/fuse" 2>/dev/null; then
  echo "skipped: this FUSE file system has unnamed files"
  exit 77
fi
mkfifo "$work/fifo"
ln -s "$work/fifo" "$work/real/paper.txt"
printf 'earlier' >"$work/real/paper_lines_removed.txt"
for _ in $(seq 30000); do printf 'Some text that\r\ngoes on over\r\nmany lines.\r\n'; done >"$work/text"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for "Xvfb" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

"$program" "$work/fuse/paper.txt" >"$work/app.log" 2>&1 &
app=$!
find_main() {
  win=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n1)
  [[ -n "$win" ]]
}
wait_for "the window" find_main
xdotool mousemove --window "$win" 496 92 click 1 # Remove extra new lines
# Opening the FIFO waits for the window to open it; the text is more than a pipe holds, so once
# it is written the window has read, and written, part of it.
exec {fifo}>"$work/fifo"
cat "$work/text" >&"$fifo"
named() { ls -A "$work/real" | grep -qE '^\.parafold-[0-9a-f]{8}\.tmp$'; }
wait_for "the named temporary file" named

kill -TERM "$app"
exec {fifo}>&-
status=0
wait "$app" || status=$?
app=""
[[ $status -eq $((128 + 15)) ]] || fail "ended with status $status, not by SIGTERM"
# FUSE keeps a file removed while open as .fuse_hidden* until the closing reaches it.
left() { [[ "$(ls -A "$work/real" | tr '\n' ' ')" != "paper.txt paper_lines_removed.txt " ]]; }
for _ in $(seq 100); do left || break; sleep 0.1; done
left && fail "left behind: $(ls -A "$work/real" | tr '\n' ' ')"
[[ "$(cat "$work/real/paper_lines_removed.txt")" == earlier ]] || fail "the earlier output changed"
echo "the window removed its temporary file on SIGTERM"
