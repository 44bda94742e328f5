#!/usr/bin/env bash
# Installs what is missing, builds Parafold and converts the files given.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" build
(cd "$top" && cmake --preset default > /dev/null)
cmake --build "$top/build" --target parafold-cli
if [[ $# -eq 0 ]]; then
  "$top/build/bin/parafold-cli" --help
  exit 0
fi
exec "$top/build/bin/parafold-cli" "$@"
