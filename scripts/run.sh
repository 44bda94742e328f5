#!/usr/bin/env bash
# Installs what is missing, builds Parafold and opens its window. With FILE arguments it
# converts them with the command-line converter instead, which needs no display. Everything the
# set-up and the build print goes to standard error, so that `scripts/run.sh - < in > out` leaves
# only the converted text in out.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -eq 0 && -z "${DISPLAY:-}" ]]; then
  echo "No display to open the Parafold window on: convert without a window with" \
    "build/bin/parafold-cli FILE... (scripts/run.sh FILE... builds and runs it)." >&2
  exit 1
fi
"$top/scripts/deps.sh" build >&2
# Only the programs: the tests' and the Python module's packages come with scripts/test.sh, which
# turns them on again.
(cd "$top" && cmake --preset default -DPARAFOLD_BUILD_TESTS=OFF -DPARAFOLD_BUILD_PYTHON=OFF >&2)
if [[ $# -gt 0 ]]; then
  cmake --build "$top/build" --target parafold-cli >&2
  exec "$top/build/bin/parafold-cli" "$@"
fi
cmake --build "$top/build" --target parafold parafold-cli >&2
exec "$top/build/bin/parafold"
