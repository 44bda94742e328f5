#!/usr/bin/env bash
# The window, killed by SIGTERM in the middle of a conversion into a folder whose file system has
# no unnamed files (bindfs, a FUSE file system), removes its named temporary file before it
# ends. The window runs under strace, which holds back each read of the threaded pass, so the
# conversion is known to be under way when the signal comes. (A FIFO source would do it more
# simply, but the window refuses a source that is not a regular file.)
# Needs root to mount; exits 77 (skipped) where the machine allows no FUSE mount or no tracing.
# Usage: window_signal_test.sh PARAFOLD
set -euo pipefail
program=$(realpath "$1")
caption="Remove extra new lines from a text file converted from PDF"

work=$(mktemp -d)
xvfb="" app="" tracer="" mounted=""
finish() {
  if [[ -n "$app" ]]; then kill -KILL "$app" 2>/dev/null || true; fi
  if [[ -n "$tracer" ]]; then kill -KILL "$tracer" 2>/dev/null || true; fi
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
if ! strace -qq -o /dev/null true 2>"$work/strace.log"; then
  echo "skipped: strace cannot trace here: $(head -1 "$work/strace.log")"
  exit 77
fi
printf 'earlier' >"$work/real/paper_lines_removed.txt"
# 4 MiB: joined in 16 chunks by the threaded pass, each read held back for 0.2 s.
for _ in $(seq 100000); do printf 'Some text that\r\ngoes on over\r\nmany lines.\r\n'; done \
  >"$work/real/paper.txt"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for "Xvfb" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

# PARAFOLD_THREADS=2: the threaded pass, whatever else the machine runs (Xvfb, the tracer).
PARAFOLD_THREADS=2 ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=pread64 \
  -e inject=pread64:delay_enter=200000 "$program" "$work/fuse/paper.txt" >"$work/app.log" 2>&1 &
tracer=$!
find_main() {
  win=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n1)
  [[ -n "$win" ]]
}
wait_for "the window" find_main
app=$(pgrep -P "$tracer" | head -n1)
[[ -n "$app" ]] || fail "no window process under strace"
xdotool mousemove --window "$win" 496 92 click 1 # Remove extra new lines
named() { ls -A "$work/real" | grep -qE '^\.parafold-[0-9a-f]{8}\.tmp$'; }
wait_for "the named temporary file" named

kill -TERM "$app"
status=0
wait "$tracer" || status=$?
app="" tracer=""
# strace ends as its tracee ended.
[[ $status -eq $((128 + 15)) ]] || fail "ended with status $status, not by SIGTERM"
# FUSE keeps a file removed while open as .fuse_hidden* until the closing reaches it.
left() { [[ "$(ls -A "$work/real" | tr '\n' ' ')" != "paper.txt paper_lines_removed.txt " ]]; }
for _ in $(seq 100); do left || break; sleep 0.1; done
left && fail "left behind: $(ls -A "$work/real" | tr '\n' ' ')"
[[ "$(cat "$work/real/paper_lines_removed.txt")" == earlier ]] || fail "the earlier output changed"
echo "the window removed its temporary file on SIGTERM"
