#!/usr/bin/env bash
# Usage: scripts/wine-session.sh PREFIX COMMAND...
# Runs COMMAND with a fresh 64-bit Wine prefix at PREFIX and one wineserver kept up for its whole
# length. Without that server every test would wait for a wineserver of its own to time out while
# it holds the test's output pipe open.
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
# Japanese names and filters need a font that has them.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d 'VL Gothic' /f > /dev/null 2>&1
wineserver -w

stop() { wineserver -k > /dev/null 2>&1 || true; }
trap stop EXIT
wineserver -p < /dev/null > /dev/null 2>&1
wine cmd /c exit 0 < /dev/null > /dev/null 2>&1

"$@"
