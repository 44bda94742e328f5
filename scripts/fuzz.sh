#!/usr/bin/env bash
# Builds the libFuzzer target (clang, ASan + UBSan) and runs it for SECONDS (default 600) on the
# committed seeds. New inputs it finds go to a scratch folder that is removed afterwards; an input
# that breaks the pass is kept as build-fuzz/crash-* and the script fails.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
scripts/deps.sh build test
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# -rss_limit_mb bounds a runaway; -timeout flags an input that hangs the pass.
build-fuzz/bin/join_fuzz "$corpus" fuzz/seeds -max_total_time="$seconds" -max_len=4096 \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/
