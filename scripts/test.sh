#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the release build, the same tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded joining tests under
# ThreadSanitizer, the Windows build under Wine, and a one-minute fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test windows python

for preset in default sanitize; do
  echo "== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# After the tests: run.sh configures build/ for the programs alone; the preset puts the tests back.
echo "== scripts/run.sh"
bash tests/run_script_test.sh .
cmake --preset default > /dev/null

# ThreadSanitizer on the threaded joining pass: the joining tests only, a small build.
echo "== tsan"
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan

echo "== mingw"
cmake --preset mingw
cmake --build --preset mingw
scripts/wine-session.sh build-mingw/wine ctest --preset mingw

echo "== fuzz"
scripts/fuzz.sh 60
