#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it (style: .clang-format).
set -euo pipefail
clang_format=$1
cd "$(dirname "$0")/.."
if ! git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  echo "not a git checkout: nothing to check"
  exit 77
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 "$clang_format" --dry-run --Werror
echo "every tracked C++ file is formatted"
