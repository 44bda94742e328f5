#!/usr/bin/env bash
# Usage: scripts/wine-session.sh PREFIX COMMAND...
# Runs COMMAND with a fresh 64-bit Wine prefix at PREFIX, one wineserver kept up for its whole
# length and a virtual display of its own (DISPLAY). Without that server every test would wait
# for a wineserver of its own to time out while it holds the test's output pipe open. The display
# is there from the start because Wine's desktop process, once up, serves every later window:
# started without a display it would leave them all without one.
set -euo pipefail
prefix=$(realpath -m "$1")
shift

export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no offer to install Mono or Gecko

rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
# Without a display wineboot makes the prefix without showing any window.
env -u DISPLAY wineboot -i > /dev/null 2>&1
wineserver -w

# Without a window manager Wine draws its own frames; closing a managed window would stall.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null 2>&1
# Japanese names and filters need a font that has them: it stands in for the missing Tahoma.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d 'VL PGothic' /f > /dev/null 2>&1
# Marlett draws the caption buttons of the frames that Wine draws itself.
cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
wineserver -w

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$display_file" < /dev/null \
  > /dev/null 2>&1 &
xvfb=$!
stop() {
  wineserver -k > /dev/null 2>&1 || true
  kill "$xvfb" 2> /dev/null && wait "$xvfb" 2> /dev/null
  rm -f "$display_file"
}
trap stop EXIT
for _ in $(seq 100); do
  [[ -s "$display_file" ]] && break
  sleep 0.1
done
[[ -s "$display_file" ]] || { echo "wine-session: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$display_file")"

wineserver -p < /dev/null > /dev/null 2>&1
wine cmd /c exit 0 < /dev/null > /dev/null 2>&1

"$@"
